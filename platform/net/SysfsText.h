#pragma once

#include <string>
#include <string_view>

namespace net {

// Hex as the kernel writes it: "0003" in the route table, "0x1003" in sysfs.
bool ParseHex(std::string_view text, unsigned long& value);

// The first line of a small file such as a sysfs attribute; empty when the
// file cannot be read.
std::string FirstLine(const std::string& path);

} // namespace net
