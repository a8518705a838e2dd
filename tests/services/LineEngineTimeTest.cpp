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
