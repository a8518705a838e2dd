#include "services/pppd/PppoeDevices.h"

#include "platform/net/SysfsText.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace pppd {

namespace {

constexpr long kArphrdEther = 1;
constexpr unsigned long kIffLoopback = 0x8;
constexpr unsigned long kIffNoArp = 0x80;

struct Candidate
{
    bool wiredPhysical = false;
    long index = 0;
    std::string name;
};

bool ReadDecimal(const fs::path& file, long& value)
{
    const std::string text = net::FirstLine(file.string());
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

bool CarriesPppoe(const fs::path& interface)
{
    long type = 0;
    unsigned long flags = 0;
    if (!ReadDecimal(interface / "type", type) || type != kArphrdEther)
        return false;
    if (!net::ParseHex(net::FirstLine((interface / "flags").string()), flags))
        return false;
    return (flags & (kIffLoopback | kIffNoArp)) == 0;
}

bool IsWiredPhysical(const fs::path& interface)
{
    std::error_code ec;
    if (!fs::exists(interface / "device", ec))
        return false;
    return !fs::exists(interface / "wireless", ec) && !fs::exists(interface / "phy80211", ec);
}

} // namespace

std::vector<ras::RasDevInfo> ListPppoeDevices(const std::string& classNetDir)
{
    std::vector<Candidate> found;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(classNetDir, ec)) {
        const fs::path interface = entry.path();
        if (!CarriesPppoe(interface))
            continue;
        Candidate candidate{IsWiredPhysical(interface), 0, interface.filename().string()};
        ReadDecimal(interface / "ifindex", candidate.index);
        found.push_back(std::move(candidate));
    }
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.wiredPhysical != b.wiredPhysical)
            return a.wiredPhysical;
        if (a.index != b.index)
            return a.index < b.index;
        return a.name < b.name;
    });
    std::vector<ras::RasDevInfo> devices;
    for (const Candidate& c : found)
        devices.push_back({kPppoeDeviceType, c.name});
    return devices;
}

} // namespace pppd
