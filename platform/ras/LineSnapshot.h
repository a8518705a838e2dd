#pragma once

#include "platform/ras/RasApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ras {

// One connection as the operator's side sees it (the line service's state
// command, tests). Never carries the password.
struct LineConnectionInfo
{
    HRASCONN handle = 0;
    std::string entryName;
    std::string userName;
    std::uint32_t state = 0; // kRasConnState*
    std::uint32_t error = 0; // why a failed dial failed
    bool listed = false;     // false for a failed dial's handle awaiting its hang-up
    bool stalled = false;    // connected, but passing no traffic until it drops
    std::string ipAddress;
    RasStats stats;
};

struct LineEntryInfo
{
    std::string name;
    RasEntry properties;
};

// Everything the line service holds, for showing; never a password or
// digest.
struct LineSnapshot
{
    std::vector<RasDevInfo> devices;
    std::vector<LineEntryInfo> entries;
    std::vector<std::string> accounts;
    std::uint32_t dialDelayMs = 0;
    std::uint32_t hangUpDelayMs = 0;
    std::uint64_t trafficRate = 0; // bytes received per second
    std::uint32_t echoIntervalMs = 0;
    std::uint32_t echoFailures = 0; // a stalled line drops after interval x failures
    std::int32_t failNextCount = 0;
    std::uint32_t failNextError = 0;
    bool failNextWithHandle = false;
    std::vector<LineConnectionInfo> connections;
};

} // namespace ras
