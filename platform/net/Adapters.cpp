#include "platform/net/Adapters.h"

#include "platform/codepage/Codepage.h"
#include "platform/net/SysfsText.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <filesystem>
#include <ifaddrs.h>
#include <memory>
#include <netinet/in.h>
#include <system_error>

namespace fs = std::filesystem;

namespace net {

namespace {

struct Found
{
    long index = 0;
    AdapterInfo info;
};

long ReadIndex(const fs::path& file)
{
    const std::string text = FirstLine(file.string());
    long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : 0;
}

std::string DriverOf(const fs::path& interface)
{
    std::error_code ec;
    const fs::path target = fs::read_symlink(interface / "device" / "driver", ec);
    return ec ? std::string() : target.filename().string();
}

} // namespace

std::map<std::string, std::string> FirstIpv4Addresses()
{
    std::map<std::string, std::string> first;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return first;
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || a->ifa_name == nullptr)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr)
            first.emplace(a->ifa_name, text);
    }
    return first;
}

std::vector<std::uint8_t> ParseHardwareAddress(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    if (text.empty())
        return bytes;
    for (std::size_t pos = 0;; pos += 3) {
        if (pos + 2 > text.size())
            return {};
        unsigned value = 0;
        const char* end = text.data() + pos + 2;
        const auto [ptr, ec] = std::from_chars(text.data() + pos, end, value, 16);
        if (ec != std::errc() || ptr != end)
            return {};
        bytes.push_back(static_cast<std::uint8_t>(value));
        if (pos + 2 == text.size())
            return bytes;
        if (text[pos + 2] != ':')
            return {};
    }
}

AdapterRead ListAdapters(const std::string& classNetDir,
                         const std::map<std::string, std::string>& ipv4,
                         std::vector<AdapterInfo>& out)
{
    out.clear();
    std::error_code ec;
    fs::directory_iterator it(classNetDir, ec);
    if (ec)
        return AdapterRead::Failed;
    std::vector<Found> found;
    for (const auto& entry : it) {
        std::error_code ec2;
        if (!fs::exists(entry.path() / "device", ec2))
            continue;
        const std::string name = entry.path().filename().string();
        Found f;
        f.info.name = name;
        f.index = ReadIndex(entry.path() / "ifindex");
        const auto address = ipv4.find(name);
        if (address != ipv4.end())
            f.info.ipAddress = address->second;
        f.info.hardware = ParseHardwareAddress(FirstLine((entry.path() / "address").string()));
        const std::string driver = DriverOf(entry.path());
        f.info.description = cp936::FromUtf8(driver.empty() ? name : name + " (" + driver + ")");
        found.push_back(std::move(f));
    }
    if (found.empty())
        return AdapterRead::Failed;
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.index < b.index; });
    for (Found& f : found)
        out.push_back(std::move(f.info));
    return AdapterRead::Ok;
}

} // namespace net
