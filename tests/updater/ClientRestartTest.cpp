#include "UpdaterTestSupport.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/Process.h"
#include "updater/UpdateRun.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace cp936::literals;
namespace fs = std::filesystem;

namespace {

bool Alive(int pid)
{
    return ::kill(pid, 0) == 0 &&
           fs::exists("/proc/" + std::to_string(pid) + "/exe"); // not a zombie
}

// Real processes: a copy of the stand-in client runs from the program
// folder under a name in other letter case than the list's SoftwareName.
class ClientRestartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::copy_file(STAND_IN_CLIENT, m_scene.Program() + ClientName());
        fs::copy_file(STAND_IN_CLIENT, m_scene.Program() + ClientNameUpper());
        const std::string exe = m_scene.Program() + ClientNameUpper(); // before fork: uses our pid
        m_running = ::fork();
        if (m_running == 0) {
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200 && StartedPids(m_scene.Program()).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(StartedPids(m_scene.Program()), std::vector<int>{m_running});
    }
    void TearDown() override
    {
        for (int pid : StartedPids(m_scene.Program()))
            ::kill(pid, SIGKILL);
        ::waitpid(m_running, nullptr, 0);
    }

    void RunRoad()
    {
        CUpdateRun run(m_view, m_box, m_processes, m_scene.Program(), m_scene.Temp());
        ASSERT_TRUE(run.ReadConfig());
        run.Check();
    }

    UpdateScene m_scene;
    RecordingView m_view{5};
    RecordingMessageBox m_box;
    SystemProcessControl m_processes;
    int m_running = -1;
};

TEST_F(ClientRestartTest, RebootEndsTheClientAndStartsItAgain)
{
    m_scene.Offer({{"data.txt", "v2", ""}}, ClientName(), 1);
    RunRoad();
    EXPECT_EQ(m_view.LastStatus(), "文件更新完毕，更新成功"_gbk);
    EXPECT_TRUE(m_box.All().empty());
    int status = 0;
    ASSERT_EQ(::waitpid(m_running, &status, 0), m_running);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::vector<int> started;
    for (int i = 0; i < 200 && (started = StartedPids(m_scene.Program())).size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(started.size(), 2u);
    EXPECT_TRUE(Alive(started[1]));
    EXPECT_EQ(sys::FindProcessesByName(ClientName()), std::vector<int>{started[1]});
    EXPECT_EQ(ReadFile(m_scene.Program() + "data.txt"), "v2");
}

TEST_F(ClientRestartTest, RebootZeroLeavesTheClientRunning)
{
    m_scene.Offer({{ClientName(), "replacement", ""}}, ClientName(), 0);
    RunRoad();
    EXPECT_EQ(m_view.LastStatus(), "文件更新完毕，更新成功"_gbk);
    EXPECT_TRUE(Alive(m_running));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(StartedPids(m_scene.Program()), std::vector<int>{m_running});
    // On this system a running program's file can be replaced.
    EXPECT_EQ(ReadFile(m_scene.Program() + ClientName()), "replacement");
}

} // namespace
