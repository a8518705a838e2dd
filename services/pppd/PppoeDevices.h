#pragma once

// Part of the pppd backend of the line service (korvanel-lined --pppd).

#include "platform/ras/RasApi.h"

#include <string>
#include <vector>

namespace pppd {

inline constexpr const char* kPppoeDeviceType = "pppoe";

// The interfaces of `classNetDir` (the /sys/class/net layout) PPPoE can run
// on: Ethernet framing (type 1), neither loopback nor NOARP. Wired physical
// ones (with a device link, not wireless) come first, then the others, each
// group in interface-index order. Empty when the folder cannot be read.
std::vector<ras::RasDevInfo> ListPppoeDevices(const std::string& classNetDir);

} // namespace pppd
