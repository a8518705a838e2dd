#include "platform/system/Autostart.h"

#include "platform/system/AtomicFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

class AutostartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("korvanel-autostart-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Folder() const { return (m_dir / "autostart").string(); }

    // desktop-file-validate's verdict on a file; skips without the tool.
    static int Validate(const std::string& path)
    {
        if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
            return -1;
        std::string command = "desktop-file-validate '" + path + "'";
        return std::system(command.c_str());
    }

    std::filesystem::path m_dir;
};

TEST_F(AutostartTest, ExecValuesFollowTheDesktopEntryQuoting)
{
    struct Case
    {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        {"/opt/korvanel/Korvanel", "/opt/korvanel/Korvanel"},
        {"/home/a b/Korvanel", "\"/home/a b/Korvanel\""},
        {"/tmp/it's/K", "\"/tmp/it's/K\""},
        {"/tmp/$HOME/K", "\"/tmp/\\\\$HOME/K\""},
        {"/tmp/back\\slash/K", "\"/tmp/back\\\\\\\\slash/K\""},
        {"/tmp/100%/K", "/tmp/100%%/K"},
        {"/tmp/line\nbreak/K", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(sys::DesktopExecValue(c.path), c.exec);
    }
}

TEST_F(AutostartTest, TheEntryIsValidAndStartsTheProgram)
{
    for (const std::string program : {"/opt/korvanel/Korvanel", "/home/a b/$x/Korvanel"}) {
        SCOPED_TRACE(program);
        sys::AutostartFolder folder(Folder());
        ASSERT_TRUE(folder.Open());
        ASSERT_TRUE(folder.SetValue("QBDial", program));
        EXPECT_TRUE(folder.HasValue("QBDial"));
        std::string path = Folder() + "/QBDial.desktop";
        std::string bytes;
        ASSERT_TRUE(sys::ReadWholeFile(path, bytes));
        EXPECT_NE(bytes.find("\nExec=" + sys::DesktopExecValue(program) + "\n"), std::string::npos)
            << bytes;
        int verdict = Validate(path);
        if (verdict == -1)
            GTEST_SKIP() << "desktop-file-validate is not installed";
        EXPECT_EQ(verdict, 0) << bytes;
        EXPECT_TRUE(folder.DeleteValue("QBDial"));
        EXPECT_FALSE(folder.HasValue("QBDial"));
        EXPECT_TRUE(folder.DeleteValue("QBDial")) << "already gone counts as deleted";
    }
}

TEST_F(AutostartTest, AFolderThatCannotBeMadeIsNotOpened)
{
    ASSERT_TRUE(sys::WriteFileAtomically(Folder(), "a file in the folder's place"));
    sys::AutostartFolder folder(Folder());
    EXPECT_FALSE(folder.Open());
    EXPECT_FALSE(folder.SetValue("QBDial", "/opt/korvanel/Korvanel"));
    EXPECT_FALSE(sys::AutostartFolder(Folder() + "/sub").Open());
}

// Restores an environment variable when the test ends.
class SavedVariable
{
public:
    explicit SavedVariable(const char* name) : m_name(name)
    {
        const char* value = std::getenv(name);
        m_set = value != nullptr;
        m_value = m_set ? value : "";
    }
    ~SavedVariable()
    {
        if (m_set)
            ::setenv(m_name, m_value.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_set = false;
    std::string m_value;
};

TEST_F(AutostartTest, TheDefaultFolderFollowsXdgConfigHome)
{
    SavedVariable config("XDG_CONFIG_HOME");
    SavedVariable home("HOME");
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(sys::AutostartFolder::DefaultFolder(), "/tmp/cfg/autostart");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(sys::AutostartFolder::DefaultFolder(), "/home/u/.config/autostart");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(sys::AutostartFolder::DefaultFolder(), "/home/u/.config/autostart");
}

} // namespace
