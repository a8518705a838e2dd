#include "ChildProcess.h"
#include "PrivateServiceFolder.h"
#include "platform/ras/LineServiceClient.h"
#include "services/LineServer.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace ras;
using namespace ras::line;
using namespace std::chrono_literals;

const std::string kEntry = "pppoe_quimbel_default_entry";
const std::string kService = std::string(KORVANEL_DIST_DIR) + "/korvanel-lined";
const std::string kTool = std::string(KORVANEL_DIST_DIR) + "/korvanel-line";
const std::string kHelper = LINE_TEST_HELPER;

// The real service, tool and a helper program, all in their own processes
// and all in this test's private folder.
class LineServiceProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        ::setenv("KORVANEL_LINE_DIR", m_folder.Path().c_str(), 1); // for the children
        m_client = std::make_unique<LineServiceClient>(Options());
    }

    void TearDown() override
    {
        m_client.reset();
        m_folder.KillService();
        ::unsetenv("KORVANEL_LINE_DIR");
    }

    LineServiceClient::Options Options() const
    {
        LineServiceClient::Options o;
        o.folder = m_folder.Path();
        o.program = kService;
        return o;
    }

    void QuickLine()
    {
        ASSERT_EQ(m_client->SetDialDelay(0ms), kSuccess);
        ASSERT_EQ(m_client->SetHangUpDelay(0ms), kSuccess);
    }

    std::uint32_t AddEntry()
    {
        RasEntry e;
        e.deviceType = "pppoe";
        e.deviceName = "WAN Miniport (PPPOE)";
        return m_client->SetEntryProperties(kEntry, e);
    }

    int Tool(const std::vector<std::string>& args, const std::string& input, std::string& out)
    {
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunChild(argv, input, out);
    }

    std::vector<RasConn> Listed()
    {
        std::vector<RasConn> conns;
        std::size_t count = 0;
        EXPECT_EQ(m_client->EnumConnections(20, conns, count), kSuccess);
        return conns;
    }

    PrivateServiceFolder m_folder;
    std::unique_ptr<LineServiceClient> m_client;
};

TEST_F(LineServiceProcessTest, FirstCallStartsTheServiceWithTheDemoAccount)
{
    EXPECT_EQ(m_folder.ServicePid(), 0);
    std::vector<RasDevInfo> devices;
    ASSERT_EQ(m_client->EnumDevices(devices), kSuccess);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceType, "pppoe");
    EXPECT_GT(m_folder.ServicePid(), 0);
    LineSnapshot s;
    ASSERT_EQ(m_client->Snapshot(s), kSuccess);
    EXPECT_EQ(s.accounts, std::vector<std::string>{"demo"});
}

TEST_F(LineServiceProcessTest, TheServiceHoldsNothingOfItsStarter)
{
    const std::string marker = m_folder.Path() + "starter-lock";
    const int opened = ::open(marker.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(opened, 0);
    const int held = ::fcntl(opened, F_DUPFD, 100); // no close-on-exec, far from 0..3
    ::close(opened);
    ASSERT_GE(held, 100);
    std::vector<RasDevInfo> devices;
    ASSERT_EQ(m_client->EnumDevices(devices), kSuccess);
    ::close(held);
    const std::string fds = "/proc/" + std::to_string(m_folder.ServicePid()) + "/fd";
    std::size_t seen = 0;
    for (const auto& fd : std::filesystem::directory_iterator(fds)) {
        ++seen;
        std::error_code ignored;
        EXPECT_NE(std::filesystem::read_symlink(fd.path(), ignored).string(), marker);
    }
    EXPECT_GT(seen, 3u); // it was looked at: standard streams, lock, socket...
}

TEST_F(LineServiceProcessTest, AConnectionOutlivesTheProcessThatDialled)
{
    QuickLine();
    std::string out;
    ASSERT_EQ(RunChild({kHelper, "dial", kEntry, "demo", "demo123"}, "", out), 0) << out;
    unsigned result = 1;
    unsigned long long handle = 0;
    std::istringstream(out) >> result >> handle;
    ASSERT_EQ(result, kSuccess);

    // The dialler has exited; this second process sees the line and ends it.
    const auto conns = Listed();
    ASSERT_EQ(conns.size(), 1u);
    EXPECT_EQ(conns[0].handle, handle);
    EXPECT_EQ(conns[0].entryName, kEntry);
    ASSERT_EQ(m_client->SetHangUpDelay(50ms), kSuccess);
    ASSERT_EQ(m_client->HangUp(handle), kSuccess);
    RasConnStatus status;
    int polls = 0;
    while (m_client->GetConnectStatus(handle, status) != kErrorInvalidHandle && polls < 5000) {
        ++polls;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_LT(polls, 5000);
    EXPECT_TRUE(Listed().empty());
}

TEST_F(LineServiceProcessTest, AnOutsideDialThroughTheToolIsNotified)
{
    QuickLine();
    ASSERT_EQ(AddEntry(), kSuccess);
    auto connected = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_client->ConnectionNotification(kAnyConnection, kRasCnConnection, connected),
              kSuccess);

    std::string out;
    ASSERT_EQ(Tool({"dial", kEntry, "demo"}, "demo123\n", out), 0) << out;
    EXPECT_NE(out.find("connected"), std::string::npos);
    EXPECT_TRUE(connected->WaitFor(5s));

    const auto conns = Listed();
    ASSERT_EQ(conns.size(), 1u);
    auto ended = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_client->ConnectionNotification(conns[0].handle, kRasCnDisconnection, ended),
              kSuccess);
    ASSERT_EQ(Tool({"connections"}, "", out), 0);
    EXPECT_NE(out.find(kEntry), std::string::npos);
    EXPECT_NE(out.find("10.64.0.2"), std::string::npos);
    ASSERT_EQ(Tool({"drop", kEntry}, "", out), 0) << out;
    EXPECT_TRUE(ended->WaitFor(5s));

    // A wrong password from outside fails and leaves nothing behind.
    EXPECT_EQ(Tool({"dial", kEntry, "demo"}, "nope\n", out), 1);
    LineSnapshot s;
    ASSERT_EQ(m_client->Snapshot(s), kSuccess);
    EXPECT_TRUE(s.connections.empty());
}

TEST_F(LineServiceProcessTest, KillingTheServiceDuringADialFailsTheCallAndTheNextCallRestartsIt)
{
    ASSERT_EQ(AddEntry(), kSuccess);
    ASSERT_EQ(m_client->SetDialDelay(60s), kSuccess);
    const pid_t first = m_folder.ServicePid();
    ASSERT_GT(first, 0);

    std::uint32_t result = 0;
    std::thread dial([&] {
        HRASCONN h = 0;
        result = m_client->Dial({kEntry, "demo", "demo123"}, h);
    });
    std::vector<RasConn> conns;
    while (conns.empty()) {
        conns = Listed();
        std::this_thread::sleep_for(1ms);
    }
    auto ended = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_client->ConnectionNotification(conns[0].handle, kRasCnDisconnection, ended),
              kSuccess);

    const auto killedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    dial.join();
    EXPECT_EQ(result, kErrorRasmanCannotInitialize);
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, 5s); // never hangs
    EXPECT_TRUE(ended->WaitFor(5s));                            // the line died with the service
    ASSERT_TRUE(PrivateServiceFolder::WaitGone(first));

    // The next call brings a new service with the phone book of the old.
    EXPECT_TRUE(Listed().empty());
    const pid_t second = m_folder.ServicePid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    RasEntry kept;
    EXPECT_EQ(m_client->GetEntryProperties(kEntry, kept), kSuccess);
    EXPECT_EQ(kept.deviceName, "WAN Miniport (PPPOE)");
    LineSnapshot s;
    ASSERT_EQ(m_client->Snapshot(s), kSuccess);
    EXPECT_EQ(s.dialDelayMs, 60000u); // settings kept too
}

TEST_F(LineServiceProcessTest, ConnectionNoticeWaitsAcrossARestart)
{
    QuickLine();
    auto connected = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_client->ConnectionNotification(kAnyConnection, kRasCnConnection, connected),
              kSuccess);
    const pid_t first = m_folder.ServicePid();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(PrivateServiceFolder::WaitGone(first));
    EXPECT_FALSE(connected->IsSet());

    // Someone else starts the service again and dials: the waiting
    // registration was carried over.
    std::string out;
    ASSERT_EQ(RunChild({kHelper, "dial", kEntry, "demo", "demo123"}, "", out), 0)
        << out << m_folder.Log();
    EXPECT_TRUE(connected->WaitFor(5s));
}

TEST_F(LineServiceProcessTest, RacingStartersEndWithOneService)
{
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i)
        children.push_back(StartChild({kHelper, "enum"}));
    for (pid_t child : children)
        EXPECT_EQ(WaitChild(child), 0);
    const std::string log = m_folder.Log();
    std::size_t starts = 0;
    for (std::size_t pos = log.find("started"); pos != std::string::npos;
         pos = log.find("started", pos + 1))
        ++starts;
    EXPECT_EQ(starts, 1u) << log;
}

TEST_F(LineServiceProcessTest, ToolHelpExplainsEveryCommand)
{
    std::string out;
    ASSERT_EQ(Tool({"--help"}, "", out), 0);
    for (const char* command :
         {"status", "devices", "connections", "dial", "hangup", "drop", "accounts", "add-account",
          "remove-account", "set-devices", "set-dial-delay", "set-hangup-delay", "set-rate",
          "fail-next", "stall", "set-echo", "start", "stop"})
        EXPECT_NE(out.find(std::string("  ") + command + ' '), std::string::npos) << command;
    ASSERT_EQ(Tool({"help", "fail-next"}, "", out), 0);
    EXPECT_NE(out.find("--with-handle"), std::string::npos);
    EXPECT_EQ(Tool({"no-such-command"}, "", out), 2);
    EXPECT_EQ(Tool({"dial", kEntry}, "", out), 2);
    EXPECT_EQ(m_folder.ServicePid(), 0); // help and mistakes start nothing
}

TEST_F(LineServiceProcessTest, ToolStallsALineThatThenDrops)
{
    QuickLine();
    ASSERT_EQ(AddEntry(), kSuccess);
    std::string out;
    // Wrong usage never reaches the service; its refusals exit with 1.
    const struct
    {
        std::vector<std::string> args;
        int code;
    } mistakes[] = {
        {{"stall"}, 2},
        {{"stall", kEntry, "now"}, 2},
        {{"set-echo", "10"}, 2},
        {{"set-echo", "ten", "3"}, 2},
        {{"set-echo", "10", "-3"}, 2},
        {{"set-echo", "99999999999", "3"}, 2},
        {{"set-echo", "10", "99999999999"}, 2},
        {{"set-echo", "0", "3"}, 1},
        {{"set-echo", "10", "0"}, 1},
        {{"stall", "no such entry"}, 1},
        {{"stall", kEntry}, 1}, // no line of it
    };
    for (const auto& m : mistakes)
        EXPECT_EQ(Tool(m.args, "", out), m.code) << m.args.back();

    ASSERT_EQ(Tool({"set-echo", "600000", "1"}, "", out), 0);
    ASSERT_EQ(Tool({"status"}, "", out), 0);
    EXPECT_NE(out.find("echo: every 600000 ms, a stalled line drops after 1 unanswered"),
              std::string::npos)
        << out;
    ASSERT_EQ(Tool({"dial", kEntry, "demo"}, "demo123\n", out), 0) << out;
    ASSERT_EQ(Tool({"stall", kEntry}, "", out), 0);
    ASSERT_EQ(Tool({"connections"}, "", out), 0);
    EXPECT_NE(out.find("connected (stalled)  entry=" + kEntry), std::string::npos) << out;
    ASSERT_EQ(Tool({"drop", kEntry}, "", out), 0);

    // With a short echo the stalled line goes by itself.
    ASSERT_EQ(Tool({"set-echo", "20", "2"}, "", out), 0);
    ASSERT_EQ(Tool({"dial", kEntry, "demo"}, "demo123\n", out), 0) << out;
    const auto conns = Listed();
    ASSERT_EQ(conns.size(), 1u);
    auto ended = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_client->ConnectionNotification(conns[0].handle, kRasCnDisconnection, ended),
              kSuccess);
    ASSERT_EQ(Tool({"stall", kEntry}, "", out), 0);
    EXPECT_TRUE(ended->WaitFor(5s));
    EXPECT_TRUE(Listed().empty());
}

TEST_F(LineServiceProcessTest, ToolConfiguresTheLine)
{
    std::string out;
    ASSERT_EQ(Tool({"set-devices", "PPPoE:Other", "modem:M"}, "", out), 0);
    ASSERT_EQ(Tool({"devices"}, "", out), 0);
    EXPECT_EQ(out, "PPPoE  Other\nmodem  M\n");
    ASSERT_EQ(Tool({"set-devices"}, "", out), 0);
    ASSERT_EQ(Tool({"devices"}, "", out), 0);
    EXPECT_EQ(out, "no devices\n");
    ASSERT_EQ(Tool({"add-account", "bob"}, "hunter22\n", out), 0);
    ASSERT_EQ(Tool({"fail-next", "2", "678", "--with-handle"}, "", out), 0);
    ASSERT_EQ(Tool({"set-dial-delay", "15"}, "", out), 0);
    ASSERT_EQ(Tool({"status"}, "", out), 0);
    EXPECT_NE(out.find("dial delay: 15 ms"), std::string::npos) << out;
    EXPECT_NE(out.find("next 2 dials fail with 678 (with handle)"), std::string::npos) << out;
    EXPECT_NE(out.find("accounts: bob demo"), std::string::npos) << out;
    EXPECT_EQ(out.find("hunter22"), std::string::npos);
    EXPECT_EQ(Tool({"remove-account", "nobody"}, "", out), 1);
    EXPECT_EQ(Tool({"set-dial-delay", "soon"}, "", out), 2);

    const pid_t pid = m_folder.ServicePid();
    ASSERT_EQ(Tool({"stop"}, "", out), 0);
    EXPECT_TRUE(PrivateServiceFolder::WaitGone(pid));
    ASSERT_EQ(Tool({"stop"}, "", out), 0);
    EXPECT_NE(out.find("not running"), std::string::npos);
}

TEST_F(LineServiceProcessTest, IdleAndDrippingClientsLockNobodyOut)
{
    QuickLine();
    const std::string socket = SocketPath(m_folder.Path());
    std::vector<sys::UniqueFd> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(ConnectUnix(socket));
        ASSERT_TRUE(idle.back().Valid()) << i;
    }
    // Each dripper has begun a request of 200 bytes and sends one more
    // byte every 1.5 s.
    std::vector<sys::UniqueFd> drippers;
    for (int i = 0; i < 260; ++i) {
        drippers.push_back(ConnectUnix(socket));
        ASSERT_TRUE(drippers.back().Valid()) << i;
        ASSERT_TRUE(WriteAll(drippers.back().Get(), std::string("\xC8", 1)));
    }
    const auto begun = std::chrono::steady_clock::now();
    std::atomic<bool> stop{false};
    std::thread drip([&] {
        while (!stop) {
            for (int n = 0; n < 150 && !stop; ++n)
                std::this_thread::sleep_for(10ms);
            for (const auto& fd : drippers)
                ::send(fd.Get(), "", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    });
    std::this_thread::sleep_for(1600ms); // a drip has gone by

    std::string out;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Tool({"status"}, "", out), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    EXPECT_NE(out.find("dial delay: 0 ms"), std::string::npos) << out;

    // However slowly they drip, their requests end at the frame deadline.
    std::size_t dropped = 0;
    const auto giveUp = begun + std::chrono::milliseconds(lined::LineServer::kFrameTimeoutMs) + 3s;
    while (dropped < drippers.size() && std::chrono::steady_clock::now() < giveUp) {
        dropped = 0;
        for (const auto& fd : drippers) {
            pollfd p{fd.Get(), POLLIN, 0};
            char byte = 0;
            if (::poll(&p, 1, 0) > 0 && ::recv(fd.Get(), &byte, 1, MSG_PEEK) == 0)
                ++dropped;
        }
        std::this_thread::sleep_for(50ms);
    }
    stop = true;
    drip.join();
    EXPECT_EQ(dropped, drippers.size());
    EXPECT_GE(std::chrono::steady_clock::now() - begun,
              std::chrono::milliseconds(lined::LineServer::kFrameTimeoutMs));
    EXPECT_EQ(Tool({"status"}, "", out), 0);
}

} // namespace
