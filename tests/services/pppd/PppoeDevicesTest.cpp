#include "services/pppd/PppoeDevices.h"

#include <gtest/gtest.h>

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
