#pragma once

#include <optional>
#include <string>

namespace diagnosis {

// This computer's first IPv4 address, dotted: the host name (at most 255
// bytes) resolved to IPv4 addresses. None when a step fails.
std::optional<std::string> FirstHostIpv4();

} // namespace diagnosis
