#include "services/LineStateFile.h"

#include <charconv>
#include <sstream>

namespace lined {

using namespace ras;
namespace {

constexpr std::string_view kHeader = "korvanel-line-state 1";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

template <typename T> bool Number(std::string_view field, T& out)
{
    const auto* end = field.data() + field.size();
    auto [ptr, ec] = std::from_chars(field.data(), end, out);
    return ec == std::errc() && ptr == end;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos <= line.size()) {
        const std::size_t space = line.find(' ', pos);
        const std::size_t end = space == std::string_view::npos ? line.size() : space;
        fields.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return fields;
}

// In the file each name appears once; in the journal a later line replaces
// an earlier one.
bool ParseEntry(const std::vector<std::string_view>& f, LineStateData& state, bool replace)
{
    if (f.size() != 8)
        return false;
    std::string name;
    RasEntry e;
    if (!UnhexField(f[1], name) || !Number(f[2], e.options) || !Number(f[3], e.netProtocols) ||
        !Number(f[4], e.framingProtocol) || !Number(f[5], e.entryType) ||
        !UnhexField(f[6], e.deviceType) || !UnhexField(f[7], e.deviceName))
        return false;
    if (replace) {
        state.entries[name] = std::move(e);
        return true;
    }
    return state.entries.emplace(std::move(name), std::move(e)).second;
}

bool ParseAccount(const std::vector<std::string_view>& f, LineStateData& state, bool replace)
{
    if (f.size() != 4)
        return false;
    std::string user;
    PasswordDigest d;
    if (!UnhexField(f[1], user) || !UnhexField(f[2], d.salt) || !UnhexField(f[3], d.hash))
        return false;
    if (replace) {
        state.accounts[user] = std::move(d);
        return true;
    }
    return state.accounts.emplace(std::move(user), std::move(d)).second;
}

bool ParseDevice(const std::vector<std::string_view>& f, LineStateData& state)
{
    if (f.size() != 3)
        return false;
    RasDevInfo d;
    if (!UnhexField(f[1], d.deviceType) || !UnhexField(f[2], d.deviceName))
        return false;
    state.devices.push_back(std::move(d));
    return true;
}

// The settings, alike in the file and in the journal.
bool ParseSetting(const std::vector<std::string_view>& f, LineStateData& state)
{
    if (f.size() != 2)
        return false;
    if (f[0] == "dial-delay-ms")
        return Number(f[1], state.dialDelayMs);
    if (f[0] == "hangup-delay-ms")
        return Number(f[1], state.hangUpDelayMs);
    if (f[0] == "traffic-rate")
        return Number(f[1], state.trafficRate);
    if (f[0] == "echo-interval-ms")
        return Number(f[1], state.echoIntervalMs);
    if (f[0] == "echo-failures")
        return Number(f[1], state.echoFailures);
    return false;
}

bool ParseLine(std::string_view line, LineStateData& state)
{
    const auto f = Fields(line);
    if (f[0] == "entry")
        return ParseEntry(f, state, false);
    if (f[0] == "account")
        return ParseAccount(f, state, false);
    if (f[0] == "device")
        return ParseDevice(f, state);
    return ParseSetting(f, state);
}

// "devices N type name ...": the whole list, replacing the one before.
bool ParseDevices(const std::vector<std::string_view>& f, LineStateData& state)
{
    std::size_t n = 0;
    if (f.size() < 2 || !Number(f[1], n) || n != (f.size() - 2) / 2 || f.size() % 2 != 0)
        return false;
    std::vector<RasDevInfo> devices(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!UnhexField(f[2 + 2 * i], devices[i].deviceType) ||
            !UnhexField(f[3 + 2 * i], devices[i].deviceName))
            return false;
    state.devices = std::move(devices);
    return true;
}

bool ParseJournalLine(std::string_view line, LineStateData& state)
{
    const auto f = Fields(line);
    if (f[0] == "entry")
        return ParseEntry(f, state, true);
    if (f[0] == "account")
        return ParseAccount(f, state, true);
    std::string user;
    if (f[0] == "account-removed" && f.size() == 2 && UnhexField(f[1], user)) {
        state.accounts.erase(user);
        return true;
    }
    if (f[0] == "devices")
        return ParseDevices(f, state);
    if (f[0] == "echo" && f.size() == 3)
        return Number(f[1], state.echoIntervalMs) && Number(f[2], state.echoFailures);
    return ParseSetting(f, state);
}

std::string EntryLine(const std::string& name, const RasEntry& e)
{
    return "entry " + HexField(name) + ' ' + std::to_string(e.options) + ' ' +
           std::to_string(e.netProtocols) + ' ' + std::to_string(e.framingProtocol) + ' ' +
           std::to_string(e.entryType) + ' ' + HexField(e.deviceType) + ' ' +
           HexField(e.deviceName) + '\n';
}

std::string AccountLine(const std::string& user, const PasswordDigest& d)
{
    return "account " + HexField(user) + ' ' + HexField(d.salt) + ' ' + HexField(d.hash) + '\n';
}

} // namespace

std::string HexField(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2 + 1);
    out.push_back('x'); // keeps an empty text a non-empty field
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}

bool UnhexField(std::string_view field, std::string& out)
{
    if (field.empty() || field[0] != 'x' || field.size() % 2 != 1)
        return false;
    out.clear();
    for (std::size_t i = 1; i < field.size(); i += 2) {
        const int hi = HexValue(field[i]);
        const int lo = HexValue(field[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

std::string JournalEntry(const std::string& name, const RasEntry& entry)
{
    return EntryLine(name, entry);
}

std::string JournalAccount(const std::string& user, const PasswordDigest& digest)
{
    return AccountLine(user, digest);
}

std::string JournalAccountRemoved(const std::string& user)
{
    return "account-removed " + HexField(user) + '\n';
}

std::string JournalDevices(const std::vector<RasDevInfo>& devices)
{
    std::string line = "devices " + std::to_string(devices.size());
    for (const auto& d : devices)
        line += ' ' + HexField(d.deviceType) + ' ' + HexField(d.deviceName);
    return line + '\n';
}

std::string JournalDialDelay(std::uint32_t ms)
{
    return "dial-delay-ms " + std::to_string(ms) + '\n';
}

std::string JournalHangUpDelay(std::uint32_t ms)
{
    return "hangup-delay-ms " + std::to_string(ms) + '\n';
}

std::string JournalTrafficRate(std::uint64_t bytesPerSecond)
{
    return "traffic-rate " + std::to_string(bytesPerSecond) + '\n';
}

std::string JournalEcho(std::uint32_t intervalMs, std::uint32_t failures)
{
    return "echo " + std::to_string(intervalMs) + ' ' + std::to_string(failures) + '\n';
}

bool ApplyLineJournal(std::string_view text, LineStateData& state, std::size_t& complete)
{
    complete = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos)
            return true; // what follows the last line end never finished
        if (!ParseJournalLine(text.substr(pos, nl - pos), state))
            return false;
        pos = nl + 1;
        complete = pos;
    }
}

std::string SerializeLineState(const LineStateData& state)
{
    std::ostringstream out;
    out << kHeader << '\n';
    out << "dial-delay-ms " << state.dialDelayMs << '\n';
    out << "hangup-delay-ms " << state.hangUpDelayMs << '\n';
    out << "traffic-rate " << state.trafficRate << '\n';
    out << "echo-interval-ms " << state.echoIntervalMs << '\n';
    out << "echo-failures " << state.echoFailures << '\n';
    for (const auto& d : state.devices)
        out << "device " << HexField(d.deviceType) << ' ' << HexField(d.deviceName) << '\n';
    for (const auto& [name, e] : state.entries)
        out << EntryLine(name, e);
    for (const auto& [user, d] : state.accounts)
        out << AccountLine(user, d);
    return out.str();
}

bool ParseLineState(std::string_view text, LineStateData& state)
{
    state = LineStateData{};
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos)
            return false; // a file cut short
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (first) {
            if (line != kHeader)
                return false;
            first = false;
            continue;
        }
        if (!ParseLine(line, state))
            return false;
    }
    return !first;
}

} // namespace lined
