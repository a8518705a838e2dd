#pragma once

#include "platform/ras/RasApi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The texts of the tray icon: its tooltip, the line's IP address and the
// speed text of the connected balloon. Texts are CP936.
namespace tray {

// The tooltip field holds 128 bytes with its terminator.
constexpr std::size_t kTooltipBytes = 128;

// "ADSL拨号客户端\r\nIP地址：<ip>\r\n速度：<speed>" while the program follows
// a connection it saw come up, else "ADSL拨号客户端\r\n未通过本软件拨号";
// cut to the field without splitting a character.
std::string Tooltip(bool connectedByClient, std::string_view ipAddress, std::string_view speed);

// The PPP address of the first connection of `entry` among the first ten;
// empty when there is none.
std::string LineIpAddress(ras::RasService& rasService, const std::string& entry);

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

// The speed text of the host as the balloon and tooltip show it; empty when
// the table cannot be read.
std::string HostSpeedText(const std::string& root = "/sys/class/net");

} // namespace tray
