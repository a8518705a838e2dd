#include "services/pppd/PppdExitStatus.h"

#include "platform/ras/RasApi.h"

#include <array>

namespace pppd {

namespace {

struct ExitRow
{
    int status;
    std::uint32_t error;
};

// pppd's exit statuses while dialling. 16 is refined by the log.
constexpr std::array kDialExits{
    ExitRow{0, ras::kErrorNoAnswer},               // ended at the peer's request
    ExitRow{1, ras::kErrorRasmanCannotInitialize}, // immediately fatal error
    ExitRow{2, ras::kErrorInvalidParameter},       // error in the options
    ExitRow{3, ras::kErrorRasmanCannotInitialize}, // not setuid-root, caller not root
    ExitRow{4, ras::kErrorRasmanCannotInitialize}, // kernel does not support PPP
    ExitRow{5, ras::kErrorUserDisconnection},      // SIGINT, SIGTERM or SIGHUP
    ExitRow{6, ras::kErrorPortNotAvailable},       // the port could not be locked
    ExitRow{7, ras::kErrorPortNotAvailable},       // the port could not be opened
    ExitRow{8, ras::kErrorNoAnswer},               // connect failed: no concentrator answered
    ExitRow{10, ras::kErrorNoAnswer},              // negotiation failed
    ExitRow{11, ras::kErrorAuthenticationFailure}, // the peer failed to authenticate
    ExitRow{15, ras::kErrorNoAnswer},              // the peer stopped answering echoes
    ExitRow{16, ras::kErrorNoAnswer},              // the link was hung up
    ExitRow{17, ras::kErrorNoAnswer},              // serial loopback detected
    ExitRow{19, ras::kErrorAuthenticationFailure}, // we failed to authenticate
};

constexpr int kExitHangup = 16;

} // namespace

bool LogShowsAuthenticationFailure(std::string_view log)
{
    return log.find("PAP authentication failed") != std::string_view::npos ||
           log.find("CHAP authentication failed") != std::string_view::npos;
}

std::uint32_t DialErrorForExit(int status, std::string_view log)
{
    if (status == kExitHangup && LogShowsAuthenticationFailure(log))
        return ras::kErrorAuthenticationFailure;
    for (const ExitRow& row : kDialExits) {
        if (row.status == status)
            return row.error;
    }
    return ras::kErrorNoAnswer;
}

std::uint32_t DialError(DialEnd end, int status, std::string_view log)
{
    switch (end) {
    case DialEnd::Exited:
        return DialErrorForExit(status, log);
    case DialEnd::HangUpAsked:
        return ras::kErrorUserDisconnection;
    case DialEnd::Backstop:
        return ras::kErrorNoAnswer;
    }
    return ras::kErrorNoAnswer;
}

} // namespace pppd
