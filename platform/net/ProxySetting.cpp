#include "platform/net/ProxySetting.h"

#include <array>
#include <string_view>

namespace net {
namespace {

constexpr std::array<const char*, 8> kProxyVariables = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                                        "HTTPS_PROXY", "ftp_proxy",  "FTP_PROXY",
                                                        "all_proxy",   "ALL_PROXY"};

bool IsBlank(std::string_view value)
{
    return value.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

bool ProxyConfigured(const EnvironmentLookup& lookup)
{
    if (!lookup)
        return false;
    for (const char* name : kProxyVariables) {
        const char* value = lookup(name);
        if (value != nullptr && !IsBlank(value))
            return true;
    }
    return false;
}

} // namespace net
