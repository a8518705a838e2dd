// The fake pppd against what the other tests rely on: pppd's option rules,
// the password descriptor, the records, the scripts and the scenarios, all
// seen from outside as a caller of pppd sees them.
#include "platform/codepage/Codepage.h"
#include "services/pppd/PppdCommandLine.h"
#include "tests/support/GbkBytes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace cp936::literals;
using namespace std::chrono_literals;

namespace {

using Words = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const std::string kFake = std::string(KORVANEL_TEST_DIST) + "/fake-pppd";
constexpr uid_t kNobody = 65534;
constexpr auto kLimit = 5s; // no run of the fake in these tests takes longer

// The command line the pppd engine gives pppd for a line on eth0.
Words EngineLine()
{
    pppd::DialLine line;
    line.handle = 7;
    line.userName = "张三 #1"_gbk; // blanks and a hash, one word
    line.password = "secret";
    line.interfaceName = "eth0";
    Words argv;
    EXPECT_EQ(pppd::BuildPppdArguments(line, argv), 0u);
    return argv;
}

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Words Split(const std::string& text, char separator)
{
    Words words;
    std::string word;
    std::istringstream in(text);
    while (std::getline(in, word, separator))
        words.push_back(word);
    return words;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

void MoveTo(int from, int to)
{
    if (from == to)
        ::fcntl(to, F_SETFD, 0);
    else
        ::dup2(from, to);
}

// One fake pppd started by a test: its pid and its output (standard output
// and error together) until it ends.
class FakeProcess
{
public:
    struct Launch
    {
        Words args;
        std::optional<std::string> password; // on descriptor 3
        Words environment;                   // added to ours
        std::optional<uid_t> user;           // run as this user
    };

    explicit FakeProcess(const Launch& launch)
    {
        int out[2];
        int secret[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(secret, O_CLOEXEC) != 0)
            return;
        Words argv{kFake};
        argv.insert(argv.end(), launch.args.begin(), launch.args.end());
        Words env;
        for (char** entry = environ; *entry != nullptr; ++entry)
            env.emplace_back(*entry);
        env.insert(env.end(), launch.environment.begin(), launch.environment.end());
        std::vector<char*> argvPointers = Pointers(argv);
        std::vector<char*> envPointers = Pointers(env);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            if (launch.password)
                MoveTo(secret[0], 3);
            ::close_range(launch.password ? 4 : 3, ~0U, 0);
            if (launch.user && (::setgroups(0, nullptr) != 0 || ::setgid(*launch.user) != 0 ||
                                ::setuid(*launch.user) != 0))
                ::_exit(126);
            ::execve(kFake.c_str(), argvPointers.data(), envPointers.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(secret[0]);
        m_out = out[0];
        if (launch.password) [[maybe_unused]]
            const ssize_t n = ::write(secret[1], launch.password->data(), launch.password->size());
        ::close(secret[1]);
    }
    ~FakeProcess()
    {
        if (m_pid > 0 && m_status == kRunning) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;

    pid_t Pid() const { return m_pid; }

    // Reads its output to the end and reaps it; its exit status, -1 when it
    // did not exit by itself within the limit.
    int Wait()
    {
        const Clock::time_point deadline = Clock::now() + kLimit;
        char buffer[4096];
        while (m_out >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0)
                break;
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(m_out);
                m_out = -1;
                break;
            }
            m_output.append(buffer, static_cast<std::size_t>(n));
        }
        if (m_out >= 0)
            ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_status = WIFEXITED(status) && m_out < 0 ? WEXITSTATUS(status) : -1;
        return m_status;
    }

    const std::string& Output() const { return m_output; }

private:
    static constexpr int kRunning = -2;

    static std::vector<char*> Pointers(const Words& strings)
    {
        std::vector<char*> pointers;
        for (const std::string& s : strings)
            pointers.push_back(const_cast<char*>(s.c_str()));
        pointers.push_back(nullptr);
        return pointers;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = kRunning;
    std::string m_output;
};

class FakePppdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "korvanel-fakepppd-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "etc/ppp");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    FakeProcess::Launch Launch(Words args, std::optional<std::string> password = {},
                               int secondMs = 20) const
    {
        return {std::move(args),
                std::move(password),
                {"FAKE_PPPD_ROOT=" + m_root.string(),
                 "FAKE_PPPD_SECOND_MS=" + std::to_string(secondMs)},
                {}};
    }

    void Scenario(const std::string& text) const { std::ofstream(m_root / "scenario") << text; }
    void OptionsFile(const std::string& text) const
    {
        std::ofstream(m_root / "etc/ppp/options") << text;
    }

    // ip-up and ip-down that keep their arguments and environment in
    // ROOT/<name>.args and ROOT/<name>.env (written last, whole).
    void RecordingScripts() const
    {
        for (const char* name : {"ip-up", "ip-down"}) {
            const fs::path script = m_root / "etc/ppp" / name;
            const std::string keep = (m_root / name).string();
            std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << keep
                                  << ".args'\nenv > '" << keep << ".new' && mv '" << keep
                                  << ".new' '" << keep << ".env'\n";
            fs::permissions(script, fs::perms::owner_all);
        }
    }

    std::string Recorded(int run, const char* name) const
    {
        return ReadText(m_root / "record" / std::to_string(run) / name);
    }

    fs::path ClassNet() const { return m_root / "sys/class/net"; }
    fs::path PidFile() const { return m_root / "run/ppp-korvanel-7.pid"; }

    // Polls for `file` until it exists; false after the limit.
    static bool AppearsSoon(const fs::path& file)
    {
        const Clock::time_point deadline = Clock::now() + kLimit;
        while (!fs::exists(file)) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    static std::string Variable(const std::string& environment, const std::string& name)
    {
        for (const std::string& line : Split(environment, '\n')) {
            if (line.starts_with(name + "="))
                return line.substr(name.size() + 1);
        }
        return "(unset)";
    }

    fs::path m_root;
};

struct BadLine
{
    Words args;
    const char* message;
};

TEST_F(FakePppdTest, BadCommandLinesEndWithStatusTwoAndPppdsMessage)
{
    const BadLine lines[] = {
        {{"nodetach", "frobnicate"}, "unrecognized option 'frobnicate'"},
        {{"nodetach", "user"}, "too few parameters for option user"},
        {{"nodetach", "lcp-echo-interval", "x"},
         "invalid numeric parameter 'x' for lcp-echo-interval option"},
        {{"nodetach", "lcp-echo-failure", "3x"},
         "invalid numeric parameter '3x' for lcp-echo-failure option"},
        {{"nodetach", "mtu", "64"}, "mtu value must be between 128 and 16384"},
        {{"nodetach", "plugin"}, "too few parameters for option plugin"},
        {{"nodetach", "plugin", "nosuch.so"}, "Couldn't load plugin nosuch.so"},
        {{"nodetach", "nic-eth0", "plugin", "rp-pppoe.so"}, "unrecognized option 'nic-eth0'"},
        {{"nodetach", "pppoe-padi-timeout", "2"}, "unrecognized option 'pppoe-padi-timeout'"},
        {{"nodetach", "passwordfd", "3"}, "unrecognized option 'passwordfd'"},
        {{"nodetach", "plugin", "rp-pppoe.so", "passwordfd", "3"},
         "unrecognized option 'passwordfd'"},
        {{"nodetach", "plugin", "passwordfd.so", "nic-eth0"}, "unrecognized option 'nic-eth0'"},
        {{"nodetach", "plugin", "rp-pppoe.so", "pppoe-padi-attempts", "0"},
         "pppoe-padi-attempts value must be between 1 and"},
        {{"noauth", "user", "alice"}, "fake pppd needs nodetach"},
        {{"nodetach", "updetach"}, "fake pppd needs nodetach"},
    };
    RecordingScripts();
    int run = 0;
    for (const BadLine& line : lines) {
        SCOPED_TRACE(line.message);
        ++run;
        FakeProcess fake(Launch(line.args));
        EXPECT_EQ(fake.Wait(), 2);
        EXPECT_TRUE(Contains(fake.Output(), line.message)) << fake.Output();
        EXPECT_TRUE(Contains(fake.Output(), kFake + ": ")) << fake.Output();
        EXPECT_EQ(Recorded(run, "exit"), "2\n");
        EXPECT_EQ(Recorded(run, "log"), fake.Output());
    }
    EXPECT_FALSE(fs::exists(ClassNet() / "ppp0"));
    EXPECT_FALSE(fs::exists(m_root / "ip-up.args"));
}

TEST_F(FakePppdTest, TheEnginesCommandLineIsAccepted)
{
    Scenario("exit 0\n");
    FakeProcess fake(Launch(EngineLine(), "secret"));
    EXPECT_EQ(fake.Wait(), 0) << fake.Output();
    EXPECT_TRUE(Contains(fake.Output(), "Plugin rp-pppoe.so loaded.")) << fake.Output();
}

TEST_F(FakePppdTest, TheOptionsFileIsReadFirstAndTheCommandLineOverridesIt)
{
    OptionsFile("# system defaults\nplugin rp-pppoe.so   # nic- needs it\n"
                "lcp-echo-interval 1\nlcp-echo-failure 9\n");
    Scenario("stall\n");
    FakeProcess fake(Launch({"nodetach", "nic-eth0", "lcp-echo-failure", "2"}, {}, 5));
    EXPECT_EQ(fake.Wait(), 15) << fake.Output();
    EXPECT_TRUE(Contains(fake.Output(), "No response to 2 echo-requests\n")) << fake.Output();
}

TEST_F(FakePppdTest, AnUnknownOptionInTheOptionsFileNamesTheFile)
{
    OptionsFile("nodetach\nbogus\n");
    FakeProcess fake(Launch({}));
    EXPECT_EQ(fake.Wait(), 2);
    EXPECT_TRUE(Contains(fake.Output(), "In file " + (m_root / "etc/ppp/options").string() +
                                            ": unrecognized option 'bogus'"))
        << fake.Output();
}

TEST_F(FakePppdTest, ThePasswordArrivesExactlyAndIsCutAt255Bytes)
{
    struct Case
    {
        std::string sent;
        std::string kept;
    };
    const std::string long300(300, 'p');
    const Case cases[] = {
        {"x", "x"},
        {GbkBytes(16), GbkBytes(16)},
        {GbkBytes(255), GbkBytes(255)},
        {"\x81\x40 \xfe\xfe\t#\"'\\", "\x81\x40 \xfe\xfe\t#\"'\\"},
        {long300, long300.substr(0, 255)},
        {"", ""},
    };
    Scenario("exit 0\n");
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.size());
        ++run;
        FakeProcess fake(
            Launch({"nodetach", "plugin", "passwordfd.so", "passwordfd", "3"}, c.sent));
        EXPECT_EQ(fake.Wait(), 0) << fake.Output();
        EXPECT_EQ(Recorded(run, "password"), c.kept);
    }
}

TEST_F(FakePppdTest, AClosedPasswordDescriptorIsAFatalError)
{
    Scenario("exit 0\n");
    FakeProcess fake(Launch({"nodetach", "plugin", "passwordfd.so", "passwordfd", "3"}));
    EXPECT_EQ(fake.Wait(), 1);
    EXPECT_TRUE(Contains(fake.Output(), "cannot read the password from descriptor 3"));
}

TEST_F(FakePppdTest, EachRunRecordsItsArgumentsDescriptorsAndEnvironment)
{
    fs::create_directories(m_root / "record/1"); // a run of an earlier start
    std::ofstream(m_root / "scenario.3") << "exit 19\n";
    Scenario("exit 0\n");
    const Words line = EngineLine();
    FakeProcess first(Launch(line, "secret"));
    EXPECT_EQ(first.Wait(), 0) << first.Output();
    FakeProcess second(Launch(line, "secret"));
    EXPECT_EQ(second.Wait(), 19) << second.Output();

    Words argv{kFake};
    argv.insert(argv.end(), line.begin(), line.end());
    EXPECT_EQ(Split(Recorded(2, "argv"), '\0'), argv);
    EXPECT_EQ(Recorded(2, "fds"), "0\n1\n2\n3\n");
    EXPECT_EQ(Recorded(2, "password"), "secret");
    const Words environment = Split(Recorded(2, "environ"), '\0');
    EXPECT_NE(
        std::find(environment.begin(), environment.end(), "FAKE_PPPD_ROOT=" + m_root.string()),
        environment.end());
    EXPECT_EQ(Recorded(2, "exit"), "0\n");
    EXPECT_EQ(Recorded(3, "exit"), "19\n");
    EXPECT_FALSE(fs::exists(m_root / "record/1/exit"));
}

TEST_F(FakePppdTest, WithoutItsRootTheFakeRefusesToStart)
{
    // The test's own environment has no FAKE_PPPD_ROOT.
    ASSERT_EQ(std::getenv("FAKE_PPPD_ROOT"), nullptr);
    FakeProcess fake({{"nodetach"}, {}, {}, {}});
    EXPECT_EQ(fake.Wait(), 1);
    EXPECT_TRUE(Contains(fake.Output(), "FAKE_PPPD_ROOT")) << fake.Output();
}

TEST_F(FakePppdTest, AClockThatIsNoNumberIsRefused)
{
    FakeProcess::Launch launch = Launch({"nodetach"});
    launch.environment = {"FAKE_PPPD_ROOT=" + m_root.string(), "FAKE_PPPD_SECOND_MS=0"};
    FakeProcess fake(launch);
    EXPECT_EQ(fake.Wait(), 1);
    EXPECT_TRUE(Contains(fake.Output(), "FAKE_PPPD_SECOND_MS must be a positive number"))
        << fake.Output();
}

TEST_F(FakePppdTest, AnUnreadableScenarioEndsWithStatusOne)
{
    Scenario("up 10.0.0.2\n");
    FakeProcess fake(Launch({"nodetach"}));
    EXPECT_EQ(fake.Wait(), 1);
    EXPECT_TRUE(Contains(fake.Output(), "bad scenario line 1")) << fake.Output();
}

TEST_F(FakePppdTest, UpThenSigtermRunsBothScriptsAndEndsWithStatusFive)
{
    RecordingScripts();
    Scenario("up 10.1.2.3 10.1.2.1 192.0.2.53 192.0.2.54\n");
    fs::create_directories(ClassNet() / "ppp0"); // another link's interface
    FakeProcess fake(Launch(EngineLine(), "secret"));
    ASSERT_TRUE(AppearsSoon(m_root / "ip-up.env"));

    EXPECT_EQ(ReadText(PidFile()), std::to_string(fake.Pid()) + "\nppp1\n");
    EXPECT_EQ(ReadText(ClassNet() / "ppp1/type"), "512\n");
    EXPECT_EQ(ReadText(ClassNet() / "ppp1/flags"), "0x10d1\n");
    const Words arguments{"ppp1", "eth0", "0", "10.1.2.3", "10.1.2.1", "korvanel-7"};
    EXPECT_EQ(Split(ReadText(m_root / "ip-up.args"), '\n'), arguments);
    const std::string upEnv = ReadText(m_root / "ip-up.env");
    EXPECT_EQ(Variable(upEnv, "IFNAME"), "ppp1");
    EXPECT_EQ(Variable(upEnv, "IPLOCAL"), "10.1.2.3");
    EXPECT_EQ(Variable(upEnv, "IPREMOTE"), "10.1.2.1");
    EXPECT_EQ(Variable(upEnv, "DNS1"), "192.0.2.53");
    EXPECT_EQ(Variable(upEnv, "DNS2"), "192.0.2.54");
    EXPECT_EQ(Variable(upEnv, "LINKNAME"), "korvanel-7");
    EXPECT_EQ(Variable(upEnv, "PPPD_PID"), std::to_string(fake.Pid()));
    EXPECT_EQ(Variable(upEnv, "ORIG_UID"), std::to_string(::getuid()));
    EXPECT_EQ(Variable(upEnv, "FAKE_PPPD_ROOT"), m_root.string());
    EXPECT_EQ(Variable(upEnv, "CONNECT_TIME"), "(unset)");

    // Counters advance while the line passes traffic.
    const fs::path rx = ClassNet() / "ppp1/statistics/rx_bytes";
    const std::string before = ReadText(rx);
    std::this_thread::sleep_for(250ms);
    const std::uint64_t seen = std::stoull(ReadText(rx));
    EXPECT_GT(seen, std::stoull(before));
    EXPECT_GT(std::stoull(ReadText(ClassNet() / "ppp1/statistics/tx_packets")), 0u);

    ASSERT_EQ(::kill(fake.Pid(), SIGTERM), 0);
    EXPECT_EQ(fake.Wait(), 5);
    const std::string downEnv = ReadText(m_root / "ip-down.env");
    EXPECT_EQ(Split(ReadText(m_root / "ip-down.args"), '\n'), arguments);
    EXPECT_GE(std::stoull(Variable(downEnv, "BYTES_RCVD")), seen);
    EXPECT_GT(std::stoull(Variable(downEnv, "BYTES_SENT")), 0u);
    // 250 ms up at 20 ms a pppd second.
    EXPECT_GE(std::stoll(Variable(downEnv, "CONNECT_TIME")), 12);
    EXPECT_TRUE(Contains(fake.Output(), "local  IP address 10.1.2.3\n")) << fake.Output();
    EXPECT_TRUE(Contains(fake.Output(), "remote IP address 10.1.2.1\n"));
    EXPECT_TRUE(Contains(fake.Output(), "primary   DNS address 192.0.2.53\n"));
    EXPECT_TRUE(Contains(fake.Output(), "Terminating on signal 15\n"));
    EXPECT_TRUE(Contains(fake.Output(), "received " + Variable(downEnv, "BYTES_RCVD") + " bytes."));
    EXPECT_EQ(Recorded(1, "signals"), "SIGTERM\n");
    const Words scripts = Split(Recorded(1, "scripts"), '\n');
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], "ip-up\tppp1\teth0\t0\t10.1.2.3\t10.1.2.1\tkorvanel-7");
    EXPECT_EQ(scripts[1], "ip-down\tppp1\teth0\t0\t10.1.2.3\t10.1.2.1\tkorvanel-7");
    EXPECT_EQ(Recorded(1, "exit"), "5\n");
    EXPECT_FALSE(fs::exists(PidFile()));
    EXPECT_FALSE(fs::exists(ClassNet() / "ppp1"));
    EXPECT_TRUE(fs::exists(ClassNet() / "ppp0"));
}

TEST_F(FakePppdTest, WithoutUsepeerdnsOrIpparamTheScriptsGetNeitherAndNoStaleValue)
{
    RecordingScripts();
    Scenario("up 10.0.0.2 10.0.0.1 192.0.2.53 192.0.2.54\nexit 0\n");
    FakeProcess::Launch launch = Launch({"nodetach", "linkname", "plain"});
    launch.environment.push_back("DNS1=198.51.100.1");
    launch.environment.push_back("IPLOCAL=198.51.100.2");
    FakeProcess fake(launch);
    EXPECT_EQ(fake.Wait(), 0) << fake.Output();
    // pppd leaves ipparam out when none was given; the tty is the nic, here none.
    const Words arguments{"ppp0", "", "0", "10.0.0.2", "10.0.0.1"};
    EXPECT_EQ(Split(ReadText(m_root / "ip-up.args"), '\n'), arguments);
    const std::string upEnv = ReadText(m_root / "ip-up.env");
    EXPECT_EQ(Variable(upEnv, "DNS1"), "(unset)");
    EXPECT_EQ(Variable(upEnv, "DNS2"), "(unset)");
    EXPECT_EQ(Variable(upEnv, "IPLOCAL"), "10.0.0.2");
    EXPECT_FALSE(Contains(fake.Output(), "DNS address"));
}

TEST_F(FakePppdTest, HangupAndInterruptAlsoEndTheLinkWithStatusFive)
{
    RecordingScripts();
    for (const int signo : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(signo);
        fs::remove(m_root / "ip-up.env");
        fs::remove(m_root / "ip-down.env");
        FakeProcess fake(Launch(EngineLine(), "secret"));
        ASSERT_TRUE(AppearsSoon(m_root / "ip-up.env"));
        ASSERT_EQ(::kill(fake.Pid(), signo), 0);
        EXPECT_EQ(fake.Wait(), 5);
        EXPECT_TRUE(fs::exists(m_root / "ip-down.env"));
        EXPECT_FALSE(fs::exists(PidFile()));
    }
    EXPECT_EQ(Recorded(1, "signals"), "SIGHUP\n");
    EXPECT_EQ(Recorded(2, "signals"), "SIGINT\n");
}

TEST_F(FakePppdTest, ASignalBeforeTheLinkIsUpEndsWithoutIpDown)
{
    RecordingScripts();
    Scenario("wait 3000\nup 10.0.0.2 10.0.0.1\n");
    FakeProcess fake(Launch(EngineLine(), "secret"));
    ASSERT_TRUE(AppearsSoon(m_root / "record/1/password"));
    ASSERT_EQ(::kill(fake.Pid(), SIGTERM), 0);
    EXPECT_EQ(fake.Wait(), 5);
    EXPECT_FALSE(fs::exists(m_root / "ip-up.env"));
    EXPECT_FALSE(fs::exists(m_root / "ip-down.env"));
}

TEST_F(FakePppdTest, AStalledLineFreezesItsCountersAndEndsAfterTheEchoes)
{
    RecordingScripts();
    Scenario("up 10.0.0.2 10.0.0.1\nwait 300\nstall\n");
    // 10 × 3 pppd seconds of 20 ms: the line is dead after 600 ms.
    const Clock::time_point start = Clock::now();
    FakeProcess fake(Launch(EngineLine(), "secret", 20));
    ASSERT_TRUE(AppearsSoon(ClassNet() / "ppp0/statistics/rx_bytes"));
    const fs::path rx = ClassNet() / "ppp0/statistics/rx_bytes";
    std::vector<std::pair<Clock::time_point, std::uint64_t>> samples;
    for (std::string text; !(text = ReadText(rx)).empty(); std::this_thread::sleep_for(10ms))
        samples.emplace_back(Clock::now(), std::stoull(text));
    EXPECT_EQ(fake.Wait(), 15);
    EXPECT_GE(Clock::now() - start, 900ms);

    ASSERT_FALSE(samples.empty());
    const std::uint64_t frozen = samples.back().second;
    EXPECT_GT(frozen, samples.front().second);
    auto firstFrozen = samples.end();
    while (firstFrozen != samples.begin() && (firstFrozen - 1)->second == frozen)
        --firstFrozen;
    EXPECT_GE(samples.back().first - firstFrozen->first, 200ms);
    EXPECT_EQ(Variable(ReadText(m_root / "ip-down.env"), "BYTES_RCVD"), std::to_string(frozen));
    EXPECT_TRUE(Contains(fake.Output(), "No response to 3 echo-requests\n"
                                        "Serial link appears to be disconnected.\n"))
        << fake.Output();
}

TEST_F(FakePppdTest, ScenarioEndingsGiveTheirStatus)
{
    struct Case
    {
        const char* scenario;
        int status;
        const char* message;
        bool ipDown;
    };
    const Case cases[] = {
        {"no-ac\n", 8, "Timeout waiting for PADO packets\nUnable to complete PPPoE Discovery\n",
         false},
        {"auth-fail\n", 16, "PAP authentication failed\n", false},
        {"up 10.0.0.2 10.0.0.1\npadt\n", 16, "PADT: Generic-Error", true},
        {"up 10.0.0.2 10.0.0.1\nwait 10\nexit 0\n", 0, "Connection terminated.\n", true},
        {"exit 19\n", 19, "Plugin rp-pppoe.so loaded.\n", false},
    };
    RecordingScripts();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ++run;
        fs::remove(m_root / "ip-down.env");
        Scenario(c.scenario);
        FakeProcess fake(Launch(EngineLine(), "secret", 5));
        EXPECT_EQ(fake.Wait(), c.status);
        EXPECT_TRUE(Contains(fake.Output(), c.message)) << fake.Output();
        EXPECT_EQ(fs::exists(m_root / "ip-down.env"), c.ipDown);
        EXPECT_EQ(Recorded(run, "exit"), std::to_string(c.status) + "\n");
        EXPECT_FALSE(fs::exists(ClassNet() / "ppp0"));
    }
}

TEST_F(FakePppdTest, NoConcentratorAnswersAfterTimeoutTimesAttempts)
{
    Scenario("no-ac\n");
    const Clock::time_point start = Clock::now();
    // 2 × 3 pppd seconds of 40 ms.
    FakeProcess fake(Launch(EngineLine(), "secret", 40));
    EXPECT_EQ(fake.Wait(), 8);
    EXPECT_GE(Clock::now() - start, 240ms);
}

TEST_F(FakePppdTest, RootOnlyOptionsAreRefusedToOtherUsers)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run the fake as nobody";
    fs::permissions(m_root, fs::perms::all);
    OptionsFile("noauth\n"); // the system's own options are privileged
    Scenario("exit 0\n");
    const char* refused[] = {"noauth", "linkname", "plugin"};
    int run = 0;
    for (const char* option : refused) {
        SCOPED_TRACE(option);
        ++run;
        FakeProcess::Launch launch = Launch({"nodetach", option, "rp-pppoe.so"});
        launch.user = kNobody;
        FakeProcess fake(launch);
        EXPECT_EQ(fake.Wait(), 2);
        EXPECT_TRUE(Contains(fake.Output(), std::string("using the ") + option +
                                                " option requires root privilege"))
            << fake.Output();
    }
    FakeProcess::Launch launch = Launch({"nodetach", "user", "alice"});
    launch.user = kNobody;
    FakeProcess fake(launch);
    EXPECT_EQ(fake.Wait(), 0) << fake.Output();
}

} // namespace
