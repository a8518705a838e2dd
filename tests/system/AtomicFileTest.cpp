#include "platform/system/AtomicFile.h"

#include "platform/system/ProgramFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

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

    std::string Read()
    {
        std::string bytes;
        EXPECT_TRUE(sys::ReadWholeFile(m_path, bytes));
        return bytes;
    }
    size_t FilesInDir()
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), {}));
    }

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
