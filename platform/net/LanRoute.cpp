#include "platform/net/LanRoute.h"

#include "platform/net/SysfsText.h"
#include "platform/system/AtomicFile.h"

#include <sstream>
#include <string_view>

namespace net {
namespace {

constexpr unsigned long kRtfUp = 0x1;       // RTF_UP
constexpr unsigned long kIffUp = 0x1;       // IFF_UP
constexpr unsigned long kIffLoopback = 0x8; // IFF_LOOPBACK

struct Route
{
    std::string iface;
    unsigned long destination = 0;
    unsigned long flags = 0;
    unsigned long mask = 0;
};

// One data line: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
bool ParseRoute(const std::string& line, Route& route)
{
    std::istringstream in(line);
    std::string destination, gateway, flags, refCnt, use, metric, mask;
    if (!(in >> route.iface >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask))
        return false;
    return ParseHex(destination, route.destination) && ParseHex(flags, route.flags) &&
           ParseHex(mask, route.mask);
}

// The interface name comes from a file and becomes part of a path: only a
// plain name may pass.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

bool InterfaceIsUp(const std::string& classNetDir, const std::string& name)
{
    if (!IsPlainName(name))
        return false;
    const std::string folder = classNetDir + "/" + name + "/";
    unsigned long flags = 0;
    if (!ParseHex(FirstLine(folder + "flags"), flags))
        return false;
    if ((flags & kIffUp) == 0 || (flags & kIffLoopback) != 0)
        return false;
    const std::string state = FirstLine(folder + "operstate");
    return state == "up" || state == "unknown";
}

bool HasUpDefaultRoute(const std::string& routeFile, const std::string& classNetDir)
{
    std::string bytes;
    if (!sys::ReadWholeFile(routeFile, bytes))
        return false;
    std::istringstream lines(bytes);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        Route route;
        if (!ParseRoute(line, route))
            continue;
        const bool isDefault = route.destination == 0 && route.mask == 0;
        if (isDefault && (route.flags & kRtfUp) != 0 && InterfaceIsUp(classNetDir, route.iface))
            return true;
    }
    return false;
}

} // namespace net
