// A line that stops answering, end to end: the connection machinery dials
// through the real line service in its own process, the line tool stalls
// the line, the service drops it once its echoes have gone unanswered, and
// the machinery's watchers and redial take over.
#include "platform/ras/LineServiceClient.h"
#include "tests/services/ChildProcess.h"
#include "tests/services/PrivateServiceFolder.h"
#include "tests/shell/LoginControlFixture.h"

#include <chrono>
#include <cstdlib>

namespace logintest {
namespace {

const std::string kTool = std::string(KORVANEL_DIST_DIR) + "/korvanel-line";
constexpr auto kEchoTime = 2 * 300ms; // interval x failures as set below

class DeadLineRedialTest : public LoginControlTest
{
protected:
    DeadLineRedialTest()
    {
        ::setenv("KORVANEL_LINE_DIR", m_service.Path().c_str(), 1); // for the tool
        ras::LineServiceClient::Options options;
        options.folder = m_service.Path();
        options.program = std::string(KORVANEL_DIST_DIR) + "/korvanel-lined";
        m_line = std::make_shared<ras::LineServiceClient>(options);
        EXPECT_EQ(m_line->AddAccount("alice", "secret"), ras::kSuccess);
        EXPECT_EQ(m_line->SetDialDelay(0ms), ras::kSuccess);
        EXPECT_EQ(m_line->SetHangUpDelay(0ms), ras::kSuccess);
        ras::SetRasService(m_line);
    }

    ~DeadLineRedialTest() override
    {
        // The machinery ends before the service it watches.
        m_control.reset();
        ras::SetRasService(nullptr);
        m_line.reset();
        m_service.KillService();
        ::unsetenv("KORVANEL_LINE_DIR");
    }

    int Tool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        return RunChild(argv, "", out);
    }

    // The listed, connected line of the dial entry in the service, or 0.
    ras::HRASCONN ServiceLine(bool& stalled)
    {
        ras::LineSnapshot s;
        EXPECT_EQ(m_line->Snapshot(s), ras::kSuccess);
        for (const ras::LineConnectionInfo& c : s.connections) {
            if (c.listed && c.entryName == LoginControl::kEntryName &&
                c.state == ras::kRasConnStateConnected) {
                stalled = c.stalled;
                return c.handle;
            }
        }
        return 0;
    }

    // Logs in, stalls the line with the tool and waits for the drop; the
    // time from the stall to the machinery's notice of it.
    std::chrono::steady_clock::duration StallAndWaitForTheDrop(ras::HRASCONN& first)
    {
        EXPECT_EQ(Tool({"set-echo", "300", "2"}), 0);
        LogInAndWaitForTheLine();
        first = m_control->KnownConnection();
        const auto stalledAt = std::chrono::steady_clock::now();
        EXPECT_EQ(Tool({"stall", LoginControl::kEntryName}), 0);
        bool stalled = false;
        EXPECT_EQ(ServiceLine(stalled), first); // still there, passing nothing
        EXPECT_TRUE(stalled);
        EXPECT_TRUE(WaitUntil([&] { return m_notices.Disconnected() == 1; }));
        return std::chrono::steady_clock::now() - stalledAt;
    }

    PrivateServiceFolder m_service;
    std::shared_ptr<ras::LineServiceClient> m_line;
};

TEST_F(DeadLineRedialTest, AStalledLineDropsAfterItsEchoTimeAndIsRedialledWithReconnect)
{
    m_config->SetReconnect(true);
    m_config->SetRedial("5", 3);
    LoginControl& control = Start();
    ras::HRASCONN first = 0;
    const auto tookToDrop = StallAndWaitForTheDrop(first);
    EXPECT_GE(tookToDrop, kEchoTime);

    // The redial brings a new line up, followed like the first.
    ASSERT_TRUE(WaitUntil([&] { return m_notices.Connected() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() != 0; }));
    EXPECT_NE(control.KnownConnection(), first);
    bool stalled = true;
    EXPECT_EQ(ServiceLine(stalled), control.KnownConnection());
    EXPECT_FALSE(stalled);
    EXPECT_EQ(DialsStarted(), 2);
    const std::string records = ReadRecords();
    EXPECT_EQ(Count(records, "<ITEM"), 2);
    EXPECT_EQ(Count(records, "非法断开"_gbk), 1); // the dead line was a drop, not a hang-up
    ExpectOnlineWindow();
}

TEST_F(DeadLineRedialTest, WithoutReconnectTheDeadLineIsMarkedAndNotRedialled)
{
    LoginControl& control = Start();
    ras::HRASCONN first = 0;
    StallAndWaitForTheDrop(first);
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() == 0; }));
    control.WaitForWorkers();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(DialsStarted(), 1);
    EXPECT_EQ(Count(ReadRecords(), "非法断开"_gbk), 1);
    bool stalled = false;
    EXPECT_EQ(ServiceLine(stalled), 0u);
    ExpectOfflineWindow();
}

} // namespace
} // namespace logintest
