#include "library/HangUpWait.h"

#include "library/HalvexHost.h"

#include <chrono>
#include <thread>

namespace halvex {
namespace {

// A hang-up usually completes within a few polls; after those the loop
// pauses briefly instead of spinning on the service.
constexpr int kPollsWithoutPause = 16;
constexpr std::chrono::microseconds kPollPause{200};

void DispatchPendingWork()
{
    if (IStatusSink* window = MainWindow())
        window->DispatchPendingWork();
}

void WaitUntilGone(ras::RasService& service, ras::HRASCONN conn)
{
    for (int poll = 0;; ++poll) {
        DispatchPendingWork();
        ras::RasConnStatus status;
        // ERROR_INVALID_HANDLE is the normal end. Any other error means the
        // service can tell nothing more about the handle; waiting on would
        // never end.
        if (service.GetConnectStatus(conn, status) != ras::kSuccess)
            return;
        if (poll < kPollsWithoutPause)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(kPollPause);
    }
}

} // namespace

void HangUpAndWait(ras::RasService& service, ras::HRASCONN conn)
{
    service.HangUp(conn);
    WaitUntilGone(service, conn);
}

} // namespace halvex
