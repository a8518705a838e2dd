#include "services/pppd/PppdEngine.h"

#include "services/pppd/PppdCommandLine.h"
#include "services/pppd/PppdLaunch.h"
#include "services/pppd/PppdLinkRecord.h"
#include "tests/services/pppd/PppdTestRoot.h"
#include "tests/support/BroadbandEntry.h"

#include <atomic>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>

namespace {

using namespace ras;
using pppd::PppdEngine;
using std::chrono::milliseconds;

const std::string kEntry = "\xBF\xED\xB4\xF8\xC1\xAC\xBD\xD3"; // 宽带连接 in CP936
const std::string kPassword = "pw-Zq81!x";

template <typename Condition>
bool Eventually(Condition condition, milliseconds limit = milliseconds(5000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

class PppdEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root.SetEnvironment();
        m_root.InstallHooks();
        StartEngine();
        ASSERT_EQ(m_engine->SetEntryProperties(kEntry, BroadbandEntry("eth0")), kSuccess);
    }

    // No pppd of a test outlives it: what is left is hung up and awaited.
    void TearDown() override
    {
        if (!m_engine)
            return;
        for (const LineConnectionInfo& c : m_engine->Snapshot().connections)
            m_engine->HangUp(c.handle);
        EXPECT_TRUE(Eventually([&] { return m_engine->Snapshot().connections.empty(); }));
        EXPECT_TRUE(Eventually([&] { return NoPppdLeft(); }));
        m_engine.reset();
    }

    void StartEngine()
    {
        m_engine = std::make_unique<PppdEngine>(m_root.EngineOptions());
        ASSERT_TRUE(m_engine->Start());
    }

    std::uint32_t Dial(HRASCONN& h, const std::string& user = "user",
                       const std::string& password = kPassword)
    {
        return m_engine->Dial({kEntry, user, password}, h);
    }

    std::vector<RasConn> Listed()
    {
        std::vector<RasConn> conns;
        std::size_t count = 0;
        EXPECT_EQ(m_engine->EnumConnections(16, conns, count), kSuccess);
        return conns;
    }

    // The state of `h`, or 0 when the handle is gone.
    std::uint32_t State(HRASCONN h)
    {
        RasConnStatus status;
        return m_engine->GetConnectStatus(h, status) == kSuccess ? status.state : 0;
    }

    // Dials on a thread of its own; the handle it gets is in `handle`.
    std::future<std::uint32_t> DialAside(std::atomic<HRASCONN>& handle)
    {
        return std::async(std::launch::async, [this, &handle] {
            HRASCONN h = 0;
            const std::uint32_t result = Dial(h);
            handle = h;
            return result;
        });
    }

    // The handle of the one dial in progress, once it is listed.
    HRASCONN AwaitListed()
    {
        HRASCONN h = 0;
        Eventually([&] {
            const auto conns = Listed();
            h = conns.size() == 1 ? conns[0].handle : 0;
            return h != 0;
        });
        return h;
    }

    pid_t PppdPid(HRASCONN h) const
    {
        return pppd::PidInPppdPidFile((m_root.Root() / "run").string(), h);
    }

    bool NoPppdLeft() const
    {
        for (int run = 1; m_root.HasRun(run); ++run)
            if (m_root.Recorded(run, "exit").empty() && m_killedRuns.count(run) == 0)
                return false;
        return true;
    }

    std::set<int> m_killedRuns; // ended by SIGKILL, so without an exit record

    PppdTestRoot m_root;
    std::unique_ptr<PppdEngine> m_engine;
};

// ---- the command line -------------------------------------------------

TEST_F(PppdEngineTest, CommandLineOfEachEntryAsPppdGetsIt)
{
    struct Case
    {
        std::uint32_t options;
        std::string user;
    };
    const Case cases[] = {
        {kRaseoRemoteDefaultGateway, "user"},
        {0, "two words"},
        {kRaseoRemoteDefaultGateway | kRaseoSwCompression, "# not a comment #"},
        {kRaseoSwCompression, "\xD5\xC5\xC8\xFD 123@isp"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        RasEntry entry = BroadbandEntry("eth0");
        entry.options = c.options;
        ASSERT_EQ(m_engine->SetEntryProperties(kEntry, entry), kSuccess);
        HRASCONN h = 0;
        ASSERT_EQ(Dial(h, c.user), kSuccess);
        ++run;
        std::vector<std::string> expected;
        ASSERT_EQ(pppd::BuildPppdArguments({h, c.user, kPassword, c.options, "eth0"}, expected),
                  kSuccess);
        expected.insert(expected.begin(), PppdTestRoot::FakePppd());
        EXPECT_EQ(PppdTestRoot::Words(m_root.Recorded(run, "argv")), expected);
        EXPECT_EQ(m_root.Recorded(run, "password"), kPassword);
        // Descriptor 3 carries the password; nothing else of ours leaks.
        EXPECT_EQ(m_root.Recorded(run, "fds"), "0\n1\n2\n3\n");
        EXPECT_EQ(m_root.Recorded(run, "environ").find(kPassword), std::string::npos);
        const pid_t pid = PppdPid(h);
        ASSERT_GT(pid, 0);
        const std::string proc = "/proc/" + std::to_string(pid);
        const std::string cmdline = PppdTestRoot::Read(proc + "/cmdline");
        EXPECT_NE(cmdline.find("linkname"), std::string::npos);
        EXPECT_EQ(cmdline.find(kPassword), std::string::npos);
        EXPECT_EQ(PppdTestRoot::Read(proc + "/environ").find(kPassword), std::string::npos);
        ASSERT_EQ(m_engine->HangUp(h), kSuccess);
        ASSERT_TRUE(Eventually([&] { return State(h) == 0; }));
    }
}

TEST_F(PppdEngineTest, PasswordsArriveExactlyAndUnsendableOnesStartNoPppd)
{
    std::string gbk255;
    while (gbk255.size() < 254)
        gbk255 += "\xC3\xDC"; // 密
    gbk255 += '9';
    const std::string passwords[] = {"x",
                                     "\xC3\xDC\xC2\xEB"
                                     "abc"
                                     "\xB0\xA1\xB0\xA2"
                                     "12345",
                                     gbk255};
    int run = 0;
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password.size());
        HRASCONN h = 0;
        ASSERT_EQ(Dial(h, "user", password), kSuccess);
        EXPECT_EQ(m_root.Recorded(++run, "password"), password);
        ASSERT_EQ(m_engine->HangUp(h), kSuccess);
        ASSERT_TRUE(Eventually([&] { return State(h) == 0; }));
    }
    ASSERT_EQ(passwords[1].size(), 16u);
    ASSERT_EQ(gbk255.size(), 255u);
    for (const std::string& bad : {gbk255 + "9", std::string("nul\0inside", 10)}) {
        HRASCONN h = 77;
        EXPECT_EQ(Dial(h, "user", bad), kErrorInvalidParameter);
        EXPECT_EQ(h, 0u);
    }
    HRASCONN h = 77;
    EXPECT_EQ(Dial(h, std::string("us\0er", 6)), kErrorInvalidParameter);
    EXPECT_FALSE(m_root.HasRun(run + 1));
    EXPECT_TRUE(Listed().empty());
}

TEST_F(PppdEngineTest, DialChecksComeBeforePppd)
{
    HRASCONN h = 0;
    EXPECT_EQ(m_engine->Dial({"missing", "user", kPassword}, h), kErrorCannotFindPhonebookEntry);
    ASSERT_EQ(m_engine->SetEntryProperties("elsewhere", BroadbandEntry("eth9")), kSuccess);
    EXPECT_EQ(m_engine->Dial({"elsewhere", "user", kPassword}, h), kErrorDeviceDoesNotExist);
    RasEntry wrongType = BroadbandEntry("eth0");
    wrongType.deviceType = "modem";
    ASSERT_EQ(m_engine->SetEntryProperties("modem", wrongType), kSuccess);
    EXPECT_EQ(m_engine->Dial({"modem", "user", kPassword}, h), kErrorDeviceDoesNotExist);
    EXPECT_EQ(h, 0u);
    EXPECT_FALSE(m_root.HasRun(1));

    HRASCONN live = 0;
    ASSERT_EQ(Dial(live), kSuccess);
    HRASCONN second = 99;
    EXPECT_EQ(Dial(second), kErrorPortNotAvailable);
    EXPECT_EQ(second, 0u);
    EXPECT_FALSE(m_root.HasRun(2));
    EXPECT_EQ(State(live), kRasConnStateConnected);
}

// ---- how a dial ends ----------------------------------------------------

TEST_F(PppdEngineTest, EveryExitOfADialGivesItsError)
{
    struct Case
    {
        std::string scenario;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"exit 0", kErrorNoAnswer},
        {"exit 1", kErrorRasmanCannotInitialize},
        {"exit 2", kErrorInvalidParameter},
        {"exit 3", kErrorRasmanCannotInitialize},
        {"exit 4", kErrorRasmanCannotInitialize},
        {"exit 5", kErrorUserDisconnection},
        {"exit 6", kErrorPortNotAvailable},
        {"exit 7", kErrorPortNotAvailable},
        {"exit 8", kErrorNoAnswer},
        {"no-ac", kErrorNoAnswer},
        {"exit 10", kErrorNoAnswer},
        {"exit 11", kErrorAuthenticationFailure},
        {"exit 15", kErrorNoAnswer},
        {"exit 16", kErrorNoAnswer},
        {"auth-fail", kErrorAuthenticationFailure},
        {"exit 17", kErrorNoAnswer},
        {"exit 19", kErrorAuthenticationFailure},
        {"exit 42", kErrorNoAnswer},
    };
    std::atomic<int> connected{0};
    ASSERT_EQ(
        m_engine->AddNotification(1, 1, kAnyConnection, kRasCnConnection, [&] { ++connected; }),
        kSuccess);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        m_root.SetScenario(c.scenario + "\n");
        HRASCONN h = 0;
        EXPECT_EQ(Dial(h), c.error);
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(Listed().empty());
        RasConnStatus status;
        ASSERT_EQ(m_engine->GetConnectStatus(h, status), kSuccess);
        EXPECT_EQ(status.state, kRasConnStateDisconnected);
        EXPECT_EQ(status.error, c.error);
        RasPppIp ip;
        EXPECT_EQ(m_engine->GetProjectionInfo(h, ip), kErrorProjectionNotComplete);
        EXPECT_EQ(m_engine->HangUp(h), kSuccess);
        EXPECT_EQ(State(h), 0u);
    }
    EXPECT_EQ(connected.load(), 0);
}

TEST_F(PppdEngineTest, ADialThatComesUpTakesItsAddressFromTheHook)
{
    m_root.SetScenario("wait 300\nup 10.1.2.3 10.1.2.1\n");
    std::atomic<int> connected{0};
    ASSERT_EQ(
        m_engine->AddNotification(1, 1, kAnyConnection, kRasCnConnection, [&] { ++connected; }),
        kSuccess);
    std::atomic<HRASCONN> handle{0};
    auto dial = DialAside(handle);
    const HRASCONN dialling = AwaitListed();
    ASSERT_NE(dialling, 0u);
    EXPECT_EQ(State(dialling), kRasConnStateConnectDevice);
    RasPppIp ip;
    EXPECT_EQ(m_engine->GetProjectionInfo(dialling, ip), kErrorProjectionNotComplete);
    EXPECT_EQ(connected.load(), 0);

    ASSERT_EQ(dial.get(), kSuccess);
    EXPECT_EQ(handle.load(), dialling);
    EXPECT_EQ(connected.load(), 1);
    EXPECT_EQ(State(dialling), kRasConnStateConnected);
    ASSERT_EQ(m_engine->GetProjectionInfo(dialling, ip), kSuccess);
    EXPECT_EQ(ip.ipAddress, "10.1.2.3");
    EXPECT_EQ(ip.serverIpAddress, "10.1.2.1");
    const auto conns = Listed();
    ASSERT_EQ(conns.size(), 1u);
    EXPECT_EQ(conns[0].entryName, kEntry);
    EXPECT_EQ(conns[0].deviceType, "pppoe");
    EXPECT_EQ(conns[0].deviceName, "eth0");
    const LineSnapshot s = m_engine->Snapshot();
    ASSERT_EQ(s.connections.size(), 1u);
    EXPECT_EQ(s.connections[0].ipAddress, "10.1.2.3");
    EXPECT_EQ(s.connections[0].userName, "user");
}

TEST_F(PppdEngineTest, HangUpReturnsAtOnceAndTheHandleGoesWhenPppdHasEnded)
{
    m_root.InstallHooks("0.3"); // pppd takes a while to end
    HRASCONN h = 0;
    ASSERT_EQ(Dial(h), kSuccess);
    std::atomic<int> told{0};
    auto ended = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_engine->AddNotification(1, 1, h, kRasCnDisconnection,
                                        [&, ended] {
                                            ++told;
                                            ended->Set();
                                        }),
              kSuccess);
    ASSERT_EQ(m_engine->HangUp(h), kSuccess);
    EXPECT_EQ(State(h), kRasConnStateDisconnected);
    EXPECT_EQ(m_engine->HangUp(h), kSuccess); // again while it ends: harmless
    ASSERT_TRUE(ended->WaitFor(std::chrono::seconds(5)));
    RasConnStatus status;
    EXPECT_EQ(m_engine->GetConnectStatus(h, status), kErrorInvalidHandle);
    EXPECT_EQ(m_engine->HangUp(h), kErrorInvalidHandle);
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(m_root.AwaitRecorded(1, "exit"), "5\n");
    EXPECT_EQ(m_root.Recorded(1, "signals"), "SIGTERM\n");
    EXPECT_EQ(told.load(), 1);
}

TEST_F(PppdEngineTest, APppdThatDoesNotEndIsKilled)
{
    auto options = m_root.EngineOptions();
    options.killAfter = milliseconds(300);
    m_engine = std::make_unique<PppdEngine>(options);
    ASSERT_TRUE(m_engine->Start());
    ASSERT_EQ(m_engine->SetEntryProperties(kEntry, BroadbandEntry("eth0")), kSuccess);
    m_root.InstallHooks("30"); // ip-down never returns in time
    m_killedRuns.insert(1);
    HRASCONN h = 0;
    ASSERT_EQ(Dial(h), kSuccess);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m_engine->HangUp(h), kSuccess);
    ASSERT_TRUE(Eventually([&] { return State(h) == 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
    EXPECT_EQ(m_root.Recorded(1, "signals"), "SIGTERM\n");
    EXPECT_EQ(m_root.Recorded(1, "exit"), "");
}

TEST_F(PppdEngineTest, HangUpDuringTheDialEndsItWith631)
{
    m_root.SetScenario("wait 5000\nup 10.0.0.2 10.0.0.1\n");
    std::atomic<HRASCONN> handle{0};
    auto dial = DialAside(handle);
    const HRASCONN h = AwaitListed();
    ASSERT_NE(h, 0u);
    m_root.AwaitRecorded(1, "argv"); // pppd has started, as it would be after a moment
    ASSERT_EQ(m_engine->HangUp(h), kSuccess);
    ASSERT_EQ(dial.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(dial.get(), kErrorUserDisconnection);
    EXPECT_EQ(handle.load(), h);
    EXPECT_TRUE(Eventually([&] { return State(h) == 0; }));
    EXPECT_EQ(m_root.AwaitRecorded(1, "exit"), "5\n");
}

TEST_F(PppdEngineTest, ABackstopEndsADialThatNeverEnds)
{
    auto options = m_root.EngineOptions();
    options.backstop = milliseconds(1500); // long enough for pppd to have started
    options.killAfter = milliseconds(300);
    m_engine = std::make_unique<PppdEngine>(options);
    ASSERT_TRUE(m_engine->Start());
    m_root.SetScenario("wait 20000\nup 10.0.0.2 10.0.0.1\n");
    HRASCONN h = 0;
    EXPECT_EQ(Dial(h), kErrorNoAnswer);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(m_root.AwaitRecorded(1, "exit"), "5\n");
    EXPECT_EQ(m_root.Recorded(1, "signals"), "SIGTERM\n");
}

// ---- after it was up ------------------------------------------------------

TEST_F(PppdEngineTest, ALineThatStopsAnsweringOrIsEndedByTheOperatorDrops)
{
    struct Case
    {
        std::string last;
        std::string exit;
    };
    int run = 0;
    for (const Case& c : {Case{"stall", "15\n"}, Case{"padt", "16\n"}}) {
        SCOPED_TRACE(c.last);
        m_root.SetScenario("up 10.0.0.2 10.0.0.1\nwait 200\n" + c.last + "\n");
        HRASCONN h = 0;
        ASSERT_EQ(Dial(h), kSuccess);
        ++run;
        auto dropped = std::make_shared<sys::AutoResetEvent>();
        ASSERT_EQ(m_engine->ConnectionNotification(h, kRasCnDisconnection, dropped), kSuccess);
        ASSERT_TRUE(dropped->WaitFor(std::chrono::seconds(5)));
        EXPECT_TRUE(Listed().empty());
        EXPECT_EQ(State(h), 0u);
        EXPECT_EQ(m_root.AwaitRecorded(run, "exit"), c.exit);
    }
}

TEST_F(PppdEngineTest, StatisticsRiseWhileTrafficPassesThenStandStill)
{
    m_root.SetEnvironment(200); // the stalled line drops after six seconds
    m_root.SetScenario("up 10.0.0.2 10.0.0.1\nwait 700\nstall\n");
    HRASCONN h = 0;
    ASSERT_EQ(Dial(h), kSuccess);
    RasStats first, second;
    ASSERT_EQ(m_engine->GetConnectionStatistics(h, first), kSuccess);
    std::this_thread::sleep_for(milliseconds(350));
    ASSERT_EQ(m_engine->GetConnectionStatistics(h, second), kSuccess);
    EXPECT_GT(second.bytesReceived, first.bytesReceived);
    EXPECT_GT(second.bytesSent, first.bytesSent);
    EXPECT_GE(second.connectDurationMs, first.connectDurationMs + 300);
    // Once the line stalls the counters stand, while the time goes on.
    RasStats before, after;
    bool stood = false;
    for (int i = 0; i < 16 && !stood; ++i) {
        ASSERT_EQ(m_engine->GetConnectionStatistics(h, before), kSuccess);
        std::this_thread::sleep_for(milliseconds(300));
        ASSERT_EQ(m_engine->GetConnectionStatistics(h, after), kSuccess);
        stood = after.bytesReceived == before.bytesReceived && after.bytesSent == before.bytesSent;
    }
    EXPECT_TRUE(stood);
    EXPECT_GT(after.bytesReceived, second.bytesReceived);
    EXPECT_GT(after.connectDurationMs, before.connectDurationMs);
    EXPECT_EQ(State(h), kRasConnStateConnected);
}

// ---- the hook socket ------------------------------------------------------

class PppdHookTest : public PppdEngineTest
{
protected:
    // Runs the hook program as pppd's ip-up would, as `uid` (-1: ours),
    // with PPPD_PID `pppdPid` (0: none).
    int SendUp(const std::string& ipparam, const std::string& local, uid_t uid = uid_t(-1),
               pid_t pppdPid = 0)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::unsetenv("PPPD_PID");
            ::unsetenv("LINKNAME");
            if (pppdPid != 0)
                ::setenv("PPPD_PID", std::to_string(pppdPid).c_str(), 1);
            if (uid != uid_t(-1) && (::setgid(uid) != 0 || ::setuid(uid) != 0))
                ::_exit(126);
            const std::string hook = PppdTestRoot::HookProgram();
            ::execl(hook.c_str(), hook.c_str(), "up", "ppp7", "eth0", "0", local.c_str(),
                    "10.0.0.1", ipparam.c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(PppdHookTest, ReportsOfOtherLinksOrOtherUsersAreIgnored)
{
    m_root.SetScenario("wait 8000\nexit 8\n");
    std::atomic<HRASCONN> handle{0};
    auto dial = DialAside(handle);
    const HRASCONN h = AwaitListed();
    ASSERT_NE(h, 0u);
    const std::string ours = pppd::LinkName(h);
    const std::string others[] = {pppd::LinkName(h + 1), "korvanel-0" + std::to_string(h),
                                  ours + "0", "korvanel-line"};
    for (const std::string& other : others) {
        EXPECT_EQ(SendUp(other, "10.6.6.6"), 0) << other;
        EXPECT_EQ(State(h), kRasConnStateConnectDevice) << other;
    }
    // Our link's name from another pppd.
    EXPECT_EQ(SendUp(ours, "10.6.6.6", uid_t(-1), ::getpid()), 0);
    EXPECT_EQ(State(h), kRasConnStateConnectDevice);
    if (::geteuid() == 0) {
        // Let anyone reach the socket: the sender's credentials still count.
        ASSERT_EQ(::chmod(m_root.HookSocket().c_str(), 0666), 0);
        SendUp(ours, "10.6.6.6", 65534);
        EXPECT_EQ(State(h), kRasConnStateConnectDevice);
    }
    ASSERT_EQ(SendUp(ours, "10.9.9.9"), 0);
    ASSERT_EQ(dial.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(dial.get(), kSuccess);
    RasPppIp ip;
    ASSERT_EQ(m_engine->GetProjectionInfo(h, ip), kSuccess);
    EXPECT_EQ(ip.ipAddress, "10.9.9.9");
    if (::geteuid() != 0)
        GTEST_SKIP() << "reports of another user need root to be sent";
}

TEST_F(PppdHookTest, TheHookSocketIsForRootAlone)
{
    struct stat st
    {
    };
    ASSERT_EQ(::stat(m_root.HookSocket().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// ---- a restarted service ------------------------------------------------

TEST_F(PppdEngineTest, ANewEngineTakesOverTheLiveLinksOfTheLastOne)
{
    m_root.SetScenario("up 10.4.4.4 10.4.4.1\n");
    HRASCONN h = 0;
    ASSERT_EQ(Dial(h), kSuccess);
    const pid_t pid = PppdPid(h);
    ASSERT_GT(pid, 0);
    m_engine.reset();
    EXPECT_EQ(::kill(pid, 0), 0) << "pppd must outlive the engine";

    // A record whose pppd is gone is forgotten.
    pppd::LinkRecord stale;
    stale.handle = h + 1;
    stale.entryName = "old";
    stale.pid = pid;
    stale.ifname = "ppp5";
    const std::string runDir = (m_root.Root() / "lined").string();
    ASSERT_TRUE(pppd::SaveLinkRecord(runDir, stale));

    StartEngine();
    EXPECT_FALSE(std::filesystem::exists(pppd::LinkRecordPath(runDir, stale.handle)));
    const auto conns = Listed();
    ASSERT_EQ(conns.size(), 1u);
    EXPECT_EQ(conns[0].handle, h);
    EXPECT_EQ(conns[0].entryName, kEntry);
    EXPECT_EQ(State(h), kRasConnStateConnected);
    RasPppIp ip;
    ASSERT_EQ(m_engine->GetProjectionInfo(h, ip), kSuccess);
    EXPECT_EQ(ip.ipAddress, "10.4.4.4");
    RasStats stats;
    EXPECT_TRUE(Eventually([&] {
        return m_engine->GetConnectionStatistics(h, stats) == kSuccess && stats.bytesReceived > 0;
    }));
    HRASCONN second = 9;
    EXPECT_EQ(Dial(second), kErrorPortNotAvailable);

    auto ended = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_engine->ConnectionNotification(h, kRasCnDisconnection, ended), kSuccess);
    ASSERT_EQ(m_engine->HangUp(h), kSuccess);
    ASSERT_TRUE(ended->WaitFor(std::chrono::seconds(5)));
    EXPECT_EQ(State(h), 0u);
    EXPECT_EQ(m_root.AwaitRecorded(1, "exit"), "5\n");
    EXPECT_FALSE(std::filesystem::exists(pppd::LinkRecordPath(runDir, h)));
    ::waitpid(pid, nullptr, 0); // the fake is this test's child, not the new engine's
}

TEST_F(PppdEngineTest, ADialLeftByAServiceThatDiedIsEndedByTheNextOne)
{
    m_engine.reset();
    // What a service killed in the middle of a dial leaves: its pppd, still
    // dialling, and the record of its link.
    m_root.SetScenario("wait 20000\nup 10.0.0.2 10.0.0.1\n");
    const HRASCONN h = 0x0012000000000005ULL;
    std::vector<std::string> args;
    ASSERT_EQ(pppd::BuildPppdArguments({h, "user", kPassword, 0, "eth0"}, args), kSuccess);
    pppd::PppdChild orphan;
    ASSERT_TRUE(pppd::StartPppd(PppdTestRoot::FakePppd(), args, kPassword, orphan));
    m_root.AwaitRecorded(1, "argv");
    pppd::LinkRecord record;
    record.handle = h;
    record.entryName = kEntry;
    record.pid = orphan.pid;
    const std::string runDir = (m_root.Root() / "lined").string();
    ASSERT_TRUE(pppd::SaveLinkRecord(runDir, record));
    // Another dialling record whose process is not that link's pppd.
    record.handle = h + 1;
    record.pid = ::getpid();
    ASSERT_TRUE(pppd::SaveLinkRecord(runDir, record));

    StartEngine();
    EXPECT_EQ(m_root.AwaitRecorded(1, "exit"), "5\n");
    EXPECT_EQ(m_root.Recorded(1, "signals"), "SIGTERM\n");
    EXPECT_TRUE(Listed().empty());
    EXPECT_FALSE(std::filesystem::exists(pppd::LinkRecordPath(runDir, h)));
    EXPECT_FALSE(std::filesystem::exists(pppd::LinkRecordPath(runDir, h + 1)));
    ::waitpid(orphan.pid, nullptr, 0);
}

TEST_F(PppdEngineTest, EveryLinkIsRecordedWhileItsPppdRuns)
{
    // Long enough that a loaded machine still looks before the line is up.
    m_root.SetScenario("wait 1500\nup 10.0.0.2 10.0.0.1\n");
    std::atomic<HRASCONN> handle{0};
    auto dial = DialAside(handle);
    const HRASCONN h = AwaitListed();
    ASSERT_NE(h, 0u);
    const std::string runDir = (m_root.Root() / "lined").string();
    pppd::LinkRecord record;
    ASSERT_TRUE(pppd::ParseLinkRecord(PppdTestRoot::Read(pppd::LinkRecordPath(runDir, h)), record));
    EXPECT_TRUE(record.ifname.empty());
    ASSERT_EQ(dial.get(), kSuccess);
    ASSERT_TRUE(pppd::ParseLinkRecord(PppdTestRoot::Read(pppd::LinkRecordPath(runDir, h)), record));
    EXPECT_EQ(record.ifname, "ppp0");
    EXPECT_EQ(record.local, "10.0.0.2");
    EXPECT_EQ(record.entryName, kEntry);
    EXPECT_EQ(record.userName, "user");
    ASSERT_EQ(m_engine->HangUp(h), kSuccess);
    ASSERT_TRUE(Eventually([&] { return State(h) == 0; }));
    EXPECT_FALSE(std::filesystem::exists(pppd::LinkRecordPath(runDir, h)));

    m_root.SetScenario("auth-fail\n"); // a failed dial leaves none either
    HRASCONN failed = 0;
    EXPECT_EQ(Dial(failed), kErrorAuthenticationFailure);
    EXPECT_FALSE(std::filesystem::exists(pppd::LinkRecordPath(runDir, failed)));
}

TEST_F(PppdEngineTest, StopEndsADialAndLeavesLiveLinksAlone)
{
    HRASCONN live = 0;
    ASSERT_EQ(Dial(live), kSuccess);
    ASSERT_EQ(m_engine->SetEntryProperties("second", BroadbandEntry("eth0")), kSuccess);
    m_root.SetScenario("wait 8000\nup 10.0.0.3 10.0.0.1\n", 2);
    auto dial = std::async(std::launch::async, [&] {
        HRASCONN h = 0;
        return m_engine->Dial({"second", "user", kPassword}, h);
    });
    ASSERT_TRUE(Eventually([&] { return Listed().size() == 2; }));
    m_root.AwaitRecorded(2, "argv");
    m_engine->Stop();
    EXPECT_EQ(dial.get(), kErrorRasmanCannotInitialize);
    EXPECT_EQ(m_root.AwaitRecorded(2, "exit"), "5\n");
    EXPECT_EQ(State(live), kRasConnStateConnected);
    HRASCONN h = 0;
    EXPECT_EQ(m_engine->Dial({"second", "user", kPassword}, h), kErrorRasmanCannotInitialize);
}

TEST_F(PppdEngineTest, ThePhoneBookSurvivesANewEngine)
{
    RasEntry entry = BroadbandEntry("eth0");
    entry.options = 0;
    ASSERT_EQ(m_engine->SetEntryProperties("other", entry), kSuccess);
    StartEngine();
    RasEntry got;
    ASSERT_EQ(m_engine->GetEntryProperties("other", got), kSuccess);
    EXPECT_EQ(got.options, 0u);
    EXPECT_EQ(got.deviceName, "eth0");
    EXPECT_EQ(m_engine->ValidateEntryName(kEntry), kErrorAlreadyExists);
}

TEST_F(PppdEngineTest, DevicesAreTheInterfacesPppoeCanRunOn)
{
    m_root.AddEthernet("eth1", 3);
    std::vector<RasDevInfo> devices;
    ASSERT_EQ(m_engine->EnumDevices(devices), kSuccess);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].deviceType, "pppoe");
    EXPECT_EQ(devices[0].deviceName, "eth0");
    EXPECT_EQ(devices[1].deviceName, "eth1");
    EXPECT_EQ(m_engine->Snapshot().devices.size(), 2u);
    EXPECT_EQ(m_engine->Simulation(), nullptr);
}

} // namespace
