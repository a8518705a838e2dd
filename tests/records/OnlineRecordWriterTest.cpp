#include "client/records/OnlineRecordWriter.h"

#include "client/records/RecordPaths.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/AtomicFile.h"
#include "tests/records/ManualLocalClock.h"
#include "tests/records/RecordLine.h"
#include "tests/support/TempProgramFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace cp936::literals;

namespace {

const std::string kHead = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n";
const std::string kTail = "</record>\r\n";

std::string Item(const std::string& user, const std::string& start, const std::string& end,
                 const std::string& ip, const std::string& code, const std::string& sent,
                 const std::string& received)
{
    return "<ITEM user=\"" + user + "\" start_time=\"" + start + "\" end_time=\"" + end +
           "\" ip=\"" + ip + "\" error_code=\"" + code + "\" send=\"" + sent + "\" recv=\"" +
           received + "\"/>\r\n";
}

std::string OpenItem(const std::string& user, const std::string& start, const std::string& ip)
{
    return Item(user, start, "", ip, "", "", "");
}

class OnlineRecordWriterTest : public ::testing::Test
{
protected:
    void SetUp() override { std::filesystem::create_directories(records::RecordFolder()); }

    std::string MonthFile(const char* name) const { return records::RecordFolder() + name; }

    std::string Read(const char* name) const
    {
        std::string bytes;
        EXPECT_TRUE(sys::ReadWholeFile(MonthFile(name), bytes)) << name;
        return bytes;
    }

    void Write(const char* name, const std::string& bytes) const
    {
        ASSERT_TRUE(sys::WriteFileAtomically(MonthFile(name), bytes));
    }

    TempProgramFolder m_folder;
    recordtest::RecordLine m_line;
    recordtest::ManualLocalClock m_clock{2024, 3, 5, 8, 7, 9};
    records::OnlineRecordWriter m_writer{m_clock};
};

TEST(RecordPaths, MonthFileNamesHaveAFourDigitYearAndATwoDigitMonth)
{
    EXPECT_EQ(records::MonthFileName(2024, 3), "2024-03.xml");
    EXPECT_EQ(records::MonthFileName(2024, 11), "2024-11.xml");
    EXPECT_EQ(records::MonthFileName(2025, 1), "2025-01.xml");
    std::tm time{};
    time.tm_year = 2024 - 1900;
    time.tm_mon = 11;
    EXPECT_EQ(records::MonthFilePath("/p/", time), "/p/2024-12.xml");
}

TEST_F(OnlineRecordWriterTest, TheFirstConnectionOfAMonthCreatesTheFourLineFile)
{
    m_line.Connect();
    ASSERT_TRUE(m_writer.OpenOnlineRecord("alice"));
    EXPECT_EQ(Read("2024-03.xml"),
              kHead + OpenItem("alice", "2024-03-05 08:07:09", "10.64.0.2") + kTail);
}

TEST_F(OnlineRecordWriterTest, WithoutTheEntryOnlineTheAddressStaysEmpty)
{
    ASSERT_TRUE(m_writer.OpenOnlineRecord("用户"_gbk));
    EXPECT_EQ(Read("2024-03.xml"), kHead + OpenItem("用户"_gbk, "2024-03-05 08:07:09", "") + kTail);
}

TEST_F(OnlineRecordWriterTest, ASecondConnectionGoesAboveTheFirst)
{
    ASSERT_TRUE(m_writer.OpenOnlineRecord("alice"));
    m_writer.MarkOnlineRecordDropped();
    m_clock.Set(2024, 3, 6, 9, 0, 0);
    ASSERT_TRUE(m_writer.OpenOnlineRecord("bob"));
    EXPECT_EQ(Read("2024-03.xml"), kHead + OpenItem("bob", "2024-03-06 09:00:00", "") +
                                       Item("alice", "2024-03-05 08:07:09", "2024-03-05 08:07:09",
                                            "", "非法断开"_gbk, "", "") +
                                       kTail);
}

TEST_F(OnlineRecordWriterTest, ANormalCloseFillsTheTopEntryWithTheTrafficOnly)
{
    const std::string older = Item("old", "2024-03-01 10:00:00", "", "", "", "", "");
    Write("2024-03.xml", kHead + older + kTail);
    m_line.Engine().SetTrafficRate(1000);
    m_line.Connect();
    ASSERT_TRUE(m_writer.OpenOnlineRecord("alice"));
    m_line.Clock().Advance(std::chrono::seconds(12));
    m_line.Engine().Settle();
    m_clock.Set(2024, 3, 5, 9, 0, 0);

    ASSERT_TRUE(m_writer.CloseOnlineRecord());
    EXPECT_EQ(Read("2024-03.xml"), kHead +
                                       Item("alice", "2024-03-05 08:07:09", "2024-03-05 09:00:00",
                                            "10.64.0.2", "正常断开"_gbk, "3000", "12000") +
                                       older + kTail);
}

TEST_F(OnlineRecordWriterTest, ADropFillsEndTimeAndReasonAndLeavesTheTrafficEmpty)
{
    m_line.Engine().SetTrafficRate(1000);
    m_line.Connect();
    ASSERT_TRUE(m_writer.OpenOnlineRecord("alice"));
    m_clock.Set(2024, 3, 5, 8, 30, 0);
    ASSERT_TRUE(m_writer.MarkOnlineRecordDropped());
    EXPECT_EQ(Read("2024-03.xml"), kHead +
                                       Item("alice", "2024-03-05 08:07:09", "2024-03-05 08:30:00",
                                            "10.64.0.2", "非法断开"_gbk, "", "") +
                                       kTail);
}

TEST_F(OnlineRecordWriterTest, AClosedTopEntryIsNeverWrittenAgain)
{
    ASSERT_TRUE(m_writer.OpenOnlineRecord("alice"));
    ASSERT_TRUE(m_writer.CloseOnlineRecord());
    const std::string closed = Read("2024-03.xml");
    m_clock.Set(2024, 3, 5, 23, 0, 0);
    EXPECT_FALSE(m_writer.CloseOnlineRecord());
    EXPECT_FALSE(m_writer.MarkOnlineRecordDropped());
    EXPECT_EQ(Read("2024-03.xml"), closed);
}

TEST_F(OnlineRecordWriterTest, ACloseInTheNextMonthWritesNothing)
{
    m_clock.Set(2024, 3, 31, 23, 59, 0);
    ASSERT_TRUE(m_writer.OpenOnlineRecord("alice"));
    const std::string march = Read("2024-03.xml");
    m_clock.Set(2024, 4, 1, 0, 1, 0);
    EXPECT_FALSE(m_writer.CloseOnlineRecord());
    EXPECT_FALSE(m_writer.MarkOnlineRecordDropped());
    EXPECT_FALSE(std::filesystem::exists(MonthFile("2024-04.xml")));
    EXPECT_EQ(Read("2024-03.xml"), march);
}

TEST_F(OnlineRecordWriterTest, ANotWellFormedMonthFileIsLeftToTheOpenOnly)
{
    const std::string broken = kHead + OpenItem("old", "2024-03-01 10:00:00", "") + "<ITEM ";
    Write("2024-03.xml", broken);
    EXPECT_FALSE(m_writer.CloseOnlineRecord());
    EXPECT_FALSE(m_writer.MarkOnlineRecordDropped());
    EXPECT_EQ(Read("2024-03.xml"), broken);

    ASSERT_TRUE(m_writer.OpenOnlineRecord("alice"));
    const std::string after = Read("2024-03.xml");
    EXPECT_EQ(after.find(kHead + OpenItem("alice", "2024-03-05 08:07:09", "")), 0u);
    EXPECT_NE(after.find("old"), std::string::npos);
}

TEST_F(OnlineRecordWriterTest, AMonthFileThatCannotBeReadIsNotReplaced)
{
    // Too large for the document to load; sparse, so it takes no room.
    constexpr std::uintmax_t kSize = std::uintmax_t{5} << 30;
    Write("2024-03.xml", kHead);
    std::filesystem::resize_file(MonthFile("2024-03.xml"), kSize);
    EXPECT_FALSE(m_writer.OpenOnlineRecord("alice"));
    EXPECT_FALSE(m_writer.CloseOnlineRecord());
    EXPECT_FALSE(m_writer.MarkOnlineRecordDropped());
    EXPECT_EQ(std::filesystem::file_size(MonthFile("2024-03.xml")), kSize);
}

TEST_F(OnlineRecordWriterTest, AMonthFileWithoutItsRootGetsTheRootBack)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"declaration only", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"},
    };
    for (const Case& c : cases) {
        Write("2024-03.xml", c.text);
        ASSERT_TRUE(m_writer.OpenOnlineRecord("alice")) << c.name;
        EXPECT_EQ(Read("2024-03.xml"), kHead + OpenItem("alice", "2024-03-05 08:07:09", "") + kTail)
            << c.name;
        ASSERT_TRUE(m_writer.MarkOnlineRecordDropped()) << c.name;
    }
}

TEST_F(OnlineRecordWriterTest, TextsAreEscapedInTheAttributes)
{
    ASSERT_TRUE(m_writer.OpenOnlineRecord("a\"b<c>&"));
    const std::string text = Read("2024-03.xml");
    EXPECT_NE(text.find("user=\"a&quot;b&lt;c&gt;&amp;\""), std::string::npos) << text;
}

TEST_F(OnlineRecordWriterTest, EditsFromSeveralThreadsNeverLoseAnEntry)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            records::OnlineRecordWriter writer(m_clock);
            for (int i = 0; i < kEach; ++i) {
                writer.OpenOnlineRecord("user" + std::to_string(t));
                writer.MarkOnlineRecordDropped();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::string text = Read("2024-03.xml");
    std::size_t items = 0;
    for (std::size_t at = text.find("<ITEM"); at != std::string::npos;
         at = text.find("<ITEM", at + 1))
        ++items;
    EXPECT_EQ(items, static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(text.find(kHead), 0u);
    EXPECT_EQ(text.substr(text.size() - kTail.size()), kTail);
}

} // namespace
