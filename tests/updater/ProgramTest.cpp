#include "UpdaterTestSupport.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

template <typename Condition> bool WaitUntil(Condition condition, std::chrono::seconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The Brindle program itself, copied into a program folder of the test's
// own and run on the offscreen platform.
class BrindleProgram : public ::testing::Test
{
protected:
    void SetUp() override { fs::copy_file(BRINDLE_PROGRAM, m_scene.Program() + "Brindle"); }
    void TearDown() override
    {
        for (int pid : m_children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (int pid : StartedPids(m_scene.Program()))
            ::kill(pid, SIGKILL);
    }

    int Start(const std::string& program)
    {
        int pid = ::fork();
        if (pid == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("TMPDIR", m_scene.Temp().c_str(), 1);
            ::setenv("KORVANEL_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        m_children.push_back(pid);
        return pid;
    }

    // Waits for a child to end; its exit status, or -1 after `limit`.
    int WaitExit(int pid, std::chrono::seconds limit)
    {
        int status = 0;
        bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
        if (!ended)
            return -1;
        m_children.erase(std::find(m_children.begin(), m_children.end(), pid));
        return status;
    }

    UpdateScene m_scene;
    TempDir m_runtime;
    std::vector<int> m_children;
};

TEST_F(BrindleProgram, UpdatesEndsAndRestartsTheClient)
{
    const std::string standIn = ReadFile(STAND_IN_CLIENT);
    fs::copy_file(STAND_IN_CLIENT, m_scene.Program() + ClientNameUpper());
    int client = Start(m_scene.Program() + ClientNameUpper());
    ASSERT_TRUE(WaitUntil([&] { return StartedPids(m_scene.Program()).size() == 1; },
                          std::chrono::seconds(5)));
    m_scene.Offer({{ClientName(), standIn, ""},
                   {"skin.bmp", "skin", "skins\\"},
                   {"readme.txt", "new notes", "docs\\en\\"}},
                  ClientName(), 1);

    int brindle = Start(m_scene.Program() + "Brindle");
    ASSERT_TRUE(WaitUntil([&] { return StartedPids(m_scene.Program()).size() == 2; },
                          std::chrono::seconds(20)));
    int status = WaitExit(client, std::chrono::seconds(5));
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    int restarted = StartedPids(m_scene.Program())[1];
    EXPECT_EQ(::kill(restarted, 0), 0);

    EXPECT_EQ(ReadFile(m_scene.Program() + ClientName()), standIn);
    EXPECT_EQ(::access((m_scene.Program() + ClientName()).c_str(), X_OK), 0);
    EXPECT_EQ(ReadFile(m_scene.Program() + "skins/skin.bmp"), "skin");
    EXPECT_EQ(ReadFile(m_scene.Program() + "docs/en/readme.txt"), "new notes");
    for (const auto& name : m_scene.ProgramFiles())
        EXPECT_EQ(name.find(".upf"), std::string::npos) << name;
    // The window stays open with its last status until the user closes it.
    EXPECT_EQ(::waitpid(brindle, nullptr, WNOHANG), 0);
}

TEST_F(BrindleProgram, ASecondStartEndsAndTheFirstRuns)
{
    WriteFile(m_scene.Program() + "UpdateConfig.ini",
              "[URL]\r\nURL=" + m_scene.Server().Url("/slow/UpdateList.ini") + "\r\n");
    int first = Start(m_scene.Program() + "Brindle");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(m_runtime.Path() + "BrindleInstance.sock"); },
                          std::chrono::seconds(10)));
    int second = Start(m_scene.Program() + "Brindle");
    int status = WaitExit(second, std::chrono::seconds(10));
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);
}

} // namespace
