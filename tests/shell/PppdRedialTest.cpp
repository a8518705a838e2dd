// A line that stops answering on the pppd backend, end to end: the
// connection machinery dials through the pppd engine, whose pppd (the fake)
// comes up through the real hook program, then stops passing traffic and
// ends as pppd does when its echoes go unanswered; the machinery's watchers
// and redial take over and the second pppd brings the line back.
#include "tests/services/pppd/PppdTestRoot.h"
#include "tests/shell/LoginControlFixture.h"

namespace logintest {
namespace {

class PppdRedialTest : public LoginControlTest
{
protected:
    PppdRedialTest()
    {
        m_root.SetEnvironment(10); // echoes: 10 s x 3 failures = 300 ms
        m_root.InstallHooks();
        EXPECT_TRUE(m_pppd->Start());
        ras::SetRasService(m_pppd);
    }

    // No pppd outlives the test.
    ~PppdRedialTest() override
    {
        m_control.reset();
        for (const ras::LineConnectionInfo& c : m_pppd->Snapshot().connections)
            m_pppd->HangUp(c.handle);
        EXPECT_TRUE(WaitUntil([&] { return m_pppd->Snapshot().connections.empty(); }));
        for (int run = 1; m_root.HasRun(run); ++run)
            EXPECT_FALSE(m_root.AwaitRecorded(run, "exit").empty()) << "pppd run " << run;
    }

    // The first pppd comes up, then ends by `ending` with pppd's status
    // `exit`; every later one stays up. With Reconnect on, the machinery
    // takes the end as a drop and dials again.
    void ExpectRedialAfter(const std::string& ending, const std::string& exit)
    {
        m_root.SetScenario("up 10.0.0.2 10.0.0.1\nwait 100\n" + ending + "\n", 1);
        m_root.SetScenario("up 10.0.0.3 10.0.0.1\n");
        m_config->SetReconnect(true);
        m_config->SetRedial("5", 3);
        LoginControl& control = Start();
        LogInAndWaitForTheLine();
        const ras::HRASCONN first = control.KnownConnection();

        ASSERT_TRUE(WaitUntil([&] { return m_notices.Disconnected() == 1; }));
        EXPECT_EQ(m_root.AwaitRecorded(1, "exit"), exit);
        ASSERT_TRUE(WaitUntil([&] { return m_notices.Connected() == 2; }));
        ASSERT_TRUE(WaitUntil(
            [&] { return control.KnownConnection() != 0 && control.KnownConnection() != first; }));
        ras::RasPppIp ip;
        ASSERT_EQ(m_pppd->GetProjectionInfo(control.KnownConnection(), ip), ras::kSuccess);
        EXPECT_EQ(ip.ipAddress, "10.0.0.3");
        EXPECT_EQ(DialsStarted(), 2);
        EXPECT_EQ(Count(ReadRecords(), "非法断开"_gbk), 1); // a drop, not a hang-up
        ExpectOnlineWindow();
    }

    PppdTestRoot m_root;
    std::shared_ptr<pppd::PppdEngine> m_pppd =
        std::make_shared<pppd::PppdEngine>(m_root.EngineOptions());
};

TEST_F(PppdRedialTest, ALineWhoseEchoesGoUnansweredDropsAndIsRedialled)
{
    ExpectRedialAfter("stall", "15\n");
}

TEST_F(PppdRedialTest, ALineTheOperatorEndsDropsAndIsRedialled)
{
    ExpectRedialAfter("padt", "16\n");
}

} // namespace
} // namespace logintest
