#include "services/LineEngine.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace ras;
using namespace lined;
using namespace std::chrono_literals;

const std::string kEntry = "pppoe_quimbel_default_entry";

class LineEngineTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RasEntry e;
        e.deviceType = "pppoe";
        e.deviceName = "WAN Miniport (PPPOE)";
        e.entryType = kRasetBroadband;
        ASSERT_EQ(m_engine.SetEntryProperties(kEntry, e), kSuccess);
        ASSERT_EQ(m_engine.AddAccount("demo", "demo123"), kSuccess);
    }

    HRASCONN Connect()
    {
        HRASCONN h = 0;
        EXPECT_EQ(m_engine.Dial({kEntry, "demo", "demo123"}, h), kSuccess);
        return h;
    }

    void Advance(std::chrono::milliseconds step)
    {
        m_clock->Advance(step);
        m_engine.Settle();
    }

    // Waits (briefly, in real time) until the dialling thread has created
    // its connection.
    RasConnStatus WaitForState(HRASCONN h, std::uint32_t state)
    {
        RasConnStatus status;
        for (int i = 0; i < 2000; ++i) {
            if (m_engine.GetConnectStatus(h, status) == kSuccess && status.state == state)
                return status;
            std::this_thread::sleep_for(1ms);
        }
        ADD_FAILURE() << "state " << state << " never reached";
        return status;
    }

    HRASCONN WaitForListed()
    {
        for (int i = 0; i < 2000; ++i) {
            std::vector<RasConn> conns;
            std::size_t count = 0;
            if (m_engine.EnumConnections(10, conns, count) == kSuccess && count == 1)
                return conns[0].handle;
            std::this_thread::sleep_for(1ms);
        }
        ADD_FAILURE() << "no connection listed";
        return 0;
    }

    std::shared_ptr<ManualLineClock> m_clock = std::make_shared<ManualLineClock>();
    LineEngine m_engine{{}, m_clock};
};

TEST_F(LineEngineTimeTest, TrafficGrowsWithTimeAndStopsAtHangUp)
{
    ASSERT_EQ(m_engine.SetTrafficRate(1000), kSuccess);
    ASSERT_EQ(m_engine.SetHangUpDelay(500ms), kSuccess);
    const HRASCONN h = Connect();
    RasStats s;
    ASSERT_EQ(m_engine.GetConnectionStatistics(h, s), kSuccess);
    EXPECT_EQ(s.bytesReceived, 0u);

    Advance(2500ms);
    ASSERT_EQ(m_engine.GetConnectionStatistics(h, s), kSuccess);
    EXPECT_EQ(s.bytesReceived, 2500u);
    EXPECT_EQ(s.bytesSent, 625u);
    EXPECT_EQ(s.connectDurationMs, 2500u);

    ASSERT_EQ(m_engine.HangUp(h), kSuccess);
    Advance(300ms); // hanging up: still there, counters frozen
    ASSERT_EQ(m_engine.GetConnectionStatistics(h, s), kSuccess);
    EXPECT_EQ(s.bytesReceived, 2500u);
    EXPECT_EQ(s.connectDurationMs, 2500u);
}

TEST_F(LineEngineTimeTest, RateChangeKeepsWhatWasCounted)
{
    ASSERT_EQ(m_engine.SetTrafficRate(10'000), kSuccess);
    const HRASCONN h = Connect();
    Advance(1s);
    ASSERT_EQ(m_engine.SetTrafficRate(100), kSuccess);
    Advance(1s);
    RasStats s;
    ASSERT_EQ(m_engine.GetConnectionStatistics(h, s), kSuccess);
    EXPECT_EQ(s.bytesReceived, 10'100u);
}

TEST_F(LineEngineTimeTest, CountersAre64BitAndSaturate)
{
    ASSERT_EQ(m_engine.SetTrafficRate(1'000'000'000), kSuccess); // 1 GB/s
    const HRASCONN h = Connect();
    Advance(std::chrono::hours(2));
    RasStats s;
    ASSERT_EQ(m_engine.GetConnectionStatistics(h, s), kSuccess);
    EXPECT_EQ(s.bytesReceived, 7'200'000'000'000u); // beyond 32 bits
    ASSERT_EQ(m_engine.SetTrafficRate(UINT64_MAX), kSuccess);
    Advance(2000h);
    ASSERT_EQ(m_engine.GetConnectionStatistics(h, s), kSuccess);
    EXPECT_EQ(s.bytesReceived, UINT64_MAX);
    EXPECT_EQ(s.connectDurationMs, UINT32_MAX); // the 32-bit field saturates
}

TEST_F(LineEngineTimeTest, HangUpCompletesAfterItsDelay)
{
    ASSERT_EQ(m_engine.SetHangUpDelay(200ms), kSuccess);
    const HRASCONN h = Connect();
    auto ended = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_engine.ConnectionNotification(h, kRasCnDisconnection, ended), kSuccess);
    ASSERT_EQ(m_engine.HangUp(h), kSuccess);
    EXPECT_EQ(m_engine.HangUp(h), kSuccess); // hanging up twice is fine

    RasConnStatus status;
    ASSERT_EQ(m_engine.GetConnectStatus(h, status), kSuccess);
    EXPECT_EQ(status.state, kRasConnStateDisconnected);
    std::vector<RasConn> conns;
    std::size_t count = 0;
    ASSERT_EQ(m_engine.EnumConnections(20, conns, count), kSuccess);
    EXPECT_EQ(count, 1u); // still listed while it goes down
    EXPECT_FALSE(ended->IsSet());
    HRASCONN again = 0;
    EXPECT_EQ(m_engine.Dial({kEntry, "demo", "demo123"}, again), kErrorPortNotAvailable);

    Advance(199ms);
    EXPECT_EQ(m_engine.GetConnectStatus(h, status), kSuccess);
    Advance(1ms);
    EXPECT_EQ(m_engine.GetConnectStatus(h, status), kErrorInvalidHandle);
    EXPECT_TRUE(ended->IsSet());
    ASSERT_EQ(m_engine.EnumConnections(20, conns, count), kSuccess);
    EXPECT_EQ(count, 0u);
}

TEST_F(LineEngineTimeTest, DialTakesItsDelayWhileListedAsDialling)
{
    ASSERT_EQ(m_engine.SetDialDelay(3s), kSuccess);
    std::uint32_t result = 99;
    HRASCONN got = 0;
    std::thread dialler([&] { result = m_engine.Dial({kEntry, "demo", "demo123"}, got); });
    const HRASCONN h = WaitForListed();
    WaitForState(h, kRasConnStateConnectDevice);
    RasPppIp ip;
    EXPECT_EQ(m_engine.GetProjectionInfo(h, ip), kErrorProjectionNotComplete);
    Advance(2999ms);
    std::this_thread::sleep_for(30ms);
    RasConnStatus status;
    ASSERT_EQ(m_engine.GetConnectStatus(h, status), kSuccess);
    EXPECT_EQ(status.state, kRasConnStateConnectDevice);
    Advance(1ms);
    dialler.join();
    EXPECT_EQ(result, kSuccess);
    EXPECT_EQ(got, h);
    RasStats s;
    ASSERT_EQ(m_engine.GetConnectionStatistics(h, s), kSuccess);
    EXPECT_EQ(s.connectDurationMs, 0u); // counted from the moment it connected
}

TEST_F(LineEngineTimeTest, HangUpDuringTheDialAbortsIt)
{
    ASSERT_EQ(m_engine.SetDialDelay(60s), kSuccess);
    std::uint32_t result = 99;
    HRASCONN got = 0;
    std::thread dialler([&] { result = m_engine.Dial({kEntry, "demo", "demo123"}, got); });
    const HRASCONN h = WaitForListed();
    ASSERT_EQ(m_engine.HangUp(h), kSuccess);
    dialler.join();
    EXPECT_EQ(result, kErrorUserDisconnection);
    EXPECT_EQ(got, h);
    RasConnStatus status;
    EXPECT_EQ(m_engine.GetConnectStatus(h, status), kErrorInvalidHandle);
}

TEST_F(LineEngineTimeTest, StopEndsAPendingDial)
{
    ASSERT_EQ(m_engine.SetDialDelay(60s), kSuccess);
    std::uint32_t result = 99;
    HRASCONN got = 7;
    std::thread dialler([&] { result = m_engine.Dial({kEntry, "demo", "demo123"}, got); });
    WaitForListed();
    m_engine.Stop();
    dialler.join();
    EXPECT_EQ(result, kErrorRasmanCannotInitialize);
    EXPECT_EQ(got, 0u);
    HRASCONN h = 0;
    EXPECT_EQ(m_engine.Dial({kEntry, "demo", "demo123"}, h), kErrorRasmanCannotInitialize);
}

// ---- a line that stops answering ------------------------------------------

class LineEngineStallTest : public LineEngineTimeTest
{
protected:
    void SetUp() override
    {
        LineEngineTimeTest::SetUp();
        RasEntry e;
        e.deviceType = "pppoe";
        e.deviceName = "WAN Miniport (PPPOE)";
        ASSERT_EQ(m_engine.SetEntryProperties(kOther, e), kSuccess);
        ASSERT_EQ(m_engine.AddAccount("other", "pw"), kSuccess);
    }

    std::size_t Listed()
    {
        std::vector<RasConn> conns;
        std::size_t count = 0;
        EXPECT_EQ(m_engine.EnumConnections(20, conns, count), kSuccess);
        return count;
    }

    // Counts the notifications of `h` that fire, one-shot as they are.
    void Watch(HRASCONN h, std::uint32_t flags, int& fired)
    {
        ASSERT_EQ(m_engine.AddNotification(1, h ^ flags, h, flags, [&fired] { ++fired; }),
                  kSuccess);
    }

    RasStats Stats(HRASCONN h)
    {
        RasStats s;
        EXPECT_EQ(m_engine.GetConnectionStatistics(h, s), kSuccess);
        return s;
    }

    const std::string kOther = "other line";
};

TEST_F(LineEngineStallTest, AStalledLineStaysConnectedWithoutTrafficUntilItsEchoesRunOut)
{
    ASSERT_EQ(m_engine.SetTrafficRate(1000), kSuccess);
    const HRASCONN h = Connect();
    HRASCONN other = 0;
    ASSERT_EQ(m_engine.Dial({kOther, "other", "pw"}, other), kSuccess);
    int ended = 0;
    int anyEnded = 0;
    int otherEnded = 0;
    Watch(h, kRasCnDisconnection, ended);
    Watch(kAnyConnection, kRasCnDisconnection, anyEnded);
    Watch(other, kRasCnDisconnection, otherEnded);
    Advance(2s);

    ASSERT_EQ(m_engine.StallLine(kEntry), kSuccess);
    Advance(29'999ms); // 10 s x 3 echoes, less a millisecond
    const RasStats frozen = Stats(h);
    EXPECT_EQ(frozen.bytesReceived, 2000u); // stopped at the stall
    EXPECT_EQ(frozen.bytesSent, 500u);
    EXPECT_EQ(frozen.connectDurationMs, 31'999u); // the line's time runs on
    EXPECT_EQ(Listed(), 2u);
    RasConnStatus status;
    ASSERT_EQ(m_engine.GetConnectStatus(h, status), kSuccess);
    EXPECT_EQ(status.state, kRasConnStateConnected);
    RasPppIp ip;
    EXPECT_EQ(m_engine.GetProjectionInfo(h, ip), kSuccess);
    EXPECT_EQ(ended, 0);
    const LineSnapshot before = m_engine.Snapshot();
    ASSERT_EQ(before.connections.size(), 2u);
    EXPECT_TRUE(before.connections[0].stalled);
    EXPECT_FALSE(before.connections[1].stalled);

    Advance(1ms); // the last echo goes unanswered
    EXPECT_EQ(m_engine.GetConnectStatus(h, status), kErrorInvalidHandle);
    EXPECT_EQ(Listed(), 1u);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(anyEnded, 1);
    Advance(60s);
    EXPECT_EQ(ended, 1);

    // The other line never noticed; the entry can be dialled again.
    EXPECT_EQ(otherEnded, 0);
    EXPECT_EQ(Stats(other).bytesReceived, 92'000u);
    ASSERT_EQ(m_engine.GetConnectStatus(other, status), kSuccess);
    EXPECT_EQ(status.state, kRasConnStateConnected);
    const HRASCONN again = Connect();
    EXPECT_NE(again, h);
    EXPECT_FALSE(m_engine.Snapshot().connections.back().stalled);
}

TEST_F(LineEngineStallTest, TheEchoSettingSetsTheTimeAndASecondStallDoesNotPutItOff)
{
    ASSERT_EQ(m_engine.SetEcho(200ms, 2), kSuccess);
    const LineSnapshot s = m_engine.Snapshot();
    EXPECT_EQ(s.echoIntervalMs, 200u);
    EXPECT_EQ(s.echoFailures, 2u);
    const HRASCONN h = Connect();
    ASSERT_EQ(m_engine.StallLine(kEntry), kSuccess);
    Advance(300ms);
    ASSERT_EQ(m_engine.StallLine(kEntry), kSuccess);
    // A change of the setting leaves the stalled line's time alone.
    ASSERT_EQ(m_engine.SetEcho(10s, 3), kSuccess);
    Advance(99ms);
    RasConnStatus status;
    EXPECT_EQ(m_engine.GetConnectStatus(h, status), kSuccess);
    Advance(1ms);
    EXPECT_EQ(m_engine.GetConnectStatus(h, status), kErrorInvalidHandle);
}

TEST_F(LineEngineStallTest, AHangUpOfAStalledLineIsAnOrdinaryHangUp)
{
    ASSERT_EQ(m_engine.SetTrafficRate(1000), kSuccess);
    ASSERT_EQ(m_engine.SetHangUpDelay(60s), kSuccess);
    const HRASCONN h = Connect();
    int ended = 0;
    Watch(h, kRasCnDisconnection, ended);
    Advance(1s);
    ASSERT_EQ(m_engine.StallLine(kEntry), kSuccess);
    Advance(1s);
    ASSERT_EQ(m_engine.HangUp(h), kSuccess);
    // Past the stall's drop: the hang-up still takes its own time.
    Advance(40s);
    RasConnStatus status;
    ASSERT_EQ(m_engine.GetConnectStatus(h, status), kSuccess);
    EXPECT_EQ(status.state, kRasConnStateDisconnected);
    EXPECT_EQ(Listed(), 1u);
    EXPECT_EQ(ended, 0);
    const RasStats s = Stats(h);
    EXPECT_EQ(s.bytesReceived, 1000u);
    EXPECT_EQ(s.connectDurationMs, 2000u); // stopped at the hang-up
    Advance(20s);
    EXPECT_EQ(m_engine.GetConnectStatus(h, status), kErrorInvalidHandle);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(m_engine.StallLine(kEntry), kErrorInvalidHandle);
}

TEST_F(LineEngineStallTest, ARateChangeNeitherRestartsNorRewindsFrozenCounters)
{
    ASSERT_EQ(m_engine.SetTrafficRate(1000), kSuccess);
    ASSERT_EQ(m_engine.SetHangUpDelay(10s), kSuccess);
    const HRASCONN h = Connect();
    HRASCONN other = 0;
    ASSERT_EQ(m_engine.Dial({kOther, "other", "pw"}, other), kSuccess);
    Advance(3s);
    ASSERT_EQ(m_engine.StallLine(kEntry), kSuccess);
    ASSERT_EQ(m_engine.HangUp(other), kSuccess);
    Advance(1s);
    ASSERT_EQ(m_engine.SetTrafficRate(7), kSuccess);
    Advance(2s);
    EXPECT_EQ(Stats(h).bytesReceived, 3000u);
    EXPECT_EQ(Stats(other).bytesReceived, 3000u); // hanging up: frozen as well
}

TEST_F(LineEngineStallTest, OnlyAConnectedLineCanStall)
{
    EXPECT_EQ(m_engine.StallLine("no such entry"), kErrorCannotFindPhonebookEntry);
    EXPECT_EQ(m_engine.StallLine(kEntry), kErrorInvalidHandle); // no line of it
    // A failed dial's handle is no line either.
    ASSERT_EQ(m_engine.FailNextDials(1, kErrorNoAnswer, true), kSuccess);
    HRASCONN failed = 0;
    ASSERT_EQ(m_engine.Dial({kEntry, "demo", "demo123"}, failed), kErrorNoAnswer);
    ASSERT_NE(failed, 0u);
    EXPECT_EQ(m_engine.StallLine(kEntry), kErrorInvalidHandle);
    ASSERT_EQ(m_engine.HangUp(failed), kSuccess);

    // Dialling: not up yet, so nothing to stall; the dial ends as usual.
    ASSERT_EQ(m_engine.SetDialDelay(1s), kSuccess);
    std::uint32_t result = 99;
    HRASCONN got = 0;
    std::thread dialler([&] { result = m_engine.Dial({kEntry, "demo", "demo123"}, got); });
    const HRASCONN h = WaitForListed();
    EXPECT_EQ(m_engine.StallLine(kEntry), kErrorProjectionNotComplete);
    Advance(1s);
    dialler.join();
    ASSERT_EQ(result, kSuccess);
    Advance(60s);
    RasConnStatus status;
    ASSERT_EQ(m_engine.GetConnectStatus(h, status), kSuccess);
    EXPECT_EQ(status.state, kRasConnStateConnected);

    // Hanging up: already on its way out.
    ASSERT_EQ(m_engine.SetHangUpDelay(1s), kSuccess);
    ASSERT_EQ(m_engine.HangUp(h), kSuccess);
    EXPECT_EQ(m_engine.StallLine(kEntry), kErrorProjectionNotComplete);
    EXPECT_FALSE(m_engine.Snapshot().connections.at(0).stalled);
}

TEST(LineEngineLimits, EchoSettingsAreBounded)
{
    LineEngine engine;
    EXPECT_EQ(engine.SetEcho(0ms, 3), kErrorInvalidParameter);
    EXPECT_EQ(engine.SetEcho(-1ms, 3), kErrorInvalidParameter);
    EXPECT_EQ(engine.SetEcho(LineEngine::kMaxDelay + 1ms, 3), kErrorInvalidParameter);
    EXPECT_EQ(engine.SetEcho(10s, 0), kErrorInvalidParameter);
    EXPECT_EQ(engine.SetEcho(10s, LineEngine::kMaxEchoFailures + 1), kErrorInvalidParameter);
    const LineSnapshot unchanged = engine.Snapshot();
    EXPECT_EQ(unchanged.echoIntervalMs, 10'000u); // what the real line's pppd is given
    EXPECT_EQ(unchanged.echoFailures, 3u);
    EXPECT_EQ(engine.SetEcho(1ms, 1), kSuccess);
    EXPECT_EQ(engine.SetEcho(LineEngine::kMaxDelay, LineEngine::kMaxEchoFailures), kSuccess);
}

TEST(LineEngineSteadyClock, AStalledLineDropsWithoutPolling)
{
    LineEngine engine; // steady clock: the engine's timer drops the line
    RasEntry e;
    e.deviceType = "pppoe";
    e.deviceName = "WAN Miniport (PPPOE)";
    ASSERT_EQ(engine.SetEntryProperties("e", e), kSuccess);
    ASSERT_EQ(engine.AddAccount("u", "p"), kSuccess);
    ASSERT_EQ(engine.SetHangUpDelay(10min), kSuccess); // a hang-up the timer waits for first
    ASSERT_EQ(engine.SetEntryProperties("f", e), kSuccess);
    HRASCONN slow = 0;
    ASSERT_EQ(engine.Dial({"f", "u", "p"}, slow), kSuccess);
    ASSERT_EQ(engine.HangUp(slow), kSuccess);
    ASSERT_EQ(engine.SetEcho(10ms, 2), kSuccess);
    HRASCONN h = 0;
    ASSERT_EQ(engine.Dial({"e", "u", "p"}, h), kSuccess);
    auto ended = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(engine.ConnectionNotification(h, kRasCnDisconnection, ended), kSuccess);
    ASSERT_EQ(engine.StallLine("e"), kSuccess);
    EXPECT_TRUE(ended->WaitFor(10s));
    RasConnStatus status;
    EXPECT_EQ(engine.GetConnectStatus(h, status), kErrorInvalidHandle);
}

TEST(LineEngineSteadyClock, HangUpNoticeArrivesWithoutPolling)
{
    LineEngine engine; // steady clock: the engine's timer completes hang-ups
    RasEntry e;
    e.deviceType = "pppoe";
    e.deviceName = "WAN Miniport (PPPOE)";
    ASSERT_EQ(engine.SetEntryProperties("e", e), kSuccess);
    ASSERT_EQ(engine.AddAccount("u", "p"), kSuccess);
    ASSERT_EQ(engine.SetHangUpDelay(20ms), kSuccess);
    HRASCONN h = 0;
    ASSERT_EQ(engine.Dial({"e", "u", "p"}, h), kSuccess);
    auto ended = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(engine.ConnectionNotification(h, kRasCnDisconnection, ended), kSuccess);
    ASSERT_EQ(engine.HangUp(h), kSuccess);
    EXPECT_TRUE(ended->WaitFor(10s));
}

TEST(LineEngineLimits, DelaysAreBounded)
{
    LineEngine engine;
    EXPECT_EQ(engine.SetDialDelay(-1ms), kErrorInvalidParameter);
    EXPECT_EQ(engine.SetDialDelay(LineEngine::kMaxDelay + 1ms), kErrorInvalidParameter);
    EXPECT_EQ(engine.SetHangUpDelay(-1ms), kErrorInvalidParameter);
    EXPECT_EQ(engine.SetHangUpDelay(LineEngine::kMaxDelay), kSuccess);
}

} // namespace
