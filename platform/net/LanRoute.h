#pragma once

#include <string>

namespace net {

inline constexpr const char* kProcNetRoute = "/proc/net/route";
inline constexpr const char* kSysClassNet = "/sys/class/net";

// True when the IPv4 routing table `routeFile` (the /proc/net/route format)
// holds a default route that is up, through an interface that is not the
// loopback and is up in `classNetDir` (the /sys/class/net layout: <if>/flags,
// <if>/operstate). A missing or unreadable file means no.
bool HasUpDefaultRoute(const std::string& routeFile, const std::string& classNetDir);

// The interface part of that test: administratively up (IFF_UP), not the
// loopback, and its operational state "up" or "unknown" (tunnels and some
// drivers never report more).
bool InterfaceIsUp(const std::string& classNetDir, const std::string& name);

} // namespace net
