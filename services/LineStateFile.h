#pragma once

#include "platform/ras/RasApi.h"
#include "services/LineSimulation.h"
#include "services/PasswordDigest.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lined {

// A text as one field of a line: 'x' and its bytes in lower-case hex, so
// that no byte can break a line or a field.
std::string HexField(std::string_view bytes);
// False for a field that HexField cannot have made.
bool UnhexField(std::string_view field, std::string& out);

// What the line engine keeps across restarts.
struct LineStateData
{
    std::map<std::string, ras::RasEntry> entries;
    std::map<std::string, PasswordDigest> accounts;
    std::vector<ras::RasDevInfo> devices;
    std::uint32_t dialDelayMs = 0;
    std::uint32_t hangUpDelayMs = 0;
    std::uint64_t trafficRate = 0;
    // Files written before the echo settings existed hold none: the defaults.
    std::uint32_t echoIntervalMs =
        static_cast<std::uint32_t>(ILineSimulation::kDefaultEchoInterval.count());
    std::uint32_t echoFailures = ILineSimulation::kDefaultEchoFailures;
};

// A line-based text file; every text is hex-encoded so that no name can
// break a line or a field.
std::string SerializeLineState(const LineStateData& state);

// False on any damage (unknown header, bad line, bad hex); `state` is then
// unspecified.
bool ParseLineState(std::string_view text, LineStateData& state);

// The journal beside the file: one line per change, appended as it
// happens, so a change costs its own size. Each line sets what it names
// outright, so a line replayed onto a file that already holds it changes
// nothing.
std::string JournalEntry(const std::string& name, const ras::RasEntry& entry);
std::string JournalAccount(const std::string& user, const PasswordDigest& digest);
std::string JournalAccountRemoved(const std::string& user);
std::string JournalDevices(const std::vector<ras::RasDevInfo>& devices);
std::string JournalDialDelay(std::uint32_t ms);
std::string JournalHangUpDelay(std::uint32_t ms);
std::string JournalTrafficRate(std::uint64_t bytesPerSecond);
// Both echo values in one line: a crash never keeps one without the other.
std::string JournalEcho(std::uint32_t intervalMs, std::uint32_t failures);

// Applies the journal's lines to `state` in order; `complete` is the length
// of its complete lines (a crash may cut the last one short, which is left
// out). False on a damaged line.
bool ApplyLineJournal(std::string_view text, LineStateData& state, std::size_t& complete);

} // namespace lined
