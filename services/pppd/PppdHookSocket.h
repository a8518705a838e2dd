#pragma once

#include "platform/system/UniqueFd.h"
#include "services/pppd/HookReport.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace pppd {

// The listening socket the hook scripts report to: a stream socket at
// `path`, mode 0600, non-blocking. A stale socket file there is replaced;
// anything else at the path is left alone (invalid result).
sys::UniqueFd OpenHookSocket(const std::string& path);

// One report on its way in: read to end of file, at most
// kMaxHookReportBytes, within kTimeLimit of its arrival, without blocking
// the thread that watches the rest.
struct IncomingReport
{
    static constexpr std::chrono::milliseconds kTimeLimit{1000};

    enum class Progress
    {
        More,     // wait for more bytes
        Complete, // end of file: `bytes` is the report
        Broken,   // too long or a read error
    };

    sys::UniqueFd fd;
    std::string bytes;
    std::chrono::steady_clock::time_point deadline;

    Progress Read();
};

} // namespace pppd
