#pragma once

#include "platform/ras/LineServiceClient.h"

#include <string>

namespace ras {

// Which line service the programs of a program folder talk to: [Line]
// Backend= of its Korvanel.ini. "service" (the default, and anything not
// known) is this user's own service with the simulated line, started on
// first use; "pppd" is the system service that dials real lines with pppd,
// which the system starts (it is never started from here).
enum class LineBackend
{
    Service,
    Pppd,
};

LineBackend ReadLineBackend(const std::string& iniPath);

// How the client reaches the service of `backend`.
LineServiceClient::Options LineClientOptions(LineBackend backend);

} // namespace ras
