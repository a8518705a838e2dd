#include "client/records/RecordFile.h"
#include "client/records/RecordPaths.h"
#include "client/shell/window/CStatisticsDlg.h"
#include "services/LineEngine.h"
#include "tests/records/ManualLocalClock.h"
#include "tests/support/BroadbandEntry.h"

#include <QLabel>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class StatisticsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("korvanel-statswin-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_engine.SetDevices({{"pppoe", "A"}, {"pppoe", "B"}});
        m_engine.SetEntryProperties("pppoe_quimbel_default_entry", BroadbandEntry("A"));
        m_engine.SetEntryProperties("other", BroadbandEntry("B"));
        m_engine.AddAccount("demo", "demo123");
        records::RecordFile file;
        file.InsertFirst({"demo", "2024-03-05 21:00:00", "", "10.64.0.2", "", "", ""});
        ASSERT_TRUE(file.Save(m_dir.string() + "/" + records::MonthFileName(2024, 3)));
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    QString Text(CStatisticsDlg& dialog, const char* name)
    {
        return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    void Dial(const std::string& entry)
    {
        ras::HRASCONN handle = 0;
        ASSERT_EQ(m_engine.Dial({entry, "demo", "demo123"}, handle), ras::kSuccess);
    }
    void Pass(int seconds)
    {
        m_lineClock->Advance(std::chrono::seconds(seconds));
        m_engine.Settle();
        m_second += seconds;
        m_clock.Set(2024, 3, 5, 22, 0, m_second);
    }

    std::filesystem::path m_dir;
    std::shared_ptr<lined::ManualLineClock> m_lineClock =
        std::make_shared<lined::ManualLineClock>();
    lined::LineEngine m_engine{{}, m_lineClock};
    recordtest::ManualLocalClock m_clock{2024, 3, 5, 22, 0, 0};
    int m_second = 0;
};

TEST_F(StatisticsWindowTest, ShowsTheLineAndStopsAtASecondConnection)
{
    m_engine.SetTrafficRate(1234567);
    Dial("pppoe_quimbel_default_entry");
    CStatisticsDlg dialog({m_engine, m_dir.string() + "/", m_clock, "/nonexistent"});
    EXPECT_EQ(dialog.windowTitle(), "统计信息");
    EXPECT_TRUE(dialog.Refreshing());
    EXPECT_EQ(Text(dialog, "ip"), "10.64.0.2");
    EXPECT_EQ(Text(dialog, "time"), "1小时0分钟0秒");
    EXPECT_EQ(Text(dialog, "speed"), "Mbps");
    Pass(1);
    dialog.OnTimer1();
    EXPECT_EQ(Text(dialog, "received"), "1,234,567");
    EXPECT_EQ(Text(dialog, "time"), "1小时0分钟1秒");
    EXPECT_EQ(dialog.Picture()->property("picture").toString(), "stats-changed");
    m_engine.SetTrafficRate(0);
    Pass(1);
    dialog.OnTimer1();
    EXPECT_EQ(dialog.Picture()->property("picture").toString(), "stats-unchanged");

    Dial("other");
    Pass(1);
    dialog.OnTimer1();
    EXPECT_FALSE(dialog.Refreshing());
    EXPECT_EQ(Text(dialog, "received"), "1,234,567") << "the texts stay";
}

TEST_F(StatisticsWindowTest, OpenedOfflineShowsTheNeutralPicture)
{
    CStatisticsDlg dialog({m_engine, m_dir.string() + "/", m_clock, "/nonexistent"});
    EXPECT_EQ(Text(dialog, "ip"), "");
    EXPECT_EQ(Text(dialog, "sent"), "");
    EXPECT_EQ(Text(dialog, "received"), "");
    EXPECT_EQ(Text(dialog, "time"), "1小时0分钟0秒");
    EXPECT_EQ(dialog.Picture()->property("picture").toString(), "stats-neutral");
    EXPECT_TRUE(dialog.Refreshing());
}

} // namespace
