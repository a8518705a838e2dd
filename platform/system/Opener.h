#pragma once

#include <string>

namespace sys {

// Opens a file or an address (UTF-8) the way a double click would. The
// windows are given one; tests record what was opened.
class IOpener
{
public:
    virtual ~IOpener() = default;
    // True when the opener started.
    virtual bool Open(const std::string& target) = 0;
};

// The desktop's opener (ShellOpen).
IOpener& DesktopOpener();

} // namespace sys
