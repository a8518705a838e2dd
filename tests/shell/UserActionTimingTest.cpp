#include "tests/shell/LoginControlFixture.h"
#include "tests/support/ForwardingRas.h"

#include <filesystem>
#include <list>

namespace logintest {
namespace {

// The line service with the notice of a line's end arriving late, as from a
// busy service: a login queued behind a hang-up dials before the drop
// watcher learns that the old line is gone.
class LateDropNoticeRas : public ForwardingRas
{
public:
    LateDropNoticeRas(std::shared_ptr<ras::RasService> inner, std::chrono::milliseconds delay)
        : ForwardingRas(std::move(inner)), m_delay(delay), m_relay([this] { Relay(); })
    {
    }
    ~LateDropNoticeRas() override
    {
        m_quit = true;
        m_relay.join();
    }

    std::uint32_t ConnectionNotification(ras::HRASCONN conn, std::uint32_t flags,
                                         std::shared_ptr<sys::AutoResetEvent> event) override
    {
        if (flags != ras::kRasCnDisconnection)
            return ForwardingRas::ConnectionNotification(conn, flags, std::move(event));
        auto early = std::make_shared<sys::AutoResetEvent>();
        {
            std::lock_guard lock(m_mutex);
            m_notices.push_back({early, std::move(event), {}});
        }
        return ForwardingRas::ConnectionNotification(conn, flags, early);
    }

private:
    struct Notice
    {
        std::shared_ptr<sys::AutoResetEvent> early;
        std::shared_ptr<sys::AutoResetEvent> late;
        std::chrono::steady_clock::time_point due;
    };
    void Relay()
    {
        while (!m_quit) {
            const auto now = std::chrono::steady_clock::now();
            {
                std::lock_guard lock(m_mutex);
                for (auto it = m_notices.begin(); it != m_notices.end();) {
                    if (it->due == std::chrono::steady_clock::time_point{} &&
                        it->early->WaitFor(0ms))
                        it->due = now + m_delay;
                    if (it->due != std::chrono::steady_clock::time_point{} && it->due <= now) {
                        it->late->Set();
                        it = m_notices.erase(it);
                        continue;
                    }
                    ++it;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    const std::chrono::milliseconds m_delay;
    std::mutex m_mutex;
    std::list<Notice> m_notices;
    std::atomic<bool> m_quit{false};
    std::thread m_relay;
};

// The connection machinery on a line whose dials and hang-ups take time on
// a manual clock, so that a user's action lands at an exact moment of them.
class UserActionTimingTest : public LoginControlTest
{
protected:
    static constexpr auto kDial = 2000ms;

    UserActionTimingTest()
    {
        m_engine = std::make_shared<lined::LineEngine>(std::string(), m_lineClock);
        m_engine->SetDevices({{"pppoe", "WAN Miniport (PPPOE)"}});
        m_engine->AddAccount("alice", "secret");
        ras::SetRasService(m_engine);
    }

    void Advance(std::chrono::milliseconds step)
    {
        m_lineClock->Advance(step);
        m_engine->Settle();
    }

    // Connections of the dial entry, as the service lists them.
    std::vector<ras::LineConnectionInfo> EntryConnections()
    {
        std::vector<ras::LineConnectionInfo> found;
        for (const ras::LineConnectionInfo& c : m_engine->Snapshot().connections)
            if (c.listed && c.entryName == LoginControl::kEntryName)
                found.push_back(c);
        return found;
    }
    bool Dialling()
    {
        for (const ras::LineConnectionInfo& c : EntryConnections())
            if (c.state != ras::kRasConnStateConnected)
                return true;
        return false;
    }

    // Lets the line's time run until the connect and disconnect threads
    // are done.
    void FinishWorkers()
    {
        std::atomic<bool> done{false};
        std::thread settle([&] {
            while (!done) {
                Advance(10ms);
                std::this_thread::sleep_for(1ms);
            }
        });
        m_control->WaitForWorkers();
        done = true;
        settle.join();
    }

    std::shared_ptr<lined::ManualLineClock> m_lineClock =
        std::make_shared<lined::ManualLineClock>();
};

TEST_F(UserActionTimingTest, AHangUpDuringADialEndsItWithoutNoticeRecordOrRedial)
{
    struct Case
    {
        int percent;
        bool alwaysConnect;
        bool reconnect;
    };
    const Case cases[] = {{25, true, false}, {50, false, true}, {90, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        m_config->SetAlwaysConnect(c.alwaysConnect);
        m_config->SetReconnect(c.reconnect);
        m_config->SetRedial("1", 3);
        ASSERT_EQ(m_engine->SetDialDelay(kDial), ras::kSuccess);
        LoginControl& control = Start();
        const int dialsBefore = DialsStarted();
        const int connectedBefore = m_notices.Connected();

        ASSERT_EQ(control.Login("alice", "secret"), LoginOutcome::Started);
        ASSERT_TRUE(WaitUntil([&] { return Dialling(); }));
        Advance(kDial * c.percent / 100);
        control.Disconnect();
        Advance(kDial);
        FinishWorkers();
        std::this_thread::sleep_for(100ms);

        EXPECT_EQ(m_notices.Connected(), connectedBefore);
        EXPECT_EQ(control.KnownConnection(), 0u);
        EXPECT_TRUE(EntryConnections().empty());
        EXPECT_EQ(DialsStarted(), dialsBefore + 1) << "redialled";
        const std::string records = ReadRecords();
        EXPECT_EQ(Count(records, "非法断开"_gbk), 0) << records;
        EXPECT_EQ(Count(records, "end_time=\"\""), 0) << records;
        EXPECT_EQ(m_sink.Text(IStatusSink::kStatusLine), "欢迎使用ADSL拨号客户端"_gbk);
        ExpectOfflineWindow();
        m_control.reset();
    }
}

TEST_F(UserActionTimingTest, ALoginRightAfterAHangUpIsFollowed)
{
    m_engine->SetHangUpDelay(300ms);
    ras::SetRasService(std::make_shared<LateDropNoticeRas>(m_engine, 100ms));
    LoginControl& control = Start();
    LogInAndWaitForTheLine();
    const ras::HRASCONN first = control.KnownConnection();

    control.Disconnect();
    std::this_thread::sleep_for(20ms); // the hang-up is under way
    Advance(100ms);
    ASSERT_EQ(control.Login("alice", "secret"), LoginOutcome::Started);
    Advance(300ms);
    FinishWorkers();
    ASSERT_TRUE(WaitUntil([&] { return m_notices.Connected() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() != 0; }));
    std::this_thread::sleep_for(50ms);

    EXPECT_NE(control.KnownConnection(), first);
    EXPECT_EQ(control.KnownConnection(), LiveConnection());
    EXPECT_EQ(m_notices.Disconnected(), 1);
    ExpectOnlineWindow();
    std::string records = ReadRecords();
    EXPECT_EQ(Count(records, "<ITEM"), 2);
    EXPECT_EQ(Count(records, "非法断开"_gbk), 0) << records;
    EXPECT_EQ(Count(records, "正常断开"_gbk), 1) << records;
    EXPECT_EQ(Count(records, "end_time=\"\""), 1) << records;

    // The new line's record closes normally at the next hang-up.
    control.Disconnect();
    FinishWorkers();
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() == 0; }));
    records = ReadRecords();
    EXPECT_EQ(Count(records, "正常断开"_gbk), 2) << records;
    EXPECT_EQ(Count(records, "非法断开"_gbk), 0) << records;
}

TEST_F(UserActionTimingTest, TheExitDuringADialEndsItAtOnceWithoutRecordOrLine)
{
    ASSERT_EQ(m_engine->SetDialDelay(kDial), ras::kSuccess);
    LoginControl& control = Start();
    ASSERT_EQ(control.Login("alice", "secret"), LoginOutcome::Started);
    ASSERT_TRUE(WaitUntil([&] { return Dialling(); }));
    Advance(kDial / 4);

    // The clock never reaches the end of the dial: the exit must not wait for it.
    const auto start = std::chrono::steady_clock::now();
    control.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(EntryConnections().empty());
    EXPECT_EQ(Count(ReadRecords(), "end_time=\"\""), 0) << ReadRecords();
    EXPECT_EQ(LogEntries(), 0);
    m_control.reset();
}

TEST_F(UserActionTimingTest, TheExitWhileConnectedClosesTheRecordAndHangsUp)
{
    LoginControl& control = Start();
    LogInAndWaitForTheLine();
    control.Shutdown();
    EXPECT_TRUE(EntryConnections().empty());
    const std::string records = ReadRecords();
    EXPECT_EQ(Count(records, "正常断开"_gbk), 1) << records;
    EXPECT_EQ(Count(records, "end_time=\"\""), 0) << records;
}

TEST_F(UserActionTimingTest, ALineStillDiallingAtTheStartIsAdoptedSilently)
{
    // Makes the entry as an earlier run left it; this line goes at once.
    ASSERT_EQ(m_engine->DropConnection(DialOutside()), ras::kSuccess);
    ASSERT_EQ(m_engine->SetDialDelay(kDial), ras::kSuccess);
    ras::HRASCONN outside = 0;
    std::thread dialler([&] {
        m_engine->Dial({LoginControl::kEntryName, "alice", "secret"}, outside);
    });
    ASSERT_TRUE(WaitUntil([&] { return Dialling(); }));
    LoginControl& control = Start();
    Advance(kDial);
    dialler.join();
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() == outside; }));
    std::this_thread::sleep_for(50ms);

    EXPECT_EQ(m_notices.Connected(), 0);
    EXPECT_EQ(m_sink.StatusLineCount("已经成功地建立了连接"_gbk), 0);
    ExpectOnlineWindow();
    EXPECT_FALSE(std::filesystem::exists(RecordFile()));

    // Followed: its end is seen.
    ASSERT_EQ(m_engine->DropConnection(outside), ras::kSuccess);
    ASSERT_TRUE(WaitUntil([&] { return m_notices.Disconnected() == 1; }));
}

} // namespace
} // namespace logintest
