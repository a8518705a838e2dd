#pragma once

#include <functional>

namespace net {

// Looks up one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// True when one of the usual proxy variables (http_proxy, https_proxy,
// ftp_proxy, all_proxy, in lower or upper case) holds a non-blank value.
bool ProxyConfigured(const EnvironmentLookup& lookup);

} // namespace net
