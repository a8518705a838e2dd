// The hook program and scripts as pppd runs them: as separate processes,
// against a listening socket of the test and fake resolver managers.

#include "platform/ras/LineSocket.h"
#include "services/pppd/HookReport.h"
#include "services/pppd/PeerDns.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pppd;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
using Words = std::vector<std::string>;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteScript(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0755);
}

struct Finished
{
    int status = -1;    // exit status; -1 when killed or not run
    std::string output; // standard output and error together
    Clock::duration took{};
};

// Runs `args` with exactly `env` as its environment, as pppd runs its
// scripts; killed after 10 s so that a hanging hook fails the test.
Finished RunProgram(const Words& args, const Words& env)
{
    Finished finished;
    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return finished;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    const auto deadline = start + 10s;
    char buffer[1024];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        finished.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    finished.took = Clock::now() - start;
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

// The hook socket of a pretend line service: accepts one connection at a
// time, reads its report and closes after `holdOpen`.
class PretendService
{
public:
    explicit PretendService(const std::string& path, Clock::duration holdOpen = 0s)
        : m_listener(ras::line::ListenUnix(path)), m_holdOpen(holdOpen)
    {
        EXPECT_TRUE(m_listener.Valid());
    }

    // The next report within `limit`; false when no hook connected or its
    // report did not decode.
    bool Next(HookReport& report, std::chrono::milliseconds limit = 5000ms)
    {
        pollfd p{m_listener.Get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) != 1)
            return false;
        sys::UniqueFd connection(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        const bool read = ReadHookReport(connection.Get(), report, 1s);
        std::this_thread::sleep_for(m_holdOpen);
        return read;
    }

    // True when some hook has connected and waits to be accepted.
    bool Pending() const
    {
        pollfd p{m_listener.Get(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }

private:
    sys::UniqueFd m_listener;
    Clock::duration m_holdOpen;
};

// A test root: the hook socket, a folder of fake resolver managers that
// record their arguments (one a line) and standard input, and a folder
// standing for /run/systemd/resolve.
class HookRoot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/khp-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        std::filesystem::create_directory(BinDir());
        for (const char* name : {"resolvectl", "resolvconf"}) {
            WriteScript(BinDir() + "/" + name, "#!/bin/sh\n"
                                               "printf '%s\\n' \"$@\" > " +
                                                   m_root + "/" + name +
                                                   ".argv\n"
                                                   "cat > " +
                                                   m_root + "/" + name + ".stdin\n");
        }
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::string BinDir() const { return m_root + "/bin"; }
    std::string SocketPath() const { return m_root + "/hook.sock"; }
    std::string ResolvedDir() const { return m_root + "/resolve"; }
    void ResolvedRuns() const { std::filesystem::create_directory(ResolvedDir()); }

    bool Ran(const std::string& name) const
    {
        return std::filesystem::exists(m_root + "/" + name + ".argv");
    }
    Words ArgvOf(const std::string& name) const
    {
        Words words;
        std::istringstream lines(ReadFile(m_root + "/" + name + ".argv"));
        for (std::string line; std::getline(lines, line);)
            words.push_back(line);
        return words;
    }
    std::string StdinOf(const std::string& name) const
    {
        return ReadFile(m_root + "/" + name + ".stdin");
    }

    // pppd's script environment with our test overrides, then `extra`.
    Words Environment(const Words& extra = {}) const
    {
        Words env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                     "KORVANEL_PPPD_HOOK_SOCKET=" + SocketPath(),
                     "KORVANEL_PPPD_RESOLVER_DIR=" + BinDir(),
                     "KORVANEL_PPPD_RESOLVED_DIR=" + ResolvedDir(),
                     "LINKNAME=korvanel-7",
                     "PPPD_PID=4242",
                     "IFNAME=ppp0"};
        for (const std::string& item : extra) {
            // An extra value replaces the usual one of the same name.
            const std::string name = item.substr(0, item.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
            env.push_back(item);
        }
        return env;
    }

    static Words Hook(const std::string& event, const std::string& ifname = "ppp0",
                      const std::string& ipparam = "korvanel-7")
    {
        return {KORVANEL_PPPD_HOOK_PROGRAM,
                event,
                ifname,
                "/dev/pts/3",
                "0",
                "10.0.0.2",
                "10.0.0.1",
                ipparam};
    }

    // Runs the hook while a pretend service takes its report.
    Finished RunHeard(const Words& args, const Words& env, HookReport& heard, bool& wasHeard)
    {
        PretendService service(SocketPath());
        std::thread hook([&] { m_finished = RunProgram(args, env); });
        wasHeard = service.Next(heard);
        hook.join();
        return m_finished;
    }

    std::string m_root;
    Finished m_finished;
};

HookReport ExpectedReport(HookReport::Event event)
{
    HookReport report;
    report.event = event;
    report.ifname = "ppp0";
    report.local = "10.0.0.2";
    report.remote = "10.0.0.1";
    report.ipparam = "korvanel-7";
    report.linkname = "korvanel-7";
    report.pppdPid = 4242;
    return report;
}

TEST_F(HookRoot, UpReportArrivesAsSent)
{
    HookReport heard;
    bool wasHeard = false;
    const Finished hook =
        RunHeard(Hook("up"), Environment({"DNS1=192.0.2.53", "DNS2=192.0.2.54"}), heard, wasHeard);
    EXPECT_EQ(hook.status, 0) << hook.output;
    ASSERT_TRUE(wasHeard);
    HookReport expected = ExpectedReport(HookReport::Event::Up);
    expected.dns1 = "192.0.2.53";
    expected.dns2 = "192.0.2.54";
    EXPECT_EQ(heard, expected);
}

TEST_F(HookRoot, DownReportCarriesTheCounters)
{
    HookReport heard;
    bool wasHeard = false;
    const Finished hook = RunHeard(
        Hook("down"),
        Environment({"CONNECT_TIME=3605", "BYTES_SENT=18446744073709551615", "BYTES_RCVD=77"}),
        heard, wasHeard);
    EXPECT_EQ(hook.status, 0) << hook.output;
    ASSERT_TRUE(wasHeard);
    HookReport expected = ExpectedReport(HookReport::Event::Down);
    expected.connectSeconds = 3605;
    expected.bytesSent = 18446744073709551615ull;
    expected.bytesReceived = 77;
    EXPECT_EQ(heard, expected);
}

TEST_F(HookRoot, OddIpparamBytesArriveExactly)
{
    const std::string ipparam = "korvanel-7 =;$(reboot)\t\xa1\xff";
    HookReport heard;
    bool wasHeard = false;
    const Finished hook = RunHeard(Hook("up", "ppp0", ipparam), Environment(), heard, wasHeard);
    EXPECT_EQ(hook.status, 0) << hook.output;
    ASSERT_TRUE(wasHeard);
    EXPECT_EQ(heard.ipparam, ipparam);
}

TEST_F(HookRoot, HookReturnsOnlyAfterTheServiceClosed)
{
    PretendService service(SocketPath(), 400ms);
    Finished hook;
    std::thread run([&] { hook = RunProgram(Hook("up"), Environment()); });
    HookReport heard;
    EXPECT_TRUE(service.Next(heard));
    run.join();
    EXPECT_EQ(hook.status, 0) << hook.output;
    EXPECT_GE(hook.took, 400ms);
}

TEST_F(HookRoot, OtherIpparamSendsNothingAndRunsNothing)
{
    ResolvedRuns();
    PretendService service(SocketPath());
    for (const char* ipparam : {"", "nm-pppoe-service-1", "korvanel", "Korvanel-7"}) {
        const Finished hook =
            RunProgram(Hook("up", "ppp0", ipparam), Environment({"DNS1=192.0.2.53"}));
        EXPECT_EQ(hook.status, 0) << ipparam;
        EXPECT_EQ(hook.output, "") << ipparam;
    }
    EXPECT_FALSE(service.Pending());
    EXPECT_FALSE(Ran("resolvectl"));
}

TEST_F(HookRoot, NoServiceIsNoFailureAndQuick)
{
    const Finished hook = RunProgram(Hook("up"), Environment());
    EXPECT_EQ(hook.status, 0);
    EXPECT_NE(hook.output.find("no line service at " + SocketPath()), std::string::npos)
        << hook.output;
    EXPECT_LT(hook.took, 1s);
}

TEST_F(HookRoot, ServiceThatNeverAnswersHoldsTheHookAtMostTwoSeconds)
{
    // Listening, so the hook connects, but never accepting or closing.
    sys::UniqueFd listener = ras::line::ListenUnix(SocketPath());
    ASSERT_TRUE(listener.Valid());
    const Finished hook = RunProgram(Hook("up"), Environment());
    EXPECT_EQ(hook.status, 0);
    EXPECT_NE(hook.output.find("did not answer in time"), std::string::npos) << hook.output;
    EXPECT_LT(hook.took, 3s);
}

TEST_F(HookRoot, WrongArgumentsAreAUsageError)
{
    const Words cases[] = {
        {KORVANEL_PPPD_HOOK_PROGRAM},
        {KORVANEL_PPPD_HOOK_PROGRAM, "up", "ppp0", "tty", "0", "10.0.0.2", "10.0.0.1"},
        {KORVANEL_PPPD_HOOK_PROGRAM, "sideways", "ppp0", "tty", "0", "a", "b", "korvanel-1"},
    };
    PretendService service(SocketPath());
    for (const Words& args : cases) {
        const Finished hook = RunProgram(args, Environment());
        EXPECT_EQ(hook.status, 2) << args.size();
        EXPECT_NE(hook.output, "");
    }
    EXPECT_FALSE(service.Pending());
}

TEST_F(HookRoot, UnusableInterfaceNamesAreRefused)
{
    ResolvedRuns();
    PretendService service(SocketPath());
    for (const char* ifname : {"../x", "", "ppp0/../../etc", "ppp0 x", "a23456789abcdef0"}) {
        const Finished hook = RunProgram(Hook("up", ifname), Environment({"DNS1=192.0.2.53"}));
        EXPECT_EQ(hook.status, 1) << ifname;
        EXPECT_NE(hook.output.find("refusing interface name"), std::string::npos) << ifname;
    }
    EXPECT_FALSE(service.Pending());
    EXPECT_FALSE(Ran("resolvectl"));
}

TEST_F(HookRoot, OverlongFieldIsRefusedWithoutSending)
{
    PretendService service(SocketPath());
    const Finished hook = RunProgram(
        Hook("up"), Environment({"LINKNAME=" + std::string(kMaxHookFieldBytes + 1, 'l')}));
    EXPECT_EQ(hook.status, 1);
    EXPECT_FALSE(service.Pending());
}

TEST_F(HookRoot, ResolvedRunningGetsResolvectl)
{
    ResolvedRuns();
    const Finished up = RunProgram(Hook("up"), Environment({"DNS1=192.0.2.53", "DNS2=192.0.2.54"}));
    EXPECT_EQ(up.status, 0) << up.output;
    EXPECT_EQ(ArgvOf("resolvectl"), (Words{"dns", "ppp0", "192.0.2.53", "192.0.2.54"}));
    EXPECT_FALSE(Ran("resolvconf"));

    const Finished down = RunProgram(Hook("down"), Environment({"DNS1=192.0.2.53"}));
    EXPECT_EQ(down.status, 0) << down.output;
    EXPECT_EQ(ArgvOf("resolvectl"), (Words{"revert", "ppp0"}));
    EXPECT_FALSE(Ran("resolvconf"));
}

TEST_F(HookRoot, WithoutResolvedResolvconfGetsARecordOfItsOwn)
{
    const Finished up = RunProgram(Hook("up"), Environment({"DNS1=192.0.2.53", "DNS2=192.0.2.54"}));
    EXPECT_EQ(up.status, 0) << up.output;
    EXPECT_EQ(ArgvOf("resolvconf"), (Words{"-a", "ppp0.korvanel"}));
    EXPECT_EQ(StdinOf("resolvconf"), "nameserver 192.0.2.53\nnameserver 192.0.2.54\n");
    EXPECT_FALSE(Ran("resolvectl"));

    const Finished down = RunProgram(Hook("down"), Environment());
    EXPECT_EQ(down.status, 0) << down.output;
    EXPECT_EQ(ArgvOf("resolvconf"), (Words{"-d", "ppp0.korvanel"}));
    EXPECT_EQ(StdinOf("resolvconf"), "");
}

TEST_F(HookRoot, NoPeerNameServersRunsNothingOnUp)
{
    ResolvedRuns();
    const Finished hook = RunProgram(Hook("up"), Environment());
    EXPECT_EQ(hook.status, 0);
    EXPECT_FALSE(Ran("resolvectl"));
}

TEST_F(HookRoot, MalformedNameServersAreRefused)
{
    ResolvedRuns();
    const Finished one =
        RunProgram(Hook("up"), Environment({"DNS1=1.2.3.4; rm -rf /", "DNS2=192.0.2.54"}));
    EXPECT_EQ(one.status, 0);
    EXPECT_NE(one.output.find("refusing name server address \"1.2.3.4; rm -rf /\""),
              std::string::npos)
        << one.output;
    EXPECT_EQ(ArgvOf("resolvectl"), (Words{"dns", "ppp0", "192.0.2.54"}));

    std::filesystem::remove(m_root + "/resolvectl.argv");
    for (const char* dns : {"$(reboot)", "1.2.3", "1.2.3.256", "::1", "1.2.3.4 ", "-h"}) {
        const Finished hook = RunProgram(Hook("up"), Environment({std::string("DNS1=") + dns}));
        EXPECT_EQ(hook.status, 0) << dns;
        EXPECT_NE(hook.output.find("refusing name server address"), std::string::npos) << dns;
    }
    EXPECT_FALSE(Ran("resolvectl"));
}

TEST_F(HookRoot, InterfaceNameLikeAnOptionReachesNoManager)
{
    ResolvedRuns();
    HookReport heard;
    bool wasHeard = false;
    const Finished hook =
        RunHeard(Hook("up", "-h"), Environment({"DNS1=192.0.2.53"}), heard, wasHeard);
    EXPECT_EQ(hook.status, 0);
    EXPECT_NE(hook.output.find("refusing to hand name servers for interface \"-h\""),
              std::string::npos)
        << hook.output;
    EXPECT_FALSE(Ran("resolvectl"));
    // The service still hears of the link (the name is one the kernel takes).
    EXPECT_TRUE(wasHeard);
    EXPECT_EQ(heard.ifname, "-h");
}

TEST_F(HookRoot, ResolverManagerIsLookedForOnlyInItsFolder)
{
    // Resolved runs, but only resolvconf is installed: nothing is run in
    // its place, and PATH is never searched.
    ResolvedRuns();
    std::filesystem::remove(BinDir() + "/resolvectl");
    const Finished hook = RunProgram(Hook("up"), Environment({"DNS1=192.0.2.53"}));
    EXPECT_EQ(hook.status, 0);
    EXPECT_NE(hook.output.find("resolvectl was not found"), std::string::npos) << hook.output;
    EXPECT_FALSE(Ran("resolvconf"));
}

TEST_F(HookRoot, HangingResolverIsKilledAndTheReportStillSent)
{
    ResolvedRuns();
    WriteScript(BinDir() + "/resolvectl", "#!/bin/sh\nexec sleep 60\n");
    HookReport heard;
    bool wasHeard = false;
    const Finished hook = RunHeard(Hook("up"), Environment({"DNS1=192.0.2.53"}), heard, wasHeard);
    EXPECT_EQ(hook.status, 0);
    EXPECT_TRUE(wasHeard);
    EXPECT_NE(hook.output.find("resolvectl failed"), std::string::npos) << hook.output;
    EXPECT_LT(hook.took, 5s);
}

// Debian's ip-up and ip-down run the scripts with run-parts and pppd's six
// arguments.
Finished RunParts(const std::string& folder, const std::string& ipparam, const Words& env)
{
    return RunProgram({"/usr/bin/run-parts", "--arg=ppp0", "--arg=/dev/pts/3", "--arg=0",
                       "--arg=10.0.0.2", "--arg=10.0.0.1", "--arg=" + ipparam, folder},
                      env);
}

TEST_F(HookRoot, ScriptsAreRunPartsNamesAndExecutable)
{
    for (const char* folder : {"ip-up.d", "ip-down.d"}) {
        const std::string dir = std::string(KORVANEL_PPPD_SYSTEM_DIR) + "/" + folder;
        const Finished listed = RunProgram({"/usr/bin/run-parts", "--test", dir}, Environment());
        EXPECT_EQ(listed.status, 0);
        EXPECT_EQ(listed.output, dir + "/korvanel\n") << folder;
    }
}

TEST_F(HookRoot, ScriptsHandTheSixArgumentsToTheProgram)
{
    const Words env = Environment(
        {std::string("KORVANEL_PPPD_HOOK=") + KORVANEL_PPPD_HOOK_PROGRAM, "CONNECT_TIME=9"});
    const std::string system = KORVANEL_PPPD_SYSTEM_DIR;
    for (const auto event : {HookReport::Event::Up, HookReport::Event::Down}) {
        const bool up = event == HookReport::Event::Up;
        PretendService service(SocketPath());
        Finished parts;
        std::thread run([&] {
            parts = RunParts(system + (up ? "/ip-up.d" : "/ip-down.d"), "korvanel-7", env);
        });
        HookReport heard;
        EXPECT_TRUE(service.Next(heard));
        run.join();
        EXPECT_EQ(parts.status, 0) << parts.output;
        HookReport expected = ExpectedReport(event);
        expected.connectSeconds = up ? 0 : 9;
        EXPECT_EQ(heard, expected);
    }
}

TEST_F(HookRoot, ScriptsIgnoreOtherLinksWithoutStartingTheProgram)
{
    // A program that would leave a mark if it were started.
    const std::string mark = m_root + "/started";
    WriteScript(m_root + "/marker", "#!/bin/sh\ntouch " + mark + "\n");
    const Words env = Environment({"KORVANEL_PPPD_HOOK=" + m_root + "/marker"});
    const std::string system = KORVANEL_PPPD_SYSTEM_DIR;
    for (const char* folder : {"/ip-up.d", "/ip-down.d"}) {
        const Finished parts = RunParts(system + folder, "nm-pppoe-service-1", env);
        EXPECT_EQ(parts.status, 0) << parts.output;
    }
    EXPECT_FALSE(std::filesystem::exists(mark));
    // The same marker is started for our own link, so the check can fail.
    EXPECT_EQ(RunParts(system + "/ip-up.d", "korvanel-7", env).status, 0);
    EXPECT_TRUE(std::filesystem::exists(mark));
}

} // namespace
