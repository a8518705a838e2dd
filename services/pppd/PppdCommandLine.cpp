#include "services/pppd/PppdCommandLine.h"

namespace pppd {

namespace {

constexpr std::size_t kMaxInterfaceNameBytes = 15; // IFNAMSIZ less the NUL

bool IsPlainInterfaceByte(unsigned char c)
{
    return c > ' ' && c != 0x7f && c != '/' && c != ':';
}

std::uint32_t CheckLine(const DialLine& line)
{
    if (line.password.size() > kMaxPasswordBytes || line.password.find('\0') != std::string::npos)
        return ras::kErrorInvalidParameter;
    if (line.userName.find('\0') != std::string::npos)
        return ras::kErrorInvalidParameter;
    if (!IsPlainInterfaceName(line.interfaceName))
        return ras::kErrorDeviceDoesNotExist;
    return ras::kSuccess;
}

} // namespace

bool IsPlainInterfaceName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxInterfaceNameBytes || name == "." || name == "..")
        return false;
    for (const char c : name) {
        if (!IsPlainInterfaceByte(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::uint32_t BuildPppdArguments(const DialLine& line, std::vector<std::string>& argv)
{
    argv.clear();
    if (const std::uint32_t error = CheckLine(line); error != ras::kSuccess)
        return error;
    const std::string link = "korvanel-" + std::to_string(line.handle);
    argv = {"nodetach",   "noauth",
            "nopersist",  "maxfail",
            "1",          "noipdefault",
            "usepeerdns", "lcp-echo-interval",
            "10",         "lcp-echo-failure",
            "3",          "mtu",
            "1492",       "mru",
            "1492",       "linkname",
            link,         "ipparam",
            link,         "user",
            line.userName};
    if ((line.options & ras::kRaseoRemoteDefaultGateway) != 0) {
        argv.emplace_back("defaultroute");
        argv.emplace_back("replacedefaultroute");
    } else {
        argv.emplace_back("nodefaultroute");
    }
    for (const char* word : {"plugin", "passwordfd.so", "passwordfd"})
        argv.emplace_back(word);
    argv.push_back(std::to_string(kPasswordFd));
    for (const char* word : {"plugin", "rp-pppoe.so"})
        argv.emplace_back(word);
    argv.push_back("nic-" + line.interfaceName);
    for (const char* word : {"pppoe-padi-timeout", "2", "pppoe-padi-attempts", "3"})
        argv.emplace_back(word);
    return ras::kSuccess;
}

} // namespace pppd
