#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net {

// One row of the interface table.
struct InterfaceRow
{
    std::string name;
    int index = 0;              // the kernel's interface number
    std::uint64_t speedBps = 0; // 0 when the driver reports none
};

// The host's interfaces from `root` (normally /sys/class/net). Interfaces
// that carry traffic come first in the kernel's numbering; the loopback
// interface, which reports no speed, goes last. False when the folder
// cannot be read or holds no interface.
bool ReadInterfaceTable(std::vector<InterfaceRow>& rows,
                        const std::string& root = "/sys/class/net");

// "<speed of the first row / 1 000 000>Mbps"; empty for an empty table.
std::string SpeedText(const std::vector<InterfaceRow>& rows);

// The speed text of the host as the balloon, the tooltip and the
// statistics show it; empty when the table cannot be read.
std::string HostSpeedText(const std::string& root = "/sys/class/net");

} // namespace net
