#include "platform/system/AtomicFile.h"

#include "platform/system/ProgramFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

size_t FilesIn(const fs::path& dir)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
}

std::string ReadPath(const fs::path& path)
{
    std::string bytes;
    EXPECT_TRUE(sys::ReadWholeFile(path.string(), bytes)) << path;
    return bytes;
}

} // namespace

class AtomicFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("atomic-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_path = (m_dir / "config.xml").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Read() { return ReadPath(m_path); }
    bool WriteFile(const std::string& path)
    {
        sys::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        return fd.Valid() && sys::WriteAll(fd.Get(), "partial");
    }
    size_t FilesInDir() { return FilesIn(m_dir); }

    fs::path m_dir;
    std::string m_path;
};

TEST_F(AtomicFileTest, WritesAndReplaces)
{
    ASSERT_TRUE(sys::WriteFileAtomically(m_path, "old"));
    ASSERT_TRUE(sys::WriteFileAtomically(m_path, std::string("new\0bytes", 9)));
    EXPECT_EQ(Read(), std::string("new\0bytes", 9));
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(AtomicFileTest, FailedWriteLeavesOldFileIntact)
{
    ASSERT_TRUE(sys::WriteFileAtomically(m_path, "the old content"));
    sys::FailNextWriteAfterForTesting(3);
    EXPECT_FALSE(sys::WriteFileAtomically(m_path, "the new content that fails"));
    EXPECT_EQ(Read(), "the old content");
    EXPECT_EQ(FilesInDir(), 1u) << "temporary file left behind";
}

TEST_F(AtomicFileTest, PiecesAreWrittenInOrderAndAFailInALaterPieceKeepsTheOldFile)
{
    const std::string_view pieces[] = {"head,", "", "middle,", "tail"};
    ASSERT_TRUE(sys::WriteFileAtomically(m_path, pieces));
    EXPECT_EQ(Read(), "head,middle,tail");
    // 16 bytes fit exactly; with 14 the write stops inside the last piece.
    const std::string_view others[] = {"HEAD,", "", "MIDDLE,", "TAIL"};
    sys::FailNextWriteAfterForTesting(16);
    EXPECT_TRUE(sys::WriteFileAtomically(m_path, others));
    EXPECT_EQ(Read(), "HEAD,MIDDLE,TAIL");
    sys::FailNextWriteAfterForTesting(14);
    EXPECT_FALSE(sys::WriteFileAtomically(m_path, pieces));
    EXPECT_EQ(Read(), "HEAD,MIDDLE,TAIL");
    EXPECT_EQ(FilesInDir(), 1u) << "temporary file left behind";
}

TEST_F(AtomicFileTest, TheRestOfAnOpenFileFollowsThePiecesAndAFailInItKeepsTheOldFile)
{
    // The old file itself is the source, as when a file is rewritten with a
    // new head; large enough for several buffer rounds on the copy that
    // passes through this process.
    std::string old;
    for (int i = 0; old.size() < 300000; ++i)
        old += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(sys::WriteFileAtomically(m_path, old));
    const off_t from = 1234;
    const std::string_view pieces[] = {"new head,", "new line,"};
    const std::string expected = "new head,new line," + old.substr(from);
    struct Case
    {
        const char* name;
        long budget; // of the test hook; negative: none
        bool written;
    };
    const Case cases[] = {
        {"copied by the kernel", -1, true},
        {"through a buffer, every byte allowed", static_cast<long>(expected.size()), true},
        {"the disk full within the rest", static_cast<long>(expected.size()) - 70000, false},
        {"the disk full within the pieces", 5, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sys::WriteFileAtomically(m_path, old)) << c.name;
        sys::UniqueFd source(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(source.Valid()) << c.name;
        sys::FailNextWriteAfterForTesting(c.budget);
        EXPECT_EQ(sys::WriteFileAtomically(m_path, pieces, sys::FileRest{std::move(source), from}),
                  c.written)
            << c.name;
        EXPECT_EQ(Read(), c.written ? expected : old) << c.name;
        EXPECT_EQ(FilesInDir(), 1u) << c.name << ": temporary file left behind";
    }
    sys::FailNextWriteAfterForTesting(-1);
}

TEST_F(AtomicFileTest, ALargePieceIsWrittenWholeWhereverItLiesAgainstItsPlaceInTheFile)
{
    // A piece whose memory lies just before its file offset, modulo a page,
    // is written through a buffer: the bytes must not change for it.
    std::string large(300000 + 4096, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>('a' + i * 7 % 26);
    const std::string head(4096, 'h');
    for (const std::size_t distance : {0, 1, 24, 63, 64, 2048}) {
        // Where the piece starts in `large` so that it lies `distance`
        // bytes before its file offset `before`, modulo a page.
        const std::size_t before = 100;
        const auto address = reinterpret_cast<std::uintptr_t>(large.data());
        const std::size_t skip = (before - distance - address) % 4096;
        const std::string_view piece = std::string_view(large).substr(skip, 300000);
        const std::string_view pieces[] = {std::string_view(head).substr(0, before), piece};
        ASSERT_TRUE(sys::WriteFileAtomically(m_path, pieces)) << distance;
        EXPECT_EQ(Read(), head.substr(0, before) + std::string(piece)) << distance;
    }
}

TEST_F(AtomicFileTest, AppendToEndReadsFromTheOffsetAndLeavesThePositionAlone)
{
    ASSERT_TRUE(sys::WriteFileAtomically(m_path, "0123456789"));
    sys::UniqueFd fd(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.Valid());
    ASSERT_EQ(::lseek(fd.Get(), 2, SEEK_SET), 2);
    std::string bytes = "x";
    ASSERT_TRUE(sys::AppendToEnd(fd.Get(), 6, bytes));
    EXPECT_EQ(bytes, "x6789");
    EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), 2);
    ASSERT_TRUE(sys::ReadToEnd(fd.Get(), 8, bytes));
    EXPECT_EQ(bytes, "23456789") << "from where the file stands";
}

TEST_F(AtomicFileTest, KeepsPermissions)
{
    ASSERT_TRUE(sys::WriteFileAtomically(m_path, "a"));
    ::chmod(m_path.c_str(), 0600);
    ASSERT_TRUE(sys::WriteFileAtomically(m_path, "b"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, NewFileFollowsTheUmask)
{
    mode_t old = ::umask(077);
    bool written = sys::WriteFileAtomically(m_path, "a");
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, MissingFolderFails)
{
    EXPECT_FALSE(sys::WriteFileAtomically((m_dir / "no" / "file").string(), "x"));
    std::string bytes;
    EXPECT_FALSE(sys::ReadWholeFile((m_dir / "none").string(), bytes));
    EXPECT_FALSE(sys::ReadWholeFile(m_dir.string(), bytes)) << "a folder is no file";
}

TEST_F(AtomicFileTest, NamedTemporaryFilesWorkTheSame)
{
    sys::UseNamedTemporaryFilesForTesting(true);
    EXPECT_TRUE(sys::WriteFileAtomically(m_path, "old"));
    EXPECT_TRUE(sys::WriteFileAtomically(m_path, "new"));
    sys::FailNextWriteAfterForTesting(1);
    EXPECT_FALSE(sys::WriteFileAtomically(m_path, "failing"));
    sys::UseNamedTemporaryFilesForTesting(false);
    EXPECT_EQ(Read(), "new");
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(AtomicFileTest, UnnamedFilesLinkedThroughProcWorkTheSame)
{
    sys::LinkThroughProcForTesting(true);
    EXPECT_TRUE(sys::WriteFileAtomically(m_path, "old"));
    ::chmod(m_path.c_str(), 0640);
    EXPECT_TRUE(sys::WriteFileAtomically(m_path, "new"));
    sys::FailNextWriteAfterForTesting(1);
    EXPECT_FALSE(sys::WriteFileAtomically(m_path, "failing"));
    sys::LinkThroughProcForTesting(false);
    EXPECT_EQ(Read(), "new");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(AtomicFileTest, AWriteSweepsTheTemporaryFilesOfDeadWriters)
{
    const std::string stale = (m_dir / ".config.xml.saving.Ab3dE9").string();
    const std::string otherTarget = (m_dir / ".2024-03.xml.saving.zzzzzz").string();
    const std::string live = (m_dir / ".config.xml.saving.LIVE01").string();
    const std::string notOurs = (m_dir / "config.xml.saving.Ab3dE9").string();
    const std::string userFile = (m_dir / ".notes.saving.txt").string();
    for (const std::string& path : {stale, otherTarget, live, notOurs, userFile})
        ASSERT_TRUE(WriteFile(path));
    // A writer still at work holds the lock on its file.
    sys::UniqueFd held(::open(live.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.Get(), LOCK_EX), 0);

    ASSERT_TRUE(sys::WriteFileAtomically(m_path, "a"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(otherTarget));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(notOurs));
    EXPECT_TRUE(fs::exists(userFile));
    held.Reset();
    EXPECT_EQ(sys::SweepStaleTemporaryFiles(m_dir.string()), 1);
    EXPECT_FALSE(fs::exists(live));
}

TEST_F(AtomicFileTest, TheSweepReadsAFolderOfManyNamesToItsEnd)
{
    // Far more names than one read of the folder's entries returns, with
    // the stale files among them of every name length.
    std::vector<std::string> stale;
    for (int i = 0; i < 3000; ++i) {
        const std::string padding(static_cast<std::size_t>(i % 200), 'n');
        ASSERT_TRUE(WriteFile((m_dir / ("month-" + std::to_string(i) + padding)).string()));
        if (i % 97 == 0) {
            stale.push_back(
                (m_dir / ("." + padding + std::to_string(i) + ".saving.Zz09aA")).string());
            ASSERT_TRUE(WriteFile(stale.back()));
        }
    }
    ASSERT_TRUE(sys::WriteFileAtomically(m_path, "a"));
    for (const std::string& path : stale)
        EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_EQ(FilesInDir(), 3001u);
}

// Both kinds of temporary file, unnamed and named.
class AtomicFileEachTemporaryTest : public AtomicFileTest,
                                    public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        AtomicFileTest::SetUp();
        sys::UseNamedTemporaryFilesForTesting(GetParam());
    }
    void TearDown() override
    {
        sys::UseNamedTemporaryFilesForTesting(false);
        AtomicFileTest::TearDown();
    }
};

TEST_P(AtomicFileEachTemporaryTest, AFolderThatMayBeWrittenButNotListedTakesASave)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the folder to another user";
    constexpr uid_t kNobody = 65534;
    const fs::path folder = m_dir / "drop";
    const fs::path file = folder / "f.ini";
    fs::create_directories(folder);
    ASSERT_TRUE(sys::WriteFileAtomically(file.string(), "old"));
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(2);
        ::_exit(sys::WriteFileAtomically(file.string(), "new") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "cannot drop to another user here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed";
    EXPECT_EQ(ReadPath(file), "new");
    EXPECT_EQ(FilesIn(folder), 1u) << "temporary file left behind";
}

TEST_P(AtomicFileEachTemporaryTest, AFolderMovedAndReplacedUnderAWriterFailsTheSave)
{
    const fs::path folder = m_dir / "settings";
    const fs::path moved = m_dir / "settings.old";
    const fs::path file = folder / "f.ini";
    fs::create_directories(folder);
    ASSERT_TRUE(sys::WriteFileAtomically(file.string(), "before"));

    sys::AtomicFileWriter writer(file.string());
    ASSERT_TRUE(writer.IsOpen());
    ASSERT_TRUE(sys::WriteAll(writer.Fd(), "new"));
    fs::rename(folder, moved);
    fs::create_directories(folder);
    ASSERT_TRUE(sys::WriteFileAtomically(file.string(), "old"));

    EXPECT_FALSE(writer.Commit(0644)) << "a save into the moved folder is lost";
    EXPECT_EQ(ReadPath(file), "old");
    EXPECT_EQ(ReadPath(moved / "f.ini"), "before");
    EXPECT_EQ(FilesIn(folder), 1u) << "temporary file left behind";
    EXPECT_EQ(FilesIn(moved), 1u) << "temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, AtomicFileEachTemporaryTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& named) {
                             return named.param ? "Named" : "Unnamed";
                         });

TEST(TemporaryFileNames, OnlyOurOwnPattern)
{
    EXPECT_TRUE(sys::IsTemporaryFileName(".config.xml.saving.Ab3dE9"));
    EXPECT_TRUE(sys::IsTemporaryFileName(".x.saving.000000"));
    EXPECT_FALSE(sys::IsTemporaryFileName("config.xml.saving.Ab3dE9"));
    EXPECT_FALSE(sys::IsTemporaryFileName("..saving.Ab3dE9"));
    EXPECT_FALSE(sys::IsTemporaryFileName(".config.xml.saving.Ab3dE"));
    EXPECT_FALSE(sys::IsTemporaryFileName(".config.xml.saving.Ab3-E9"));
    EXPECT_FALSE(sys::IsTemporaryFileName(".config.xml.tmpAb3dE9"));
    EXPECT_FALSE(sys::IsTemporaryFileName("config.xml"));
}

TEST(ProgramFolder, OverrideAndDefault)
{
    std::string own = sys::ProgramFolder();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back(), '/');
    sys::SetProgramFolderForTesting("/tmp/x");
    EXPECT_EQ(sys::ProgramFolder(), "/tmp/x/");
    sys::SetProgramFolderForTesting("");
    EXPECT_EQ(sys::ProgramFolder(), own);
}
