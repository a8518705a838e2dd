#pragma once

#include <QString>

// The client's numbered strings (UTF-8 here, shown by widgets).
namespace strings {

// The string with number `id`; empty when there is none.
QString Load(int id);

// A toolbar tooltip: the part of string `id` after its first line break
// (the whole string when it has none), at most 80 CP936 bytes.
QString ToolTip(int id);

} // namespace strings
