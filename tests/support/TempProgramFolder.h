#pragma once

#include "platform/system/ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// A fresh program folder for one test, removed afterwards.
class TempProgramFolder
{
public:
    TempProgramFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvanel-test-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = pattern + "/";
        sys::SetProgramFolderForTesting(m_path);
    }
    ~TempProgramFolder()
    {
        sys::SetProgramFolderForTesting("");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    // Ends with '/'.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
