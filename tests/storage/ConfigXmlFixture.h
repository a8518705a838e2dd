#pragma once

#include "client/storage/CConfigXml.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/ProgramFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <unistd.h>

// Each test gets its own program folder, so config.xml starts out missing.
class ConfigXmlFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_dir = std::filesystem::temp_directory_path() /
                ("korvanel-config-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "config.xml").string();
        sys::SetProgramFolderForTesting(m_dir.string());
    }

    void TearDown() override
    {
        sys::SetProgramFolderForTesting("");
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::string FileBytes() const
    {
        std::string bytes;
        EXPECT_TRUE(sys::ReadWholeFile(m_path, bytes)) << m_path;
        return bytes;
    }

    void WriteConfig(const std::string& bytes) const
    {
        ASSERT_TRUE(sys::WriteFileAtomically(m_path, bytes));
    }

    // Puts a file of tests/data/storage/config/ in place as config.xml and
    // returns its bytes.
    std::string UseFixture(const std::string& name) const
    {
        std::string bytes;
        EXPECT_TRUE(sys::ReadWholeFile(FixturePath(name), bytes)) << name;
        WriteConfig(bytes);
        return bytes;
    }

    static std::string FixturePath(const std::string& name)
    {
        return std::string(KORVANEL_TEST_DATA) + "/storage/config/" + name;
    }

    // Lines joined with CR LF, each one ended by it.
    static std::string Lines(std::initializer_list<std::string> lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        return text;
    }

    // True when every byte of `part` occurs in `whole` in the same order:
    // edits that only add text keep the old file as a subsequence.
    static bool IsSubsequence(const std::string& part, const std::string& whole)
    {
        std::size_t at = 0;
        for (char c : whole)
            if (at < part.size() && part[at] == c)
                ++at;
        return at == part.size();
    }

    std::filesystem::path m_dir;
    std::string m_path;
};

// The twelve lines of a new config.xml.
inline const std::string& NewConfigFile()
{
    static const std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                    "<CONFIG>\r\n"
                                    "<UPDATESET>1</UPDATESET>\r\n"
                                    "<passwordstatus>1</passwordstatus>\r\n"
                                    "<StartUp>0</StartUp>\r\n"
                                    "<Autoconnect>0</Autoconnect>\r\n"
                                    "<Alwaysconnect>0</Alwaysconnect>\r\n"
                                    "<Reconnect>0</Reconnect>\r\n"
                                    "<RedialTimegrap>5</RedialTimegrap>\r\n"
                                    "<RedialTrytimes>1000</RedialTrytimes>\r\n"
                                    "<MsgPop>1</MsgPop>\r\n"
                                    "</CONFIG>\r\n";
    return text;
}
