#include "platform/net/PciNetCards.h"

#include "platform/codepage/Codepage.h"
#include "platform/net/PciNames.h"
#include "platform/net/SysfsText.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace net {

namespace {

constexpr unsigned long kIffUp = 0x1;         // IFF_UP
constexpr unsigned long kNetworkClass = 0x02; // base class of network controllers

bool ReadHexFile(const fs::path& file, unsigned long& value)
{
    return ParseHex(FirstLine(file.string()), value);
}

// The interfaces whose device folder lies under `device` (also through a
// bus in between, such as virtio).
std::vector<std::string> InterfacesOf(const fs::path& device, const std::string& classNetDir)
{
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path base = fs::canonical(device, ec);
    if (ec)
        return names;
    const std::string prefix = base.string() + "/";
    for (const auto& entry : fs::directory_iterator(classNetDir, ec)) {
        std::error_code ec2;
        const fs::path target = fs::canonical(entry.path(), ec2);
        if (!ec2 && target.string().starts_with(prefix))
            names.push_back(entry.path().filename().string());
    }
    return names;
}

} // namespace

bool ListPciNetCards(const std::string& devicesDir, PciNames& names, std::vector<PciNetCard>& out)
{
    out.clear();
    std::error_code ec;
    fs::directory_iterator it(devicesDir, ec);
    if (ec)
        return false;
    std::vector<std::string> addresses;
    for (const auto& entry : it) {
        unsigned long cls = 0;
        if (ReadHexFile(entry.path() / "class", cls) && (cls >> 16) == kNetworkClass)
            addresses.push_back(entry.path().filename().string());
    }
    // Domain:bus:device.function in fixed-width hex: text order is bus order.
    std::sort(addresses.begin(), addresses.end());
    for (const std::string& address : addresses) {
        PciNetCard card{address, std::nullopt};
        const fs::path folder = fs::path(devicesDir) / address;
        unsigned long vendor = 0, device = 0;
        if (ReadHexFile(folder / "vendor", vendor) && ReadHexFile(folder / "device", device)) {
            if (auto name = names.Name(static_cast<std::uint16_t>(vendor),
                                       static_cast<std::uint16_t>(device)))
                card.description = cp936::FromUtf8(*name);
        }
        out.push_back(std::move(card));
    }
    return true;
}

std::optional<DevNodeStatus> PciNodeStatus(const std::string& devicesDir,
                                           const std::string& classNetDir,
                                           const std::string& address)
{
    if (address.empty() || address.find('/') != std::string::npos || address[0] == '.')
        return std::nullopt;
    const fs::path folder = fs::path(devicesDir) / address;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return std::nullopt;
    const DevNodeStatus disabled{kDnHasProblem, kCmProbDisabled};
    if (!fs::exists(fs::symlink_status(folder / "driver", ec)))
        return disabled;
    const std::vector<std::string> interfaces = InterfacesOf(folder, classNetDir);
    if (interfaces.empty())
        return DevNodeStatus{};
    for (const std::string& name : interfaces) {
        unsigned long flags = 0;
        if (!ReadHexFile(fs::path(classNetDir) / name / "flags", flags) || (flags & kIffUp) != 0)
            return DevNodeStatus{};
    }
    return disabled;
}

} // namespace net
