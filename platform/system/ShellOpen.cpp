#include "ShellOpen.h"

#include "Process.h"

#include <cstdlib>

namespace sys {

bool ShellOpen(const std::string& target)
{
    const char* opener = std::getenv("KORVANEL_OPENER");
    return StartProgram(opener && *opener ? opener : "xdg-open", {target});
}

} // namespace sys
