/*
 * Checks how ServiceFolder prepares the folder that KORVANEL_LINE_DIR names: a missing one is
 * made, an open one is tightened, and a plain file or a link in its place gives an empty string.
 * Use sets the variable and hands back the path without its closing slash; the test then puts
 * there what it needs and calls ServiceFolder. The variable belongs to the whole process, so these
 * tests must not run side by side in threads.
 */
#include "platform/ras/LineFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The service's folder named by KORVANEL_LINE_DIR, inside a fresh temporary
// folder; the variable is restored afterwards.
class LineFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/line-folder-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        if (const char* old = std::getenv("KORVANEL_LINE_DIR"))
            m_saved = old;
    }
    void TearDown() override
    {
        if (m_saved.empty())
            ::unsetenv("KORVANEL_LINE_DIR");
        else
            ::setenv("KORVANEL_LINE_DIR", m_saved.c_str(), 1);
        fs::remove_all(m_root);
    }

    std::string Use(const std::string& name)
    {
        const std::string folder = m_root + "/" + name;
        ::setenv("KORVANEL_LINE_DIR", (folder + "/").c_str(), 1);
        return folder;
    }

    static unsigned Mode(const std::string& path)
    {
        struct stat st
        {
        };
        // lstat looks at the entry itself, so a link could not pass off its target's mode as its
        // own.
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 0777;
    }

    std::string m_root;
    std::string m_saved;
};

TEST_F(LineFolderTest, MissingFolderIsCreatedForThisUserOnly)
{
    const std::string folder = Use("line");
    EXPECT_EQ(ras::line::ServiceFolder(), folder + "/");
    EXPECT_EQ(Mode(folder), 0700u);
}

TEST_F(LineFolderTest, FolderOthersMayEnterIsTightened)
{
    const std::string folder = Use("open");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // The umask cuts the mode given to mkdir but not the one given to chmod, so the folder really
    // starts at 0777.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_EQ(ras::line::ServiceFolder(), folder + "/");
    EXPECT_EQ(Mode(folder), 0700u);
}

TEST_F(LineFolderTest, FileOrLinkInItsPlaceIsRefused)
{
    const std::string file = Use("file");
    std::ofstream(file) << "x";
    EXPECT_EQ(ras::line::ServiceFolder(), "");

    const std::string target = m_root + "/target";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    const std::string link = Use("link");
    fs::create_directory_symlink(target, link);
    EXPECT_EQ(ras::line::ServiceFolder(), "");
}

} // namespace
