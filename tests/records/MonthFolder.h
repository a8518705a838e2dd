#pragma once

#include "client/records/RecordFile.h"
#include "platform/system/AtomicFile.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace recordtest {

inline const std::string kMonthHead = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n";
inline const std::string kMonthTail = "</record>\r\n";

// A record folder (ending in '/') that tests fill with month files in the
// client's layout and read back byte for byte.
class MonthFolder
{
public:
    explicit MonthFolder(std::string folder) : m_folder(std::move(folder))
    {
        std::filesystem::create_directories(m_folder);
    }

    void Write(const std::string& name, const std::vector<records::RecordEntry>& entries) const
    {
        std::string text = kMonthHead;
        for (const records::RecordEntry& entry : entries)
            text += records::RecordLine(entry);
        ASSERT_TRUE(sys::WriteFileAtomically(m_folder + name, text + kMonthTail));
    }
    std::string Read(const std::string& name) const
    {
        std::string bytes;
        EXPECT_TRUE(sys::ReadWholeFile(m_folder + name, bytes)) << name;
        return bytes;
    }

private:
    std::string m_folder;
};

} // namespace recordtest
