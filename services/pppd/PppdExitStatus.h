#pragma once

// Part of the pppd backend of the line service (korvanel-lined --pppd).

#include <cstdint>
#include <string_view>

namespace pppd {

// How a dial that never came up ended.
enum class DialEnd
{
    Exited,      // pppd exited by itself with a status
    HangUpAsked, // we sent it SIGTERM because the caller hung up
    Backstop,    // the dial's time limit passed
};

// True when pppd's output says PAP or CHAP (MS-CHAP too) refused our login.
bool LogShowsAuthenticationFailure(std::string_view log);

// The client's error number for a pppd exit `status` while dialling; `log`
// is what pppd wrote, consulted where the status alone is ambiguous.
std::uint32_t DialErrorForExit(int status, std::string_view log);

// The client's error number for a dial that ended as `end`; `status` and
// `log` count only for DialEnd::Exited.
std::uint32_t DialError(DialEnd end, int status, std::string_view log);

} // namespace pppd
