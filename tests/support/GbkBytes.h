#pragma once

#include "platform/codepage/Codepage.h"

#include <cstddef>
#include <string>

// `n` CP936 bytes: two-byte characters, padded with one ASCII byte when odd.
inline std::string GbkBytes(std::size_t n)
{
    using namespace cp936::literals;
    const std::string pair = "密"_gbk;
    std::string text;
    while (text.size() + pair.size() <= n)
        text += pair;
    text.append(n - text.size(), 'x');
    return text;
}
