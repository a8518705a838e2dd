#include "services/LineServer.h"

#include "PrivateServiceFolder.h"
#include "platform/ras/LineProtocol.h"
#include "platform/ras/LineServiceClient.h"
#include "platform/ras/LineSocket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace ras;
using namespace ras::line;
using namespace std::chrono_literals;

const std::string kEntry = "pppoe_quimbel_default_entry";

// The server runs in this process, with the limits a test sets; the clients
// never start a service.
class LineServerLimitsTest : public ::testing::Test
{
protected:
    void Start(lined::LineServer::Limits limits)
    {
        ASSERT_FALSE(m_folder.Path().empty());
        m_server = std::make_unique<lined::LineServer>(m_folder.Path(), limits);
        ASSERT_EQ(m_server->Start(), lined::LineServer::StartResult::Started);
        m_thread = std::thread([this] { m_server->Run(); });
        ASSERT_EQ(m_client.SetDialDelay(0ms), kSuccess);
        ASSERT_EQ(m_client.SetHangUpDelay(0ms), kSuccess);
        ASSERT_EQ(m_client.SetEntryProperties(kEntry, Broadband()), kSuccess);
    }

    static RasEntry Broadband()
    {
        RasEntry e;
        e.deviceType = "pppoe";
        e.deviceName = "WAN Miniport (PPPOE)";
        e.entryType = kRasetBroadband;
        return e;
    }

    void TearDown() override
    {
        if (!m_server)
            return;
        m_server->Stop();
        m_thread.join();
    }

    LineServiceClient::Options Options() const
    {
        LineServiceClient::Options o;
        o.folder = m_folder.Path();
        o.program = "/nonexistent/korvanel-lined";
        o.autoStart = false;
        return o;
    }

    sys::UniqueFd Raw() const { return ConnectUnix(SocketPath(m_folder.Path())); }

    static bool StillOpen(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

    // Sends raw bytes and reads one answer (or learns that the service hung up).
    static ReadStatus Exchange(int fd, const std::string& bytes, Response& answer)
    {
        if (!WriteAll(fd, bytes))
            return ReadStatus::Failed;
        std::string payload;
        const ReadStatus status = ReadFrame(fd, kMaxResponseBytes, payload, 5000);
        if (status == ReadStatus::Ok && !DecodeResponse(payload, answer))
            return ReadStatus::Failed;
        return status;
    }

    std::size_t Connections()
    {
        std::vector<RasConn> conns;
        std::size_t count = 0;
        EXPECT_EQ(m_client.EnumConnections(100, conns, count), kSuccess);
        return count;
    }

    PrivateServiceFolder m_folder;
    std::unique_ptr<lined::LineServer> m_server;
    std::thread m_thread;
    LineServiceClient m_client{Options()};
};

// The usual limits, but a begun request must arrive whole in 300 ms.
class LineServerTest : public LineServerLimitsTest
{
protected:
    void SetUp() override
    {
        lined::LineServer::Limits limits;
        limits.frameTimeoutMs = 300;
        Start(limits);
    }
};

TEST_F(LineServerTest, ServesTheRemoteAccessOperationsWithTheDemoAccount)
{
    HRASCONN h = 0;
    ASSERT_EQ(
        m_client.Dial({kEntry, lined::LineServer::kDemoUser, lined::LineServer::kDemoPassword}, h),
        kSuccess);
    std::vector<RasConn> conns;
    std::size_t count = 0;
    ASSERT_EQ(m_client.EnumConnections(1, conns, count), kSuccess);
    ASSERT_EQ(conns.size(), 1u);
    EXPECT_EQ(conns[0].handle, h);
    EXPECT_EQ(conns[0].entryName, kEntry);
    RasPppIp ip;
    ASSERT_EQ(m_client.GetProjectionInfo(h, ip), kSuccess);
    EXPECT_EQ(ip.ipAddress, "10.64.0.2");
    RasConnStatus status;
    ASSERT_EQ(m_client.GetConnectStatus(h, status), kSuccess);
    EXPECT_EQ(status.state, kRasConnStateConnected);
    RasEntry e;
    ASSERT_EQ(m_client.GetEntryProperties(kEntry, e), kSuccess);
    EXPECT_EQ(e.entryType, kRasetBroadband);
    EXPECT_EQ(m_client.ValidateEntryName(kEntry), kErrorAlreadyExists);
    HRASCONN second = 0;
    EXPECT_EQ(m_client.Dial({kEntry, "demo", "demo123"}, second), kErrorPortNotAvailable);
    EXPECT_EQ(second, 0u);
    ASSERT_EQ(m_client.HangUp(h), kSuccess);
    EXPECT_EQ(m_client.GetConnectStatus(h, status), kErrorInvalidHandle);
}

TEST_F(LineServerTest, ASecondServiceOfTheFolderFindsTheFirstRunning)
{
    lined::LineServer second(m_folder.Path());
    EXPECT_EQ(second.Start(), lined::LineServer::StartResult::AlreadyRunning);
    EXPECT_EQ(Connections(), 0u); // the first one still serves
}

struct BadInput
{
    const char* what;
    std::string bytes;
    bool answered;        // an error answer, and the client may go on
    std::uint32_t result; // the answer's result when answered
};

class LineServerBadInput : public LineServerTest, public ::testing::WithParamInterface<BadInput>
{
};

TEST_P(LineServerBadInput, AnswersOrDropsThatClientAndServesEveryoneElse)
{
    const BadInput& c = GetParam();
    HRASCONN live = 0;
    ASSERT_EQ(m_client.Dial({kEntry, "demo", "demo123"}, live), kSuccess);

    sys::UniqueFd fd = Raw();
    ASSERT_TRUE(fd.Valid());
    Response answer;
    const ReadStatus status = Exchange(fd.Get(), c.bytes, answer);
    if (c.answered) {
        ASSERT_EQ(status, ReadStatus::Ok);
        EXPECT_EQ(answer.result, c.result);
        // The same connection still works.
        Request ok;
        ok.op = Op::EnumDevices;
        ok.id = 5;
        ASSERT_EQ(Exchange(fd.Get(), Frame(EncodeRequest(ok)), answer), ReadStatus::Ok);
        EXPECT_EQ(answer.id, 5u);
        EXPECT_EQ(answer.devices.size(), 1u);
    } else {
        EXPECT_NE(status, ReadStatus::Ok);
    }
    // Nothing lost for anyone else.
    RasConnStatus s;
    ASSERT_EQ(m_client.GetConnectStatus(live, s), kSuccess);
    EXPECT_EQ(s.state, kRasConnStateConnected);
    EXPECT_EQ(Connections(), 1u);
}

std::string Header(std::uint32_t size)
{
    return std::string{static_cast<char>(size & 255), static_cast<char>((size >> 8) & 255),
                       static_cast<char>((size >> 16) & 255), static_cast<char>(size >> 24)};
}

std::string CutDial()
{
    Request r;
    r.op = Op::Dial;
    r.name = kEntry;
    r.user = "demo";
    r.password = "demo123";
    std::string payload = EncodeRequest(r);
    payload.resize(payload.size() - 3);
    return Frame(payload);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineServerBadInput,
    ::testing::Values(BadInput{"UnknownRequest", Frame(std::string("\x63\1\0\0\0", 5)), true,
                               kErrorInvalidFunction},
                      BadInput{"TruncatedRequest", CutDial(), true, kErrorInvalidParameter},
                      BadInput{"TrailingBytes", Frame(std::string("\x06\1\0\0\0zz", 7)), true,
                               kErrorInvalidParameter},
                      BadInput{"ResponseSentToTheService", Frame(std::string("\x86\1\0\0\0", 5)),
                               true, kErrorInvalidParameter},
                      BadInput{"HugeMessage", Header(0x7FFFFFFF) + "x", false, 0},
                      BadInput{"JustOverTheLimit", Header(kMaxRequestBytes + 1), false, 0},
                      BadInput{"EmptyFrame", Header(0), false, 0},
                      BadInput{"FrameThatNeverCompletes", Header(100) + "abc", false, 0}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(LineServerTest, ClientsBeyondTheLimitAreTurnedAwayUntilOthersLeave)
{
    std::vector<sys::UniqueFd> crowd;
    for (int i = 0; i < lined::LineServer::kMaxClients + 8; ++i)
        crowd.push_back(Raw());
    // The service closes the ones it cannot take; they read the end.
    std::vector<pollfd> polls;
    for (const auto& fd : crowd)
        polls.push_back({fd.Get(), POLLIN, 0});
    std::size_t refused = 0;
    for (int round = 0; round < 100 && refused == 0; ++round) {
        if (::poll(polls.data(), polls.size(), 20) <= 0)
            continue;
        for (const auto& p : polls) {
            char byte = 0;
            if ((p.revents & (POLLIN | POLLHUP)) != 0 && ::recv(p.fd, &byte, 1, 0) == 0)
                ++refused;
        }
    }
    EXPECT_GT(refused, 0u);
    crowd.clear();
    // Served again once the crowd has gone.
    std::vector<RasDevInfo> devices;
    std::uint32_t result = kErrorRasmanCannotInitialize;
    for (int i = 0; i < 200 && result != kSuccess; ++i) {
        result = m_client.EnumDevices(devices);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(result, kSuccess);
}

TEST_F(LineServerTest, AClientLeavingMidDialStillGetsTheLineMade)
{
    ASSERT_EQ(m_client.SetDialDelay(100ms), kSuccess);
    {
        sys::UniqueFd fd = Raw();
        Request r;
        r.op = Op::Dial;
        r.name = kEntry;
        r.user = "demo";
        r.password = "demo123";
        ASSERT_TRUE(SendFrame(fd.Get(), EncodeRequest(r)));
    } // gone before the answer
    // The connection belongs to the service, as on the target system.
    bool connected = false;
    for (int i = 0; i < 500 && !connected; ++i) {
        LineSnapshot s;
        ASSERT_EQ(m_client.Snapshot(s), kSuccess);
        connected = s.connections.size() == 1 && s.connections[0].state == kRasConnStateConnected;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(connected);
}

TEST_F(LineServerTest, PasswordsAppearInNoLogFileOrAnswer)
{
    const std::string secret = "Zq9-very-secret";
    const std::string wrong = "Wrong-secret-2";
    ASSERT_EQ(m_client.AddAccount("alice", secret), kSuccess);
    HRASCONN h = 0;
    EXPECT_EQ(m_client.Dial({kEntry, "alice", wrong}, h), kErrorAuthenticationFailure);
    EXPECT_EQ(m_client.HangUp(h), kSuccess);
    ASSERT_EQ(m_client.Dial({kEntry, "alice", secret}, h), kSuccess);

    sys::UniqueFd fd = Raw();
    Request r;
    r.op = Op::Snapshot;
    ASSERT_TRUE(SendFrame(fd.Get(), EncodeRequest(r)));
    std::string answer;
    ASSERT_EQ(ReadFrame(fd.Get(), kMaxResponseBytes, answer), ReadStatus::Ok);
    EXPECT_NE(answer.find("alice"), std::string::npos);

    std::string state;
    ASSERT_TRUE(sys::ReadWholeFile(StatePath(m_folder.Path()), state));
    const std::string log = m_folder.Log();
    EXPECT_NE(log.find("user=alice"), std::string::npos); // the dial was logged
    for (const std::string& text : {answer, state, log}) {
        EXPECT_EQ(text.find(secret), std::string::npos);
        EXPECT_EQ(text.find(wrong), std::string::npos);
        EXPECT_EQ(text.find(lined::LineServer::kDemoPassword), std::string::npos);
    }
}

TEST_F(LineServerTest, NamesFromClientsCannotForgeLogLines)
{
    HRASCONN h = 0;
    EXPECT_EQ(m_client.Dial({"x\n2026-01-01 00:00:00 started, pid 1", "u\rv", "p"}, h),
              kErrorCannotFindPhonebookEntry);
    const std::string log = m_folder.Log();
    EXPECT_NE(log.find("dial entry=x?2026-01-01 00:00:00 started, pid 1 user=u?v"),
              std::string::npos)
        << log;
    std::size_t starts = 0;
    for (auto pos = log.find("started, pid"); pos != std::string::npos;
         pos = log.find("started, pid", pos + 1))
        ++starts;
    EXPECT_EQ(starts, 2u); // the real one and the quoted name, on one line
    EXPECT_EQ(log.find("\n2026-01-01"), std::string::npos);
}

TEST_F(LineServerTest, NotificationsComeThroughThePushChannel)
{
    LineServiceClient other(Options());
    auto connected = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_client.ConnectionNotification(kAnyConnection, kRasCnConnection, connected),
              kSuccess);
    HRASCONN h = 0;
    ASSERT_EQ(other.Dial({kEntry, "demo", "demo123"}, h), kSuccess);
    EXPECT_TRUE(connected->WaitFor(5s));

    auto ended = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_client.ConnectionNotification(h, kRasCnDisconnection, ended), kSuccess);
    EXPECT_FALSE(ended->IsSet());
    ASSERT_EQ(other.DropConnection(h), kSuccess);
    EXPECT_TRUE(ended->WaitFor(5s));

    // Unknown handle: told at once, through the same channel.
    auto late = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_client.ConnectionNotification(h, kRasCnDisconnection, late), kSuccess);
    EXPECT_TRUE(late->WaitFor(5s));
    EXPECT_EQ(m_client.ConnectionNotification(h, 0, late), kErrorInvalidParameter);
}

TEST(LineServiceClientAlone, MissingServiceProgramFailsEveryCallAtOnce)
{
    PrivateServiceFolder folder;
    LineServiceClient::Options o;
    o.folder = folder.Path();
    o.program = folder.Path() + "no-such-program";
    LineServiceClient client(o);
    const auto start = std::chrono::steady_clock::now();
    std::vector<RasDevInfo> devices;
    EXPECT_EQ(client.EnumDevices(devices), kErrorRasmanCannotInitialize);
    HRASCONN h = 5;
    EXPECT_EQ(client.Dial({kEntry, "demo", "demo123"}, h), kErrorRasmanCannotInitialize);
    EXPECT_EQ(h, 0u);
    auto event = std::make_shared<sys::AutoResetEvent>();
    EXPECT_EQ(client.ConnectionNotification(kAnyConnection, kRasCnConnection, event),
              kErrorRasmanCannotInitialize);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(LineServerTest, ForgedSubscriberIsRefused)
{
    Request r;
    r.op = Op::Notify;
    r.value = 12345; // no such push channel
    r.token = 1;
    r.handle = kAnyConnection;
    r.flags = kRasCnConnection;
    sys::UniqueFd fd = Raw();
    Response answer;
    ASSERT_EQ(Exchange(fd.Get(), Frame(EncodeRequest(r)), answer), ReadStatus::Ok);
    EXPECT_EQ(answer.result, kErrorInvalidParameter);
}

TEST_F(LineServerTest, ShutdownEndsTheServiceAndPendingCallsFail)
{
    ASSERT_EQ(m_client.SetDialDelay(60s), kSuccess);
    LineServiceClient dialler(Options());
    std::uint32_t result = 0;
    std::thread dial([&] {
        HRASCONN h = 0;
        result = dialler.Dial({kEntry, "demo", "demo123"}, h);
    });
    while (Connections() == 0)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(m_client.Shutdown(), kSuccess);
    dial.join();
    EXPECT_EQ(result, kErrorRasmanCannotInitialize);
    m_thread.join();
    m_thread = std::thread([] {}); // TearDown joins once more
    EXPECT_FALSE(std::filesystem::exists(SocketPath(m_folder.Path())));
    std::size_t count = 0;
    std::vector<RasConn> conns;
    EXPECT_EQ(m_client.EnumConnections(10, conns, count), kErrorRasmanCannotInitialize);
}

// True when the service has closed `fd` (its end reads as end of file)
// within `within`; the bytes of any answer before it are dropped.
bool ClosedWithin(int fd, std::chrono::milliseconds within)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    char buffer[256];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

TEST_F(LineServerTest, ABegunRequestHasOneDeadlineForTheWholeOfIt)
{
    // Every byte comes well within the deadline of the one before it, the
    // whole would take two seconds: the service drops it at its deadline.
    sys::UniqueFd fd = Raw();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WriteAll(fd.Get(), Header(20)));
    bool closed = false;
    for (int i = 0; i < 20 && !closed; ++i) {
        closed = ClosedWithin(fd.Get(), 100ms);
        if (!closed)
            ::send(fd.Get(), "x", 1, MSG_NOSIGNAL);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(closed);
    EXPECT_LT(took, 1500ms);
    EXPECT_GE(took, 250ms);
    EXPECT_EQ(Connections(), 0u); // and the service serves on
}

TEST_F(LineServerLimitsTest, IdleConnectionsAreClosedAfterAWhileAndClientsCarryOn)
{
    lined::LineServer::Limits limits;
    limits.idleTimeoutMs = 200;
    Start(limits);
    sys::UniqueFd idle = Raw();
    EXPECT_TRUE(ClosedWithin(idle.Get(), 2s));

    // The client's pooled connection is closed the same way; its next call
    // goes through all the same.
    std::vector<RasDevInfo> devices;
    ASSERT_EQ(m_client.EnumDevices(devices), kSuccess);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(m_client.EnumDevices(devices), kSuccess);
    EXPECT_EQ(devices.size(), 1u);
}

// Several pooled connections, all closed by the service while idle: each
// refuses the next request at once and the request goes, once, on a
// connection that works.
TEST_F(LineServerLimitsTest, EveryPooledConnectionClosedMeanwhileIsPassedOver)
{
    lined::LineServer::Limits limits;
    limits.idleTimeoutMs = 200;
    Start(limits);
    ASSERT_EQ(m_client.SetDialDelay(100ms), kSuccess);
    // Dials on four threads at once leave four connections in the pool.
    std::vector<std::thread> dials;
    std::vector<HRASCONN> handles(4, 0);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const std::string entry = "pooled " + std::to_string(i);
        ASSERT_EQ(m_client.SetEntryProperties(entry, Broadband()), kSuccess);
        dials.emplace_back([&, i, entry] {
            EXPECT_EQ(m_client.Dial({entry, "demo", "demo123"}, handles[i]), kSuccess);
        });
    }
    for (auto& t : dials)
        t.join();
    std::this_thread::sleep_for(600ms); // all of them closed as idle
    // One dial more is one connection more, not one per passed-over one.
    HRASCONN h = 0;
    ASSERT_EQ(m_client.Dial({kEntry, "demo", "demo123"}, h), kSuccess);
    EXPECT_EQ(Connections(), handles.size() + 1);
    for (const HRASCONN handle : handles)
        EXPECT_EQ(m_client.HangUp(handle), kSuccess);
}

TEST_F(LineServerLimitsTest, AFullServiceClosesItsOldestIdleClientForANewcomer)
{
    lined::LineServer::Limits limits;
    limits.maxClients = 4;
    Start(limits); // the set-up calls leave one idle connection in the pool
    std::vector<sys::UniqueFd> crowd;
    for (int i = 0; i < 4; ++i) {
        crowd.push_back(Raw());
        std::this_thread::sleep_for(20ms);
    }
    // The fourth took the pooled one's place; the first is now the oldest.
    std::vector<RasDevInfo> devices;
    EXPECT_EQ(m_client.EnumDevices(devices), kSuccess);
    EXPECT_TRUE(ClosedWithin(crowd[0].Get(), 1s));
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(StillOpen(crowd[i].Get())) << i;
    LineServiceClient newcomer(Options());
    EXPECT_EQ(newcomer.EnumDevices(devices), kSuccess);
    EXPECT_TRUE(ClosedWithin(crowd[1].Get(), 1s));
    EXPECT_TRUE(StillOpen(crowd[2].Get()));
    EXPECT_TRUE(StillOpen(crowd[3].Get()));
}

TEST_F(LineServerLimitsTest, WithNoIdleClientTheSlowestRequestMakesRoom)
{
    lined::LineServer::Limits limits;
    limits.maxClients = 3;
    Start(limits);
    // Three requests that begin and never end; the pooled connection of the
    // set-up calls makes room for the third.
    std::vector<sys::UniqueFd> slow;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(Raw());
        ASSERT_TRUE(WriteAll(slow.back().Get(), Header(50)));
        std::this_thread::sleep_for(30ms);
    }
    LineServiceClient newcomer(Options());
    std::vector<RasDevInfo> devices;
    EXPECT_EQ(newcomer.EnumDevices(devices), kSuccess);
    EXPECT_TRUE(ClosedWithin(slow[0].Get(), 1s));
    EXPECT_TRUE(StillOpen(slow[1].Get()));
    EXPECT_TRUE(StillOpen(slow[2].Get()));
}

TEST_F(LineServerLimitsTest, RefusedAndDroppedCallsHaveTheirOwnErrorsWhileTheServiceRuns)
{
    lined::LineServer::Limits limits;
    limits.maxClients = 2;
    Start(limits);
    ASSERT_EQ(m_client.SetDialDelay(5s), kSuccess);
    ASSERT_EQ(m_client.SetEntryProperties("other", Broadband()), kSuccess);
    // Two dials being answered fill the service; nobody can be closed.
    LineServiceClient first(Options());
    LineServiceClient second(Options());
    std::uint32_t firstResult = 1;
    std::uint32_t secondResult = 1;
    std::thread a([&] {
        HRASCONN h = 0;
        firstResult = first.Dial({kEntry, "demo", "demo123"}, h);
    });
    std::thread b([&] {
        HRASCONN h = 0;
        secondResult = second.Dial({"other", "demo", "demo123"}, h);
    });
    // Both dials under way, even where a loaded machine starts them late.
    std::this_thread::sleep_for(2s);
    LineServiceClient newcomer(Options());
    std::vector<RasDevInfo> devices;
    EXPECT_EQ(newcomer.EnumDevices(devices), kErrorRequestNotAccepted);
    a.join();
    b.join();
    EXPECT_EQ(firstResult, kSuccess);
    EXPECT_EQ(secondResult, kSuccess);
    // A dialler has its answer a moment before its server thread counts it
    // idle again (a slow, sanitized build shows that moment): from then on
    // it can make room, so the newcomer is served.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    std::uint32_t served = kErrorRequestNotAccepted;
    while (served == kErrorRequestNotAccepted && std::chrono::steady_clock::now() < deadline) {
        served = newcomer.EnumDevices(devices);
        if (served == kErrorRequestNotAccepted)
            std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(served, kSuccess);

    // A request the service drops (too big) is not "the service is gone".
    RasEntry e;
    e.deviceType = "pppoe";
    e.deviceName = std::string(kMaxRequestBytes, 'n');
    EXPECT_EQ(newcomer.SetEntryProperties("big", e), kErrorConnectionAborted);
    EXPECT_EQ(newcomer.EnumDevices(devices), kSuccess);
}

} // namespace
