#include "platform/net/Adapters.h"

#include "platform/net/LanRoute.h"
#include "tests/support/SysfsFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

std::string Mac(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (std::uint8_t b : bytes)
        text += std::to_string(b) + ".";
    return text;
}

TEST(Adapters, DeviceBackedInterfacesInIndexOrder)
{
    SysfsFixture sys;
    sys.AddPci("0000:00:19.0", "0x020000", "0x8086", "0x1502", "e1000e");
    sys.AddPci("0000:06:00.0", "0x020000", "0x1af4", "0x1041", "virtio-pci");
    sys.AddInterface("lo", 1, "00:00:00:00:00:00", true, "");
    sys.AddInterface("eth1", 7, "52:54:00:12:34:56", true, "0000:06:00.0", "virtio2", "virtio_net");
    sys.AddInterface("eth0", 2, "00:1a:2b:3c:4d:5e", true, "0000:00:19.0");
    sys.AddInterface("veth9", 3, "aa:bb:cc:dd:ee:ff", true, "");
    std::vector<net::AdapterInfo> adapters;
    ASSERT_EQ(
        net::ListAdapters(sys.ClassNet(), {{"eth1", "10.0.2.15"}, {"veth9", "10.9.9.9"}}, adapters),
        net::AdapterRead::Ok);
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].name, "eth0");
    EXPECT_EQ(adapters[0].description, "eth0 (e1000e)");
    EXPECT_EQ(adapters[0].ipAddress, "0.0.0.0");
    EXPECT_EQ(Mac(adapters[0].hardware), "0.26.43.60.77.94.");
    EXPECT_EQ(adapters[1].description, "eth1 (virtio_net)");
    EXPECT_EQ(adapters[1].ipAddress, "10.0.2.15");
}

TEST(Adapters, NoFolderOrNoDeviceBackedInterfaceFails)
{
    SysfsFixture sys;
    std::vector<net::AdapterInfo> adapters;
    EXPECT_EQ(net::ListAdapters(sys.ClassNet() + "/missing", {}, adapters),
              net::AdapterRead::Failed);
    sys.AddInterface("lo", 1, "00:00:00:00:00:00", true, "");
    EXPECT_EQ(net::ListAdapters(sys.ClassNet(), {}, adapters), net::AdapterRead::Failed);
    EXPECT_TRUE(adapters.empty());
}

TEST(Adapters, InterfaceWithoutDriverIsNamedAlone)
{
    SysfsFixture sys;
    sys.AddPci("0000:00:19.0", "0x020000", "0x8086", "0x1502", "");
    sys.AddInterface("eth0", 2, "", true, "0000:00:19.0");
    std::vector<net::AdapterInfo> adapters;
    ASSERT_EQ(net::ListAdapters(sys.ClassNet(), {}, adapters), net::AdapterRead::Ok);
    EXPECT_EQ(adapters[0].description, "eth0");
    EXPECT_TRUE(adapters[0].hardware.empty());
}

TEST(Adapters, HardwareAddressText)
{
    using net::ParseHardwareAddress;
    EXPECT_EQ(ParseHardwareAddress("00:1a:2B:3c:4d:ff"),
              (std::vector<std::uint8_t>{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xff}));
    EXPECT_EQ(ParseHardwareAddress("0a"), (std::vector<std::uint8_t>{0x0a}));
    for (const char* bad : {"", "0", "00:", ":00", "00::11", "0g:11", "000:11", "00-11", "+1:00"})
        EXPECT_TRUE(ParseHardwareAddress(bad).empty()) << bad;
}

TEST(AdaptersOnThisMachine, FindsEveryDeviceBackedInterface)
{
    std::set<std::string> expected;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(net::kSysClassNet, ec))
        if (std::filesystem::exists(e.path() / "device"))
            expected.insert(e.path().filename().string());
    std::vector<net::AdapterInfo> adapters;
    const net::AdapterRead read =
        net::ListAdapters(net::kSysClassNet, net::FirstIpv4Addresses(), adapters);
    if (expected.empty()) {
        EXPECT_EQ(read, net::AdapterRead::Failed);
        GTEST_SKIP() << "this machine has no device-backed interface";
    }
    ASSERT_EQ(read, net::AdapterRead::Ok);
    std::set<std::string> found;
    for (const auto& a : adapters)
        found.insert(a.description.substr(0, a.description.find(' ')));
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(net::FirstIpv4Addresses().empty()); // at least the loopback
}

} // namespace
