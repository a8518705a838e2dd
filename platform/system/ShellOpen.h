#pragma once

#include <string>

namespace sys {

// Opens a file or a web address with the desktop's opener, as a double click
// would: $KORVANEL_OPENER when set, else xdg-open. `target` is UTF-8 and is
// passed as one argument, never through a shell. True when the opener
// started.
bool ShellOpen(const std::string& target);

} // namespace sys
