#include "platform/net/InterfaceTable.h"

#include "platform/net/DefaultEntry.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string kEntry = net::kDefaultEntryName;

// A remote-access stand-in with a fixed connection list.
class FakeRas : public ras::RasService
{
public:
    std::vector<ras::RasConn> conns;
    std::uint32_t enumResult = ras::kSuccess;

    std::uint32_t EnumConnections(std::size_t capacity, std::vector<ras::RasConn>& out,
                                  std::size_t& count) override
    {
        count = conns.size();
        if (conns.size() > capacity) {
            out.clear();
            return ras::kErrorBufferTooSmall;
        }
        out = conns;
        return enumResult;
    }
    std::uint32_t GetProjectionInfo(ras::HRASCONN conn, ras::RasPppIp& out) override
    {
        out.ipAddress = "10.1.0." + std::to_string(conn);
        return ras::kSuccess;
    }
    std::uint32_t Dial(const ras::RasDialParams&, ras::HRASCONN&) override { return 1; }
    std::uint32_t HangUp(ras::HRASCONN) override { return 0; }
    std::uint32_t GetConnectStatus(ras::HRASCONN, ras::RasConnStatus&) override { return 0; }
    std::uint32_t EnumDevices(std::vector<ras::RasDevInfo>&) override { return 0; }
    std::uint32_t ValidateEntryName(const std::string&) override { return 0; }
    std::uint32_t SetEntryProperties(const std::string&, const ras::RasEntry&) override
    {
        return 0;
    }
    std::uint32_t GetEntryProperties(const std::string&, ras::RasEntry&) override { return 0; }
    std::uint32_t ConnectionNotification(ras::HRASCONN, std::uint32_t,
                                         std::shared_ptr<sys::AutoResetEvent>) override
    {
        return 0;
    }
    std::uint32_t GetConnectionStatistics(ras::HRASCONN, ras::RasStats&) override { return 0; }
};

TEST(EntryAddress, FirstConnectionOfTheEntry)
{
    FakeRas fake;
    EXPECT_EQ(net::EntryAddress(fake, kEntry), "");

    fake.conns = {
        {3, "other", "pppoe", "eth0"}, {5, kEntry, "pppoe", "eth0"}, {9, kEntry, "pppoe", "eth1"}};
    EXPECT_EQ(net::EntryAddress(fake, kEntry), "10.1.0.5");

    fake.enumResult = 632;
    EXPECT_EQ(net::EntryAddress(fake, kEntry), "");
}

TEST(EntryAddress, MoreThanTenConnectionsGiveNoAddress)
{
    FakeRas fake;
    for (ras::HRASCONN h = 1; h <= 11; ++h)
        fake.conns.push_back({h, kEntry, "pppoe", "eth0"});
    EXPECT_EQ(net::EntryAddress(fake, kEntry), "");
}

// A sysfs-like folder of interfaces in a temporary place.
class InterfaceTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("korvanel-if-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // speed < 0: no speed file (as a driver that answers none).
    void Add(const std::string& name, int index, int type, int speedMbps)
    {
        const fs::path dir = m_root / name;
        fs::create_directories(dir);
        std::ofstream(dir / "ifindex") << index << "\n";
        std::ofstream(dir / "type") << type << "\n";
        if (speedMbps >= 0)
            std::ofstream(dir / "speed") << speedMbps << "\n";
    }

    fs::path m_root;
};

TEST_F(InterfaceTableTest, TrafficInterfacesFirstInKernelOrderLoopbackLast)
{
    Add("lo", 1, 772, -1);
    Add("wlan0", 3, 1, -1);
    Add("eth0", 2, 1, 1000);
    std::vector<net::InterfaceRow> rows;
    ASSERT_TRUE(net::ReadInterfaceTable(rows, m_root.string()));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "eth0");
    EXPECT_EQ(rows[0].speedBps, 1000000000u);
    EXPECT_EQ(rows[1].name, "wlan0");
    EXPECT_EQ(rows[1].speedBps, 0u);
    EXPECT_EQ(rows[2].name, "lo");
    EXPECT_EQ(net::SpeedText(rows), "1000Mbps");
    EXPECT_EQ(net::HostSpeedText(m_root.string()), "1000Mbps");
}

TEST_F(InterfaceTableTest, UnknownSpeedReadsAsZero)
{
    Add("veth1", 7, 1, -1);
    EXPECT_EQ(net::HostSpeedText(m_root.string()), "0Mbps");
}

TEST_F(InterfaceTableTest, NoTableGivesAnEmptyText)
{
    EXPECT_EQ(net::HostSpeedText(m_root.string()), "");
    EXPECT_EQ(net::HostSpeedText((m_root / "missing").string()), "");
    EXPECT_EQ(net::SpeedText({}), "");
}

} // namespace
