#pragma once

#include "platform/codepage/Codepage.h"

#include <QString>
#include <string>

// Widgets show UTF-8; the system's texts are CP936. These two are the edge.
inline QString FromGbk(const std::string& gbk)
{
    return QString::fromStdString(cp936::ToUtf8(gbk));
}

inline std::string ToGbk(const QString& text)
{
    return cp936::FromUtf8(text.toStdString());
}
