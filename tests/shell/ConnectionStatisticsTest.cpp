#include "client/shell/ConnectionStatistics.h"

#include "client/records/RecordFile.h"
#include "client/records/RecordPaths.h"
#include "platform/codepage/Codepage.h"
#include "platform/net/InterfaceTable.h"
#include "services/LineEngine.h"
#include "tests/records/ManualLocalClock.h"
#include "tests/support/BroadbandEntry.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using cp936::operator""_gbk;
using stats::Activity;

TEST(StatisticsTexts, GroupedCounts)
{
    struct Case
    {
        std::uint64_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {100000, "100,000"},
        {18446744073709551615ull, "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stats::GroupedCount(c.value), c.text) << c.value;
}

TEST(StatisticsTexts, TimeConnected)
{
    struct Case
    {
        long long seconds;
        const char* text;
    };
    const Case cases[] = {
        {3725, "1小时2分钟5秒"}, {7325, "2小时2分钟5秒"}, {59, "59秒"},         {0, "0秒"},
        {60, "1分钟0秒"},        {3600, "1小时0分钟0秒"}, {3599, "59分钟59秒"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stats::ConnectedTimeText(c.seconds), cp936::FromUtf8(c.text)) << c.seconds;
}

TEST(StatisticsTexts, SpeedThroughTheTraysInterfaceTable)
{
    std::vector<net::InterfaceRow> rows{{"eth0", 2, 10000000}, {"lo", 1, 0}};
    EXPECT_EQ(stats::SpeedLabel(net::SpeedText(rows)), "10Mbps");
    EXPECT_EQ(stats::SpeedLabel(net::HostSpeedText("/nonexistent/class/net")), "Mbps");
}

// The line engine on a manual clock, a record folder and a local clock of
// the test's own.
class ConnectionStatisticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("korvanel-stats-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ASSERT_EQ(m_engine.SetDevices({{"pppoe", "WAN Miniport (PPPOE)"}, {"pppoe", "Second"}}),
                  ras::kSuccess);
        ASSERT_EQ(m_engine.SetEntryProperties("pppoe_quimbel_default_entry",
                                              BroadbandEntry("WAN Miniport (PPPOE)")),
                  ras::kSuccess);
        ASSERT_EQ(m_engine.SetEntryProperties("other", BroadbandEntry("Second")), ras::kSuccess);
        ASSERT_EQ(m_engine.AddAccount("demo", "demo123"), ras::kSuccess);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Folder() const { return m_dir.string() + "/"; }

    void WriteMonthFile(const std::string& newestStart)
    {
        records::RecordFile file;
        file.InsertFirst({"demo", "2024-03-01 08:00:00", "2024-03-01 09:00:00", "10.64.0.2",
                          "正常断开"_gbk, "1", "2"});
        file.InsertFirst({"demo", newestStart, "", "10.64.0.2", "", "", ""});
        ASSERT_TRUE(file.Save(Folder() + records::MonthFileName(2024, 3)));
    }

    ras::HRASCONN Dial(const std::string& entry)
    {
        ras::HRASCONN handle = 0;
        EXPECT_EQ(m_engine.Dial({entry, "demo", "demo123"}, handle), ras::kSuccess);
        return handle;
    }

    void Pass(int seconds)
    {
        m_lineClock->Advance(std::chrono::seconds(seconds));
        m_engine.Settle();
        m_second += seconds;
        m_clock.Set(2024, 3, 5, 22, 0, m_second);
    }

    stats::ConnectionStatistics Window()
    {
        return stats::ConnectionStatistics({m_engine, Folder(), m_clock, "/nonexistent"});
    }

    std::filesystem::path m_dir;
    std::shared_ptr<lined::ManualLineClock> m_lineClock =
        std::make_shared<lined::ManualLineClock>();
    lined::LineEngine m_engine{{}, m_lineClock};
    int m_second = 0;
    recordtest::ManualLocalClock m_clock{2024, 3, 5, 22, 0, 0};
};

TEST_F(ConnectionStatisticsTest, OpenedWhileOfflineShowsOnlyTheTimeOfTheNewestRecord)
{
    WriteMonthFile("2024-03-05 20:57:55");
    auto window = Window();
    EXPECT_TRUE(window.Open());
    const stats::StatisticsTexts& texts = window.Texts();
    EXPECT_EQ(texts.ip, "");
    EXPECT_EQ(texts.sent, "");
    EXPECT_EQ(texts.received, "");
    EXPECT_EQ(texts.speed, "Mbps");
    EXPECT_EQ(texts.time, "1小时2分钟5秒"_gbk);
    EXPECT_EQ(texts.activity, Activity::Neutral);
}

TEST_F(ConnectionStatisticsTest, WithoutARecordFileTheTimeKeepsItsText)
{
    auto window = Window();
    window.Open();
    EXPECT_EQ(window.Texts().time, "");
    WriteMonthFile("2024-03-05 21:59:01");
    window.Tick();
    EXPECT_EQ(window.Texts().time, "59秒"_gbk);
    std::filesystem::remove(Folder() + records::MonthFileName(2024, 3));
    Pass(1);
    window.Tick();
    EXPECT_EQ(window.Texts().time, "59秒"_gbk);
}

TEST_F(ConnectionStatisticsTest, TrafficOfTheLineOnceASecond)
{
    WriteMonthFile("2024-03-05 22:00:00");
    ASSERT_EQ(m_engine.SetTrafficRate(1234567), ras::kSuccess);
    Dial("pppoe_quimbel_default_entry");
    auto window = Window();
    ASSERT_TRUE(window.Open());
    EXPECT_EQ(window.Texts().ip, "10.64.0.2");
    EXPECT_EQ(window.Texts().received, "0");
    EXPECT_EQ(window.Texts().activity, Activity::Changed);

    Pass(1);
    ASSERT_TRUE(window.Tick());
    EXPECT_EQ(window.Texts().received, "1,234,567");
    EXPECT_EQ(window.Texts().sent, "308,641");
    EXPECT_EQ(window.Texts().time, "1秒"_gbk);
    EXPECT_EQ(window.Texts().activity, Activity::Changed);

    ASSERT_EQ(m_engine.SetTrafficRate(0), ras::kSuccess);
    Pass(1);
    ASSERT_TRUE(window.Tick());
    EXPECT_EQ(window.Texts().received, "1,234,567");
    EXPECT_EQ(window.Texts().activity, Activity::Unchanged) << "nothing arrived";
}

TEST_F(ConnectionStatisticsTest, TwoConnectionsStopTheRefreshAndKeepTheTexts)
{
    ASSERT_EQ(m_engine.SetTrafficRate(1000), ras::kSuccess);
    Dial("pppoe_quimbel_default_entry");
    auto window = Window();
    ASSERT_TRUE(window.Open());
    Pass(2);
    ASSERT_TRUE(window.Tick());
    const std::string received = window.Texts().received;
    EXPECT_EQ(received, "2,000");
    Dial("other");
    Pass(2);
    EXPECT_FALSE(window.Tick());
    EXPECT_EQ(window.Texts().received, received);
}

} // namespace
