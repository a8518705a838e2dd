#include "ShellOpen.h"

#include "Opener.h"
#include "Process.h"

#include <cstdlib>

namespace sys {

bool ShellOpen(const std::string& target)
{
    const char* opener = std::getenv("KORVANEL_OPENER");
    return StartProgram(opener && *opener ? opener : "xdg-open", {target});
}

namespace {

class ShellOpener : public IOpener
{
public:
    bool Open(const std::string& target) override { return ShellOpen(target); }
};

} // namespace

IOpener& DesktopOpener()
{
    static ShellOpener opener;
    return opener;
}

} // namespace sys
