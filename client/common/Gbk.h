#pragma once

#include "platform/codepage/Codepage.h"

#include <QString>
#include <string>
#include <string_view>

// Widgets show UTF-8; the system's texts are CP936. These two are the edge.
inline QString FromGbk(std::string_view gbk)
{
    return QString::fromStdString(cp936::ToUtf8(gbk));
}

inline std::string ToGbk(const QString& text)
{
    return cp936::FromUtf8(text.toStdString());
}
