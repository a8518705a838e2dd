#include "client/shell/ErrorLog.h"

#include "platform/codepage/Codepage.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/ProgramFolder.h"
#include "tests/records/ManualLocalClock.h"
#include "tests/support/TempProgramFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace cp936::literals;

namespace {

class ErrorLogTest : public ::testing::Test
{
protected:
    std::string Read() const
    {
        std::string bytes;
        EXPECT_TRUE(sys::ReadWholeFile(m_folder.Path() + "error.txt", bytes));
        return bytes;
    }

    TempProgramFolder m_folder;
    recordtest::ManualLocalClock m_clock{2024, 3, 5, 8, 7, 9};
};

TEST_F(ErrorLogTest, CreatesTheLogEmptyInTheProgramFolderAndKeepsAnExistingOne)
{
    ErrorLog log(m_clock);
    EXPECT_EQ(log.Path(), m_folder.Path() + "error.txt");
    ASSERT_TRUE(log.CreateIfMissing());
    EXPECT_EQ(Read(), "");

    ASSERT_TRUE(sys::WriteFileAtomically(log.Path(), "old line\r\n"));
    ASSERT_TRUE(log.CreateIfMissing());
    EXPECT_EQ(Read(), "old line\r\n");
}

TEST_F(ErrorLogTest, AppendsTimeTwoSpacesTheStatusLineAndCrLf)
{
    ErrorLog log(m_clock);
    ASSERT_TRUE(sys::WriteFileAtomically(log.Path(), "old line\r\n"));
    const std::string status = "连接错误!"_gbk + "\r\n" + "用户名或密码错误"_gbk;
    ASSERT_TRUE(log.Append(status));
    m_clock.Set(2024, 3, 5, 8, 7, 10);
    ASSERT_TRUE(log.Append("x"));
    EXPECT_EQ(Read(),
              "old line\r\n2024-03-05 08:07:09  " + status + "\r\n" + "2024-03-05 08:07:10  x\r\n");
}

TEST_F(ErrorLogTest, ALogThatCannotBeOpenedDropsTheLine)
{
    ErrorLog log(m_clock, m_folder.Path() + "missing-folder/error.txt");
    EXPECT_FALSE(log.CreateIfMissing());
    EXPECT_FALSE(log.Append("x"));
}

} // namespace
