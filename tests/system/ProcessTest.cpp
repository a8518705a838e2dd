#include "platform/system/Process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Names unique to this test process, so that parallel runs never meet.
std::string Unique(const std::string& name)
{
    return name + std::to_string(::getpid());
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A folder with a copy of sleep(1) under a name of the test's choosing.
class ProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "korvanel-proc-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern + "/";
    }
    void TearDown() override
    {
        for (int pid : m_children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string CopyOfSleep(const std::string& name)
    {
        std::string path = m_dir + name;
        fs::copy_file("/bin/sleep", path);
        return path;
    }

    int Spawn(const std::string& program)
    {
        int pid = ::fork();
        if (pid == 0) {
            ::execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        m_children.push_back(pid);
        return pid;
    }

    // Waits until `name` is (or is no longer) running.
    std::vector<int> WaitFor(const std::string& name, bool running)
    {
        std::vector<int> pids;
        for (int i = 0; i < 100; ++i) {
            pids = sys::FindProcessesByName(name);
            if (pids.empty() != running)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return pids;
    }

    std::string m_dir;
    std::vector<int> m_children;
};

TEST_F(ProcessTest, FindsByExecutableNameWithoutRegardToCase)
{
    int pid = Spawn(CopyOfSleep(Unique("KorvanelStandIn")));
    std::vector<int> found = WaitFor(Lower(Unique("KorvanelStandIn")), true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], pid);
    EXPECT_EQ(sys::FindProcessesByName(Upper(Unique("KorvanelStandIn"))), found);
    EXPECT_TRUE(sys::FindProcessesByName(Unique("KorvanelStandIn").substr(0, 14)).empty());
    EXPECT_TRUE(sys::FindProcessesByName("").empty());
}

TEST_F(ProcessTest, AKilledProcessIsNoLongerFound)
{
    int pid = Spawn(CopyOfSleep(Unique("KillMeStandIn")));
    ASSERT_FALSE(WaitFor(Unique("KillMeStandIn"), true).empty());
    EXPECT_TRUE(sys::KillProcess(pid));
    // Not reaped yet: a zombie has no executable and must not count.
    EXPECT_TRUE(WaitFor(Unique("KillMeStandIn"), false).empty());
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    m_children.clear();
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_FALSE(sys::KillProcess(pid));
    EXPECT_FALSE(sys::KillProcess(0));
}

TEST_F(ProcessTest, StartsAProgramDetached)
{
    std::string program = CopyOfSleep(Unique("DetachedStandIn"));
    ASSERT_TRUE(sys::StartProgram(program, {"30"}));
    std::vector<int> found = WaitFor(Unique("DetachedStandIn"), true);
    ASSERT_EQ(found.size(), 1u);
    // Adopted by init (or a subreaper), never a child of ours.
    EXPECT_EQ(::waitpid(found[0], nullptr, WNOHANG), -1);
    EXPECT_TRUE(sys::KillProcess(found[0]));
    EXPECT_TRUE(WaitFor(Unique("DetachedStandIn"), false).empty());
}

TEST_F(ProcessTest, TheStartedProgramInheritsNoDescriptorOfOurs)
{
    int leaked = ::open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(leaked, 3);
    const std::string out = m_dir + "fds.txt";
    ASSERT_TRUE(sys::StartProgram(
        "/bin/sh", {"-c", "ls /proc/$$/fd > " + out + ".tmp && mv " + out + ".tmp " + out}));
    ::close(leaked);
    for (int i = 0; i < 200 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::vector<int> fds;
    for (int fd; in >> fd;)
        fds.push_back(fd);
    ASSERT_FALSE(fds.empty());
    EXPECT_EQ(std::find(fds.begin(), fds.end(), leaked), fds.end());
}

TEST_F(ProcessTest, StartingWhatCannotRunFails)
{
    EXPECT_FALSE(sys::StartProgram(m_dir + "missing"));
    EXPECT_FALSE(sys::StartProgram(""));
    std::string notExecutable = m_dir + "plain.txt";
    ASSERT_TRUE(std::system(("echo x > " + notExecutable).c_str()) == 0);
    EXPECT_FALSE(sys::StartProgram(notExecutable));
    EXPECT_FALSE(sys::StartProgram(m_dir)); // a folder
}

} // namespace
