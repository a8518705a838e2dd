#include "client/shell/RedialProcedure.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

// A scripted machinery: attempts fail unless listed as succeeding; every
// call is recorded in order.
class ScriptedSteps : public IRedialSteps
{
public:
    bool UserAskedHangUp() override { return m_hangUp; }
    bool LineIsFollowed() override { return m_lineFollowed; }
    bool ReconnectStillOn() override { return m_reconnectOn; }
    bool CanDial() override { return m_canDial; }
    bool Attempt() override
    {
        ++m_attempts;
        m_log.push_back("attempt");
        if (m_afterAttempt)
            m_afterAttempt(m_attempts);
        return m_attempts == m_succeedAt;
    }
    bool Pause(milliseconds pause) override
    {
        m_pauses.push_back(pause);
        m_log.push_back("pause");
        return !m_stopInPause;
    }

    bool m_hangUp = false;
    bool m_lineFollowed = false;
    bool m_reconnectOn = true;
    bool m_canDial = true;
    bool m_stopInPause = false;
    int m_succeedAt = 0;
    int m_attempts = 0;
    std::function<void(int)> m_afterAttempt;
    std::vector<milliseconds> m_pauses;
    std::vector<std::string> m_log;
};

RedialPlan Plan(bool always, bool reconnect, int count, int interval)
{
    RedialPlan plan;
    plan.alwaysConnect = always;
    plan.reconnect = reconnect;
    plan.count = count;
    plan.intervalSeconds = interval;
    return plan;
}

TEST(RedialProcedure, AlwaysConnectTakesPrecedenceWithOneAttemptAndNoPause)
{
    ScriptedSteps steps;
    EXPECT_EQ(RunRedial(Plan(true, true, 3, 5), steps), 1);
    EXPECT_EQ(steps.m_log, (std::vector<std::string>{"attempt"}));
}

TEST(RedialProcedure, ReconnectRetriesCountTimesWithThePauseAfterEachFailure)
{
    ScriptedSteps steps;
    EXPECT_EQ(RunRedial(Plan(false, true, 3, 5), steps), 3);
    EXPECT_EQ(steps.m_log, (std::vector<std::string>{"attempt", "pause", "attempt", "pause",
                                                     "attempt", "pause"}));
    EXPECT_EQ(steps.m_pauses, (std::vector<milliseconds>(3, milliseconds(5000))));
}

TEST(RedialProcedure, ReconnectStopsAtTheFirstSuccess)
{
    ScriptedSteps steps;
    steps.m_succeedAt = 2;
    EXPECT_EQ(RunRedial(Plan(false, true, 1000, 10), steps), 2);
    EXPECT_EQ(steps.m_log, (std::vector<std::string>{"attempt", "pause", "attempt"}));
}

TEST(RedialProcedure, NothingIsDialledWhenTheUserHungUpOrNothingIsOn)
{
    struct Case
    {
        const char* name;
        RedialPlan plan;
        bool hangUp;
        bool canDial;
    };
    const Case cases[] = {
        {"user hang-up with always", Plan(true, false, 3, 5), true, true},
        {"user hang-up with reconnect", Plan(false, true, 3, 5), true, true},
        {"neither setting", Plan(false, false, 3, 5), false, true},
        {"count zero", Plan(false, true, 0, 5), false, true},
        {"count negative", Plan(false, true, -2, 5), false, true},
        {"always without manager", Plan(true, false, 3, 5), false, false},
        {"reconnect without manager", Plan(false, true, 3, 5), false, false},
    };
    for (const Case& c : cases) {
        ScriptedSteps steps;
        steps.m_hangUp = c.hangUp;
        steps.m_canDial = c.canDial;
        EXPECT_EQ(RunRedial(c.plan, steps), 0) << c.name;
        EXPECT_TRUE(steps.m_log.empty()) << c.name;
    }
}

// What happens after one attempt of a long sequence, and how the sequence
// then ends: it looks again at its next turn.
struct MidSequenceCase
{
    const char* name;
    int atAttempt;
    void (*change)(ScriptedSteps& steps);
    int attempts;
    std::vector<std::string> log;
};

class RedialMidSequence : public testing::TestWithParam<MidSequenceCase>
{
};

TEST_P(RedialMidSequence, EndsAtTheNextTurn)
{
    const MidSequenceCase& c = GetParam();
    ScriptedSteps steps;
    steps.m_afterAttempt = [&steps, &c](int attempt) {
        if (attempt == c.atAttempt)
            c.change(steps);
    };
    EXPECT_EQ(RunRedial(Plan(false, true, 1000, 5), steps), c.attempts);
    EXPECT_EQ(steps.m_log, c.log);
    EXPECT_EQ(steps.m_pauses.size(), static_cast<std::size_t>(c.attempts));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedialMidSequence,
    testing::Values(MidSequenceCase{"SwitchingReconnectOff",
                                    2,
                                    [](ScriptedSteps& steps) { steps.m_reconnectOn = false; },
                                    2,
                                    {"attempt", "pause", "attempt", "pause"}},
                    MidSequenceCase{"AHangUpAskedFor",
                                    2,
                                    [](ScriptedSteps& steps) { steps.m_hangUp = true; },
                                    2,
                                    {"attempt", "pause", "attempt", "pause"}},
                    MidSequenceCase{"ALineBackUp",
                                    1,
                                    [](ScriptedSteps& steps) { steps.m_lineFollowed = true; },
                                    1,
                                    {"attempt", "pause"}}),
    [](const testing::TestParamInfo<MidSequenceCase>& c) { return std::string(c.param.name); });

TEST(RedialProcedure, AStopDuringThePauseEndsTheSequence)
{
    ScriptedSteps steps;
    steps.m_stopInPause = true;
    EXPECT_EQ(RunRedial(Plan(false, true, 1000, 5), steps), 1);
}

TEST(RedialProcedure, TheIntervalCountsInTheGivenSecond)
{
    ScriptedSteps steps;
    RedialPlan plan = Plan(false, true, 1, 30);
    plan.second = milliseconds(2);
    RunRedial(plan, steps);
    EXPECT_EQ(steps.m_pauses, (std::vector<milliseconds>{milliseconds(60)}));
}

} // namespace
