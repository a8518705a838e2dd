#include "client/settings/ShutdownPlan.h"

#include "platform/codepage/Codepage.h"
#include "tests/settings/RecordingShutdown.h"
#include "tests/settings/SettingsFixture.h"

#include <ctime>

using namespace cp936::literals;
using settings::PlanApply;
using settings::PlanTime;
using sys::ShutdownKind;

namespace {

std::time_t Local(int y, int mo, int d, int h, int mi, int s)
{
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

PlanTime TimeOf(std::time_t second)
{
    std::tm t{};
    localtime_r(&second, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

class ShutdownPlanTest : public SettingsFixture
{
public:
    std::string StoredTime()
    {
        std::string time;
        std::string type;
        m_config->GetShutdownPlan(time, type);
        return time;
    }
    std::size_t PlanCount() const
    {
        std::string bytes = ConfigBytes();
        std::size_t count = 0;
        for (std::size_t at = bytes.find("<SystemSet"); at != std::string::npos;
             at = bytes.find("<SystemSet", at + 1))
            ++count;
        return count;
    }

    RecordingShutdown m_shutdown;
};

TEST_F(ShutdownPlanTest, TimeTextsInTheStoredForm)
{
    EXPECT_EQ(settings::PlanTimeText({2024, 3, 5, 22, 30, 0}), "2024-3-5 22:30:00");
    EXPECT_EQ(settings::PlanTimeText({2024, 12, 25, 7, 5, 9}), "2024-12-25 07:05:09");
    struct Case
    {
        const char* text;
        PlanTime read;
        bool real;
    };
    const Case cases[] = {
        {"2024-3-5 22:30:00", {2024, 3, 5, 22, 30, 0}, true},
        {"2024/03/05 22:30:00", {2024, 3, 5, 22, 30, 0}, true},
        {"2024年3月5日 22时30分7秒", {2024, 3, 5, 22, 30, 7}, true},
        {"2024-3-5", {2024, 3, 5, 0, 0, 0}, false},
        {"2024-4-31 10:00:00", {2024, 4, 31, 10, 0, 0}, false},
        {"2024-3-5 24:00:00", {2024, 3, 5, 24, 0, 0}, false},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = cp936::FromUtf8(c.text);
        EXPECT_EQ(settings::ReadPlanTime(text), c.read);
        EXPECT_EQ(settings::PlanSecond(text).has_value(), c.real);
    }
    EXPECT_EQ(settings::PlanSecond(std::string("2024-3-5 22:30:00")), Local(2024, 3, 5, 22, 30, 0));
}

TEST_F(ShutdownPlanTest, ActionsByTheirExactTexts)
{
    EXPECT_EQ(settings::ShutdownActionOf("关机"_gbk), ShutdownKind::PowerOff);
    EXPECT_EQ(settings::ShutdownActionOf("重启"_gbk), ShutdownKind::Reboot);
    EXPECT_EQ(settings::ShutdownActionOf("注销"_gbk), ShutdownKind::LogOff);
    EXPECT_FALSE(settings::ShutdownActionOf("关机 "_gbk));
    EXPECT_FALSE(settings::ShutdownActionOf("休眠"_gbk));
}

TEST_F(ShutdownPlanTest, ApplyRefusesTheCurrentSecondAndStoresALaterOne)
{
    const std::time_t now = Local(2024, 3, 5, 22, 30, 0);
    EXPECT_EQ(settings::ApplyShutdownPlan(*m_config, true, TimeOf(now), "重启"_gbk, now),
              PlanApply::Refused);
    EXPECT_EQ(settings::ApplyShutdownPlan(*m_config, true, TimeOf(now - 60), "重启"_gbk, now),
              PlanApply::Refused);
    EXPECT_EQ(PlanCount(), 0u);
    EXPECT_EQ(settings::ApplyShutdownPlan(*m_config, true, TimeOf(now + 60), "重启"_gbk, now),
              PlanApply::Stored);
    EXPECT_NE(ConfigBytes().find("<SystemSet SetTime=\"2024-3-5 22:31:00\" SetType=\"" +
                                 "重启"_gbk + "\"/>"),
              std::string::npos);
    // A refusal leaves the stored plan as it was.
    EXPECT_EQ(settings::ApplyShutdownPlan(*m_config, true, TimeOf(now), "关机"_gbk, now),
              PlanApply::Refused);
    EXPECT_EQ(StoredTime(), "2024-3-5 22:31:00");
    EXPECT_EQ(settings::ApplyShutdownPlan(*m_config, false, {}, "", now), PlanApply::Removed);
    EXPECT_EQ(PlanCount(), 0u);
}

TEST_F(ShutdownPlanTest, APlanFiresOnceAtItsSecondAndIsGone)
{
    const std::time_t start = Local(2024, 3, 5, 22, 29, 58);
    m_config->SetShutdownPlan("2024-3-5 22:30:00", "重启"_gbk, true);
    settings::ShutdownScheduler scheduler(*m_config, m_shutdown, start);
    scheduler.Tick(start + 1);
    EXPECT_TRUE(m_shutdown.requests.empty());
    scheduler.Tick(start + 2);
    EXPECT_EQ(m_shutdown.requests, std::vector<ShutdownKind>{ShutdownKind::Reboot});
    EXPECT_EQ(PlanCount(), 0u);
    scheduler.Tick(start + 3);
    EXPECT_EQ(m_shutdown.requests.size(), 1u);
}

TEST_F(ShutdownPlanTest, ASkippedTickStillFires)
{
    const std::time_t start = Local(2024, 3, 5, 22, 29, 58);
    m_config->SetShutdownPlan("2024-3-5 22:30:00", "关机"_gbk, true);
    settings::ShutdownScheduler scheduler(*m_config, m_shutdown, start);
    scheduler.Tick(start + 1);
    scheduler.Tick(start + 4); // the desktop was busy for three seconds
    EXPECT_EQ(m_shutdown.requests, std::vector<ShutdownKind>{ShutdownKind::PowerOff});
    EXPECT_EQ(PlanCount(), 0u);
}

TEST_F(ShutdownPlanTest, APlanThatPassedBeforeTheStartNeverFires)
{
    const std::time_t start = Local(2024, 3, 5, 22, 31, 0);
    m_config->SetShutdownPlan("2024-3-5 22:30:00", "关机"_gbk, true);
    settings::ShutdownScheduler scheduler(*m_config, m_shutdown, start);
    for (int i = 1; i <= 3; ++i)
        scheduler.Tick(start + i);
    EXPECT_TRUE(m_shutdown.requests.empty());
    EXPECT_EQ(PlanCount(), 1u) << "it stays stored";
}

TEST_F(ShutdownPlanTest, ThePlanIsClearedBeforeTheRequestAndAlsoWhenItFails)
{
    const std::time_t start = Local(2024, 3, 5, 22, 29, 59);
    struct ClearedFirst : sys::ISystemShutdown
    {
        ShutdownPlanTest* test;
        std::size_t plansAtRequest = 99;
        bool Request(ShutdownKind) override
        {
            plansAtRequest = test->PlanCount();
            return false; // no rights, say
        }
    } shutdown;
    shutdown.test = this;
    m_config->SetShutdownPlan("2024-3-5 22:30:00", "注销"_gbk, true);
    settings::ShutdownScheduler scheduler(*m_config, shutdown, start);
    scheduler.Tick(start + 1);
    EXPECT_EQ(shutdown.plansAtRequest, 0u);
    EXPECT_EQ(PlanCount(), 0u);
}

TEST_F(ShutdownPlanTest, AnUnknownActionIsClearedWithoutActing)
{
    const std::time_t start = Local(2024, 3, 5, 22, 29, 59);
    m_config->SetShutdownPlan("2024-3-5 22:30:00", "休眠"_gbk, true);
    settings::ShutdownScheduler scheduler(*m_config, m_shutdown, start);
    scheduler.Tick(start + 1);
    EXPECT_TRUE(m_shutdown.requests.empty());
    EXPECT_EQ(PlanCount(), 0u);
}

} // namespace
