#pragma once

#include "client/storage/CConfigXml.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/ProgramFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

// A program folder with a fresh config.xml and an autostart folder of the
// test's own.
class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_dir = std::filesystem::temp_directory_path() /
                ("korvanel-settings-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "program");
        sys::SetProgramFolderForTesting((m_dir / "program").string());
        m_config = std::make_unique<CConfigXml>();
    }

    void TearDown() override
    {
        m_config.reset();
        sys::SetProgramFolderForTesting("");
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::string ConfigBytes() const
    {
        std::string bytes;
        sys::ReadWholeFile(m_config->GetPath(), bytes);
        return bytes;
    }

    std::string AutostartFolder() const { return (m_dir / "config" / "autostart").string(); }
    std::string AutostartFile() const { return AutostartFolder() + "/QBDial.desktop"; }
    std::string ProgramPath() const { return (m_dir / "program" / "Korvanel").string(); }

    // Every file below the test folder with its bytes.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir)) {
            std::string bytes;
            if (entry.is_regular_file())
                sys::ReadWholeFile(entry.path().string(), bytes);
            files[entry.path().string()] = bytes;
        }
        return files;
    }

    // Restarts the store from the file, as a new run of the client would.
    void Reload()
    {
        m_config.reset();
        m_config = std::make_unique<CConfigXml>();
    }

    std::filesystem::path m_dir;
    std::unique_ptr<CConfigXml> m_config;
};
