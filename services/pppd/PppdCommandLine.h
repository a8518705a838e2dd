#pragma once

// Part of the pppd backend of the line service (korvanel-lined --pppd).

#include "platform/ras/RasApi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pppd {

// pppd reads the password from this descriptor to end of file.
inline constexpr int kPasswordFd = 3;
inline constexpr std::size_t kMaxPasswordBytes = 255;

struct DialLine
{
    ras::HRASCONN handle = 0;
    std::string userName;      // CP936 bytes, passed as one word
    std::string password;      // only checked here; it travels on kPasswordFd
    std::uint32_t options = 0; // the entry's ras::kRaseo* bits
    std::string interfaceName; // the Ethernet interface PPPoE runs on
};

// True for a name the kernel accepts for an interface: 1 to 15 bytes,
// neither "." nor "..", no '/', ':', blank or control character.
bool IsPlainInterfaceName(std::string_view name);

// pppd's arguments (without the program) for dialling `line`, or an error
// and nothing: 87 for a password over 255 bytes or holding a NUL, or a user
// name holding a NUL (it cannot travel in one argv word); 608 for an
// interface name that no interface can have.
std::uint32_t BuildPppdArguments(const DialLine& line, std::vector<std::string>& argv);

} // namespace pppd
