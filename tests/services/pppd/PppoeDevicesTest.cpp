#include "services/pppd/PppoeDevices.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <system_error>

using namespace pppd;

namespace {

const std::string kClassNet = std::string(KORVANEL_TEST_DATA) + "/pppd/class-net";

std::vector<std::string> Names(const std::vector<ras::RasDevInfo>& devices)
{
    std::vector<std::string> names;
    for (const ras::RasDevInfo& d : devices)
        names.push_back(d.deviceName);
    return names;
}

} // namespace

// The fixture: lo (772), enp0s25 and enp2s0 (PCI Ethernet, the second one
// down), wlp3s0 (wireless), br0 (bridge), enp0s25.100 (VLAN), ifb0 (NOARP)
// and ppp0 (512).
TEST(PppoeDevices, WiredPhysicalFirstThenOtherEthernet)
{
    const std::vector<ras::RasDevInfo> devices = ListPppoeDevices(kClassNet);
    EXPECT_EQ(Names(devices),
              (std::vector<std::string>{"enp0s25", "enp2s0", "wlp3s0", "br0", "enp0s25.100"}));
    for (const ras::RasDevInfo& d : devices)
        EXPECT_EQ(d.deviceType, "pppoe") << d.deviceName;
}

TEST(PppoeDevices, UnreadableFolderGivesNone)
{
    EXPECT_TRUE(ListPppoeDevices(kClassNet + "/no-such-folder").empty());
    EXPECT_TRUE(ListPppoeDevices(std::string(KORVANEL_TEST_DATA) + "/pppd/class-net/lo").empty());
}

namespace {

// One interface in a temporary class/net folder; removed at the end.
class OneInterface
{
public:
    OneInterface(const std::string& type, const std::string& flags)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvanel-pppoe-XXXXXX").string();
        m_root = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        const std::filesystem::path folder = m_root / "eth9";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "type") << type << '\n';
        if (!flags.empty())
            std::ofstream(folder / "flags") << flags << '\n';
    }
    ~OneInterface()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    OneInterface(const OneInterface&) = delete;
    OneInterface& operator=(const OneInterface&) = delete;

    std::string ClassNet() const { return m_root.string(); }

private:
    std::filesystem::path m_root;
};

} // namespace

TEST(PppoeDevices, TypeAndFlagsDecide)
{
    struct Case
    {
        const char* type;
        const char* flags;
        bool listed;
    };
    const Case cases[] = {
        {"1", "0x1003", true},   {"1", "0x1002", true},    // up or down alike
        {"1", "0x1009", false},                            // loopback flag
        {"1", "0x1083", false},                            // NOARP
        {"772", "0x9", false},   {"512", "0x1091", false}, // loopback and PPP types
        {"1", "", false},        {"x", "0x1003", false},   // unreadable attributes
        {"10", "0x1003", false},
    };
    for (const Case& c : cases) {
        const OneInterface tree(c.type, c.flags);
        ASSERT_FALSE(tree.ClassNet().empty());
        EXPECT_EQ(ListPppoeDevices(tree.ClassNet()).size(), c.listed ? 1u : 0u)
            << "type " << c.type << " flags " << c.flags;
    }
}
