#include "platform/system/SingleInstance.h"

#include "platform/system/RuntimeFolder.h"
#include "platform/system/ShellOpen.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RuntimeFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("rt-" + std::to_string(::getpid())) / "run";
        fs::create_directories(m_dir.parent_path());
        ::setenv("KORVANEL_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("KORVANEL_RUNTIME_DIR");
        fs::remove_all(m_dir.parent_path());
    }
    fs::path m_dir;
};

TEST_F(RuntimeFolderTest, CreatedPrivate)
{
    EXPECT_EQ(sys::UserRuntimeFolder(), m_dir.string() + "/");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(m_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RuntimeFolderTest, OpenFolderIsTightened)
{
    fs::create_directories(m_dir);
    ::chmod(m_dir.c_str(), 0777);
    EXPECT_FALSE(sys::UserRuntimeFolder().empty());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(m_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RuntimeFolderTest, SymlinkIsRefused)
{
    fs::create_directories(m_dir.parent_path() / "elsewhere");
    fs::create_directory_symlink(m_dir.parent_path() / "elsewhere", m_dir);
    EXPECT_EQ(sys::UserRuntimeFolder(), "");
}

TEST_F(RuntimeFolderTest, SecondInstanceActivatesFirst)
{
    std::atomic<int> activations{0};
    sys::SingleInstance first("TestInstance");
    ASSERT_TRUE(first.Acquire([&] { ++activations; }));

    sys::SingleInstance second("TestInstance");
    EXPECT_FALSE(second.Acquire([] {}));
    EXPECT_TRUE(second.ActivateFirst());
    for (int i = 0; i < 200 && activations == 0; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(activations, 1);

    sys::SingleInstance other("OtherName");
    EXPECT_TRUE(other.Acquire([] {}));
}

TEST_F(RuntimeFolderTest, LockIsFreedWithItsHolder)
{
    {
        sys::SingleInstance first("TestInstance");
        ASSERT_TRUE(first.Acquire([] {}));
    }
    sys::SingleInstance again("TestInstance");
    EXPECT_TRUE(again.Acquire([] {}));
}

TEST_F(RuntimeFolderTest, NoFirstInstanceToActivate)
{
    sys::SingleInstance lone("TestInstance");
    EXPECT_FALSE(lone.ActivateFirst());
}

TEST_F(RuntimeFolderTest, ShellOpenPassesTargetAsOneArgument)
{
    fs::path out = m_dir.parent_path() / "opened.txt";
    fs::path opener = m_dir.parent_path() / "opener.sh";
    {
        std::ofstream script(opener);
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out.string() << "'\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    ::setenv("KORVANEL_OPENER", opener.c_str(), 1);
    EXPECT_TRUE(sys::ShellOpen("a b; rm -rf x"));
    for (int i = 0; i < 400 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(20ms);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "1|a b; rm -rf x");

    ::setenv("KORVANEL_OPENER", "/nonexistent/opener", 1);
    EXPECT_FALSE(sys::ShellOpen("x"));
    ::unsetenv("KORVANEL_OPENER");
}
