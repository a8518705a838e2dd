#pragma once

#include "platform/codepage/Codepage.h"

#include <QString>
#include <string>

// System texts are CP936; widgets take UTF-8.
inline QString FromGbk(const std::string& gbk)
{
    return QString::fromUtf8(cp936::ToUtf8(gbk));
}
