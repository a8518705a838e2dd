#include "platform/system/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A program folder and a folder of reference contents, both fresh. In
// memory where there is a memory file system: a kill is about the process,
// not the disk, and without waits for the disk the saves come quickly.
class CrashSafetyTest : public ::testing::TestWithParam<std::tuple<const char*, const char*>>
{
protected:
    void SetUp() override
    {
        const std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string tmpl = base + "/crash-safety-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        fs::create_directories(m_root / "program");
        fs::create_directories(m_root / "refs");
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Starts the helper; in a loop, returns once its first save begins.
    pid_t Start(const char* mode)
    {
        const auto [kind, naming] = GetParam();
        const std::string program = (m_root / "program").string();
        const std::string refs = (m_root / "refs").string();
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return -1;
        pid_t pid = ::fork();
        if (pid == 0) {
            if (ready[1] == 3)
                ::fcntl(3, F_SETFD, 0);
            else
                ::dup2(ready[1], 3);
            ::execl(SAVE_LOOP_PROGRAM, SAVE_LOOP_PROGRAM, kind, program.c_str(), refs.c_str(), mode,
                    naming, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        m_told.Reset(ready[0]);
        NextNews();
        return pid;
    }
    // Waits for the helper's next byte: a save about to start or just done.
    void NextNews()
    {
        char byte = 0;
        while (::read(m_told.Get(), &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // Kills the helper and waits for its end.
    static int Kill(pid_t pid)
    {
        ::kill(pid, SIGKILL);
        return Wait(pid);
    }
    static int Wait(pid_t pid)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    std::string Read(const fs::path& path)
    {
        std::string bytes;
        EXPECT_TRUE(sys::ReadWholeFile(path.string(), bytes)) << path;
        return bytes;
    }
    // Our temporary files anywhere under the program folder.
    std::vector<fs::path> Leftovers()
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(m_root / "program"))
            if (sys::IsTemporaryFileName(entry.path().filename().string()))
                found.push_back(entry.path());
        return found;
    }
    // What the saved file shows now (as the reference folder's A and B
    // show it): the file's bytes, or for the line state, what an engine
    // loads from the file and its journal.
    std::string Shown()
    {
        if (std::string(std::get<0>(GetParam())) != "line")
            return Read(Target());
        EXPECT_EQ(Wait(Start("show")), 0);
        // A damaged book or journal would be set aside and not loaded.
        for (const auto& entry : fs::directory_iterator(m_root / "program"))
            EXPECT_NE(entry.path().extension(), ".damaged") << entry.path();
        return Read(m_root / "refs/shown");
    }
    // The file the program saves: the one file that is in neither refs.
    fs::path Target()
    {
        const auto [kind, naming] = GetParam();
        const std::string k = kind;
        if (k == "config")
            return m_root / "program/config.xml";
        if (k == "record")
            return m_root / "program/data/record/2024-03.xml";
        return m_root / "program/line.state";
    }

    fs::path m_root;
    sys::UniqueFd m_told; // the helper's news
};

TEST_P(CrashSafetyTest, AKilledSaveLeavesTheOldOrTheNewFileAndNoDebris)
{
    ASSERT_EQ(Wait(Start("prepare")), 0);
    const std::string a = Read(m_root / "refs/A");
    const std::string b = Read(m_root / "refs/B");
    ASSERT_NE(a, b);
    ASSERT_GT(a.size(), 16u * 1024u); // large enough that a save takes a while
    ASSERT_EQ(Shown(), a);

    // How long one save takes here (sanitizers and slow disks differ), so
    // that the kills fall at every moment of the first and second save.
    pid_t pid = Start("loop");
    const auto start = std::chrono::steady_clock::now();
    for (int save = 0; save < 4; ++save)
        NextNews();
    const auto saveTime = (std::chrono::steady_clock::now() - start) / 4;
    Kill(pid);

    std::mt19937 random(12345);
    std::uniform_int_distribution<long> delayNs(0, 3 * saveTime.count() / 2);
    std::size_t mostLeft = 0;
    int sawB = 0;
    for (int kill = 0; kill < 200; ++kill) {
        pid = Start("loop");
        if (kill % 2 == 1)
            NextNews(); // the first save is done
        std::this_thread::sleep_for(std::chrono::nanoseconds(delayNs(random)));
        const int status = Kill(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save loop ended on its own: " << status;
        const std::string now = Shown();
        ASSERT_TRUE(now == a || now == b) << "kill " << kill << ": " << now.size() << " bytes";
        sawB += now == b;
        // A dead writer's name is swept by the next writer in the folder.
        mostLeft = std::max(mostLeft, Leftovers().size());
        ASSERT_LE(Leftovers().size(), 1u) << "kill " << kill;
    }
    EXPECT_GT(sawB, 0) << "no kill came after a completed save";
    ASSERT_EQ(Wait(Start("prepare")), 0);
    EXPECT_TRUE(Leftovers().empty());
    RecordProperty("most_temporary_files_left", static_cast<int>(mostLeft));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashSafetyTest,
                         ::testing::Combine(::testing::Values("config", "record", "line"),
                                            ::testing::Values("unnamed", "named")),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param)) + "_" +
                                    std::get<1>(param.param);
                         });

} // namespace
