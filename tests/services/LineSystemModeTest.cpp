// The system service: folders and socket in a test root, an engine from
// outside, and whom it serves (root and one group, nobody else).
#include "platform/ras/LineFolder.h"
#include "platform/ras/LineServiceClient.h"
#include "platform/ras/LineSocket.h"
#include "platform/system/AtomicFile.h"
#include "services/LineEngine.h"
#include "services/LineServer.h"
#include "tests/services/pppd/ProgramRun.h"

#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace ras;
using namespace std::chrono_literals;

const std::string kEntry = "pppoe_quimbel_default_entry";
constexpr gid_t kNobody = 65534;

// A line that has no operator's side, as an engine driving a real line: the
// simulation's own requests must be refused.
class LineWithoutOperator : public lined::LineEngine
{
public:
    lined::ILineSimulation* Simulation() override { return nullptr; }
};

// A group no account of this machine belongs to.
gid_t UnusedGroup()
{
    gid_t gid = 47000;
    while (::getgrgid(gid) != nullptr)
        ++gid;
    return gid;
}

class LineSystemModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kls-XXXXXX"; // short: socket paths have a small limit
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        ASSERT_EQ(::chmod(tmpl, 0755), 0); // as / is: everyone may look inside
        // Only the parents exist, as /run and /var/lib do.
        std::filesystem::create_directories(m_root + "/run");
        std::filesystem::create_directories(m_root + "/var/lib");
        m_runFolder = m_root + "/run/korvanel/";
        m_stateFolder = m_root + "/var/lib/korvanel/";
    }

    void TearDown() override
    {
        if (m_server) {
            m_server->Stop();
            m_thread.join();
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    lined::LineServer::Options SystemOptions()
    {
        lined::LineServer::Options o;
        o.folder = m_runFolder;
        o.stateFolder = m_stateFolder;
        o.group = m_group;
        o.engine = [] {
            auto line = std::make_unique<LineWithoutOperator>();
            line->AddAccount("subscriber", "secret");
            line->SetDialDelay(0ms);
            line->SetHangUpDelay(0ms);
            return line;
        };
        return o;
    }

    void Start(lined::LineServer::Options options)
    {
        m_server = std::make_unique<lined::LineServer>(std::move(options));
        ASSERT_EQ(m_server->Start(), lined::LineServer::StartResult::Started);
        m_thread = std::thread([this] { m_server->Run(); });
    }

    LineServiceClient::Options ClientOptions() const
    {
        LineServiceClient::Options o;
        o.folder = m_runFolder;
        o.program = "/nonexistent/korvanel-lined";
        o.autoStart = false;
        return o;
    }

    std::string Log() const
    {
        std::string text;
        sys::ReadWholeFile(line::LogPath(m_stateFolder), text);
        return text;
    }

    struct Credentials
    {
        gid_t primary = kNobody;
        std::vector<gid_t> groups;
    };

    // What `call` answers to a process of the user nobody with these
    // groups; ~0u when the process could not take them.
    std::uint32_t CallAs(const Credentials& who,
                         std::uint32_t (*call)(LineServiceClient& client)) const
    {
        int result[2];
        if (::pipe(result) != 0)
            return ~0u;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(result[0]);
            std::uint32_t answer = ~0u;
            if (::setgroups(who.groups.size(), who.groups.data()) == 0 &&
                ::setgid(who.primary) == 0 && ::setuid(kNobody) == 0) {
                LineServiceClient client(ClientOptions());
                answer = call(client);
            }
            [[maybe_unused]] const ssize_t n = ::write(result[1], &answer, sizeof answer);
            ::_exit(0);
        }
        ::close(result[1]);
        std::uint32_t answer = ~0u;
        if (::read(result[0], &answer, sizeof answer) != sizeof answer)
            answer = ~0u;
        ::close(result[0]);
        ::waitpid(pid, nullptr, 0);
        return answer;
    }

    static std::uint32_t EnumDevices(LineServiceClient& client)
    {
        std::vector<RasDevInfo> devices;
        return client.EnumDevices(devices);
    }
    static std::uint32_t Shutdown(LineServiceClient& client) { return client.Shutdown(); }

    std::string m_root;
    std::string m_runFolder;
    std::string m_stateFolder;
    gid_t m_group = UnusedGroup();
    std::unique_ptr<lined::LineServer> m_server;
    std::thread m_thread;
};

mode_t ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST_F(LineSystemModeTest, MakesItsFoldersAndGivesTheSocketToTheGroup)
{
    Start(SystemOptions());
    EXPECT_EQ(ModeOf(m_runFolder), 0755u);
    EXPECT_EQ(ModeOf(m_stateFolder), 0700u);
    const std::string socket = line::SocketPath(m_runFolder);
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_gid, m_group);
    EXPECT_EQ(ModeOf(line::ServiceLockPath(m_runFolder)), 0600u);
    // The log goes with the state; no simulated line was set up, so no demo
    // account and no state of the simulation.
    EXPECT_NE(Log().find("started"), std::string::npos);
    EXPECT_EQ(Log().find("demo account"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(line::StatePath(m_stateFolder)));
    EXPECT_FALSE(std::filesystem::exists(line::StatePath(m_runFolder)));
}

TEST_F(LineSystemModeTest, ServesTheEngineFromOutsideAndRefusesTheOperatorsRequests)
{
    Start(SystemOptions());
    LineServiceClient client(ClientOptions());
    std::vector<RasDevInfo> devices;
    ASSERT_EQ(client.EnumDevices(devices), kSuccess);
    ASSERT_EQ(devices.size(), 1u);
    RasEntry e;
    e.deviceType = devices[0].deviceType;
    e.deviceName = devices[0].deviceName;
    e.entryType = kRasetBroadband;
    ASSERT_EQ(client.SetEntryProperties(kEntry, e), kSuccess);
    HRASCONN h = 0;
    ASSERT_EQ(client.Dial({kEntry, "subscriber", "secret"}, h), kSuccess);
    RasConnStatus status;
    ASSERT_EQ(client.GetConnectStatus(h, status), kSuccess);
    EXPECT_EQ(status.state, kRasConnStateConnected);

    EXPECT_EQ(client.AddAccount("demo", "demo123"), kErrorNotSupported);
    EXPECT_EQ(client.RemoveAccount("subscriber"), kErrorNotSupported);
    EXPECT_EQ(client.SetDialDelay(100ms), kErrorNotSupported);
    EXPECT_EQ(client.SetTrafficRate(1), kErrorNotSupported);
    EXPECT_EQ(client.FailNextDials(1, kErrorAuthenticationFailure, false), kErrorNotSupported);
    EXPECT_EQ(client.DropConnection(h), kErrorNotSupported);
    ASSERT_EQ(client.GetConnectStatus(h, status), kSuccess);
    EXPECT_EQ(status.state, kRasConnStateConnected);
    EXPECT_EQ(client.HangUp(h), kSuccess);
    // Root may end it.
    EXPECT_EQ(client.Shutdown(), kSuccess);
    m_thread.join();
    m_server.reset();
}

TEST_F(LineSystemModeTest, AnEngineThatCannotStartFailsTheStartAndLeavesNoSocket)
{
    lined::LineServer::Options o = SystemOptions();
    o.engine = [] {
        return std::unique_ptr<lined::ILineEngine>();
    };
    lined::LineServer server(std::move(o));
    EXPECT_EQ(server.Start(), lined::LineServer::StartResult::Failed);
    EXPECT_FALSE(std::filesystem::exists(line::SocketPath(m_runFolder)));
    EXPECT_NE(Log().find("could not start"), std::string::npos);
}

TEST_F(LineSystemModeTest, FoldersOthersMayChangeAreTightenedAndForeignOnesRefused)
{
    std::filesystem::create_directories(m_runFolder);
    ASSERT_EQ(::chmod(m_runFolder.c_str(), 0777), 0);
    Start(SystemOptions());
    EXPECT_EQ(ModeOf(m_runFolder), 0755u);
    m_server->Stop();
    m_thread.join();
    m_server.reset();

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    ASSERT_EQ(::chown(m_stateFolder.c_str(), kNobody, kNobody), 0);
    lined::LineServer server(SystemOptions());
    EXPECT_EQ(server.Start(), lined::LineServer::StartResult::Failed);
}

struct PeerCase
{
    const char* who;
    bool primaryIsGroup;
    bool supplementaryHasGroup;
    bool served;
};

class LineSystemModePeers : public LineSystemModeTest,
                            public ::testing::WithParamInterface<PeerCase>
{
};

TEST_P(LineSystemModePeers, OnlyRootAndTheGroupAreServed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking another user's identity needs root";
    const PeerCase& c = GetParam();
    Start(SystemOptions());
    Credentials who;
    who.primary = c.primaryIsGroup ? m_group : kNobody;
    if (c.supplementaryHasGroup)
        who.groups = {m_group};
    LineServiceClient root(ClientOptions());
    std::vector<RasDevInfo> devices;
    if (c.served) {
        EXPECT_EQ(CallAs(who, EnumDevices), kSuccess);
        // The group may use the system service, not end it.
        EXPECT_EQ(CallAs(who, Shutdown), kErrorNotSupported);
        EXPECT_NE(Log().find("shutdown refused"), std::string::npos);
        EXPECT_EQ(root.EnumDevices(devices), kSuccess);
        return;
    }
    // The socket's mode keeps an outsider from connecting at all...
    EXPECT_EQ(CallAs(who, EnumDevices), kErrorRasmanCannotInitialize);
    EXPECT_EQ(Log().find("refused"), std::string::npos);
    // ...and where the mode would let it in, the service turns it away.
    ASSERT_EQ(::chmod(line::SocketPath(m_runFolder).c_str(), 0666), 0);
    const std::uint32_t refused = CallAs(who, EnumDevices);
    EXPECT_NE(refused, kSuccess);
    EXPECT_NE(refused, ~0u);
    EXPECT_NE(Log().find("client outside the service's group refused"), std::string::npos);
    // Root is still served.
    EXPECT_EQ(root.EnumDevices(devices), kSuccess);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineSystemModePeers,
                         ::testing::Values(PeerCase{"SupplementaryMember", false, true, true},
                                           PeerCase{"PrimaryMember", true, false, true},
                                           PeerCase{"Outsider", false, false, false}),
                         [](const ::testing::TestParamInfo<PeerCase>& p) {
                             return std::string(p.param.who);
                         });

// The peer's account in the group database counts too, for a process that
// was started without the account's groups.
TEST(LineSocketPeer, TheAccountsGroupsCountWhenTheProcessLacksThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking another user's identity needs root";
    const passwd* account = ::getpwnam("daemon");
    if (account == nullptr || account->pw_uid == 0 || account->pw_gid == kNobody)
        GTEST_SKIP() << "no account 'daemon' with a group of its own";
    const uid_t uid = account->pw_uid;
    const gid_t own = account->pw_gid;
    const gid_t other = UnusedGroup();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            ::_exit(2);
        const bool ownGroup = line::PeerIsRootOrInGroup(pair[0], own);
        const bool processGroup = line::PeerIsRootOrInGroup(pair[0], kNobody);
        const bool otherGroup = line::PeerIsRootOrInGroup(pair[0], other);
        ::_exit(ownGroup && processGroup && !otherGroup ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    sys::UniqueFd mine(pair[0]);
    sys::UniqueFd theirs(pair[1]);
    EXPECT_TRUE(line::PeerIsRootOrInGroup(mine.Get(), other)); // root, whatever the group
}

// The program's system mode refuses before it touches anything of the
// system: these runs never get as far as /run or /var/lib.
const std::string kLined = std::string(KORVANEL_DIST_DIR) + "/korvanel-lined";

TEST(LinedSystemMode, RunsForRootOnly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running it as another user needs root";
    ProgramRun::Setup nobody;
    nobody.user = kNobody;
    const ProgramRun run = ProgramRun::Start({kLined, "--pppd"}, nobody);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("--pppd runs as root only"), std::string::npos) << run.output;
}

TEST(LinedSystemMode, AGroupThatDoesNotExistIsNamedAndNothingStarts)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "without root the service stops at the root check first";
    const std::string name = "korvanel-no-such-group";
    if (::getgrnam(name.c_str()) != nullptr)
        GTEST_SKIP() << "this machine has a group " << name;
    const ProgramRun run = ProgramRun::Start({kLined, "--pppd", "--group", name}, {});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("there is no group '" + name + "'"), std::string::npos) << run.output;
}

struct LinedArguments
{
    const char* what;
    std::vector<std::string> arguments;
    int status;
};

class LinedSystemModeArguments : public ::testing::TestWithParam<LinedArguments>
{
};

TEST_P(LinedSystemModeArguments, AreCheckedBeforeAnythingStarts)
{
    const LinedArguments& c = GetParam();
    std::vector<std::string> argv{kLined};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = ProgramRun::Start(argv, {});
    EXPECT_EQ(run.status, c.status) << run.output;
    // Both the help and a refusal show the usage with the system mode.
    EXPECT_NE(run.output.find("korvanel-lined --pppd [--group NAME]"), std::string::npos)
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinedSystemModeArguments,
    ::testing::Values(LinedArguments{"Help", {"--help"}, 0},
                      LinedArguments{"GroupWithoutPppd", {"--group", "netdev"}, 2},
                      LinedArguments{"GroupWithoutName", {"--pppd", "--group"}, 2},
                      LinedArguments{"EmptyGroup", {"--pppd", "--group", ""}, 2},
                      LinedArguments{"Unknown", {"--pppd", "--system"}, 2}),
    [](const ::testing::TestParamInfo<LinedArguments>& p) { return std::string(p.param.what); });

} // namespace
