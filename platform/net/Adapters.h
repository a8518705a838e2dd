#pragma once

#include "platform/net/NetCard.h"

#include <map>
#include <string>
#include <vector>

namespace net {

// Interface name -> its first IPv4 address, dotted, from getifaddrs.
std::map<std::string, std::string> FirstIpv4Addresses();

// The network interfaces of `classNetDir` (the /sys/class/net layout) that
// are backed by a device, in interface-index order: first IPv4 address from
// `ipv4` ("0.0.0.0" when none), hardware address bytes, and "name (driver)"
// (the name alone without a driver). Failed when the folder cannot be read
// or holds no such interface.
AdapterRead ListAdapters(const std::string& classNetDir,
                         const std::map<std::string, std::string>& ipv4,
                         std::vector<AdapterInfo>& out);

// "00:1a:2b:3c:4d:5e" -> its bytes; empty when the text is not such a list.
std::vector<std::uint8_t> ParseHardwareAddress(const std::string& text);

} // namespace net
