#pragma once

#include "platform/ras/RasApi.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace lined {

// The simulated operator and line: accounts, devices, delays, traffic and
// the faults a test or the line tool asks for.
class ILineSimulation
{
public:
    static constexpr std::chrono::milliseconds kMaxDelay = std::chrono::minutes(10);
    // A live line sends an echo request every interval and is given up
    // after this many go unanswered (what the real line's pppd is told).
    static constexpr std::chrono::milliseconds kDefaultEchoInterval = std::chrono::seconds(10);
    static constexpr int kDefaultEchoFailures = 3;
    static constexpr int kMaxEchoFailures = 1000;

    virtual ~ILineSimulation() = default;

    virtual std::uint32_t AddAccount(const std::string& user, const std::string& password) = 0;
    virtual std::uint32_t RemoveAccount(const std::string& user) = 0;
    virtual std::uint32_t SetDevices(std::vector<ras::RasDevInfo> devices) = 0;
    virtual std::uint32_t SetDialDelay(std::chrono::milliseconds delay) = 0;
    virtual std::uint32_t SetHangUpDelay(std::chrono::milliseconds delay) = 0;
    // Bytes received per second of every connected line; a quarter of it is
    // sent. Counts already made are kept.
    virtual std::uint32_t SetTrafficRate(std::uint64_t bytesPerSecond) = 0;
    // The next `count` dials that pass the entry, device and port checks
    // fail with `error`, with a handle to hang up or without. 0 clears.
    virtual std::uint32_t FailNextDials(int count, std::uint32_t error, bool withHandle) = 0;
    // The operator ends the line: gone at once, disconnection notified.
    virtual std::uint32_t DropConnection(ras::HRASCONN conn) = 0;
    // The echo timing of every line: interval 1 ms to kMaxDelay, failures 1
    // to kMaxEchoFailures. A line stalled already keeps the time it was given.
    virtual std::uint32_t SetEcho(std::chrono::milliseconds interval, int failures) = 0;
    // The connected line of `entry` goes dead: still listed and connected,
    // but its traffic counters stop at once, and after interval x failures
    // it drops as DropConnection does. kErrorCannotFindPhonebookEntry for an
    // unknown entry, kErrorInvalidHandle when it has no line, and
    // kErrorProjectionNotComplete while its line is dialling or hanging up.
    // A line stalled already keeps its time.
    virtual std::uint32_t StallLine(const std::string& entry) = 0;
};

} // namespace lined
