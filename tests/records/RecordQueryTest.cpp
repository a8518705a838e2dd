#include "client/records/RecordQuery.h"

#include "client/records/OnlineRecordWriter.h"
#include "client/records/RecordCharts.h"
#include "client/records/RecordExport.h"
#include "client/records/RecordStore.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/AtomicFile.h"
#include "tests/records/ManualLocalClock.h"
#include "tests/records/MonthFolder.h"
#include "tests/records/RecordLine.h"
#include "tests/support/TempProgramFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <time.h>

using namespace cp936::literals;
using records::RecordEntry;
using records::RecordFilter;

namespace {

const std::string& kHead = recordtest::kMonthHead;
const std::string& kTail = recordtest::kMonthTail;

RecordEntry Closed(const std::string& user, const std::string& start, const std::string& end,
                   const std::string& sent = "100", const std::string& received = "200")
{
    return {user, start, end, "10.64.0.2", "正常断开"_gbk, sent, received};
}

RecordEntry Dropped(const std::string& user, const std::string& start, const std::string& end)
{
    return {user, start, end, "10.64.0.2", "非法断开"_gbk, "", ""};
}

RecordEntry Open(const std::string& user, const std::string& start)
{
    return {user, start, "", "10.64.0.2", "", "", ""};
}

RecordFilter Filter(const std::string& user, const std::string& year, const std::string& month,
                    const std::string& day)
{
    const auto choice = [](const std::string& text) {
        return text == "*" ? records::AllChoice() : text;
    };
    return {choice(user), choice(year), choice(month), choice(day)};
}

const RecordFilter kAll = Filter("*", "*", "*", "*");

class RecordQueryTest : public ::testing::Test
{
protected:
    void WriteMonth(const std::string& name, const std::vector<RecordEntry>& entries) const
    {
        m_months.Write(name, entries);
    }
    std::string Read(const std::string& name) const { return m_months.Read(name); }
    records::RecordQueryResult Query(const RecordFilter& filter) const
    {
        return records::RunRecordQuery(m_store, filter);
    }
    static std::vector<std::string> Users(const records::RecordQueryResult& result)
    {
        std::vector<std::string> users;
        for (const records::RecordRow& row : result.rows)
            users.push_back(std::to_string(row.Number()) + ":" + row.Entry().user);
        return users;
    }

    TempProgramFolder m_folder;
    recordtest::ManualLocalClock m_clock{2024, 3, 5, 8, 7, 9};
    records::RecordStore m_store{m_folder.Path() + "data/record/", m_clock};
    recordtest::MonthFolder m_months{m_store.Folder()};
};

TEST_F(RecordQueryTest, AllFiltersListTheClosedConnectionsNewestMonthFirst)
{
    WriteMonth("2009-05.xml", {Closed("d", "2009-05-02 10:00:00", "2009-05-02 10:00:10"),
                               Closed("e", "2009-05-01 10:00:00", "2009-05-01 10:00:10")});
    WriteMonth("2009-06.xml", {Open("live", "2009-06-04 10:00:00"),
                               Closed("a", "2009-06-03 10:00:00", "2009-06-03 10:00:10"),
                               Closed("b", "2009-06-02 10:00:00", "2009-06-02 10:00:10"),
                               Closed("c", "2009-06-01 10:00:00", "2009-06-01 10:00:10")});
    const records::RecordQueryResult result = Query(kAll);
    EXPECT_EQ(Users(result), (std::vector<std::string>{"1:a", "2:b", "3:c", "4:d", "5:e"}));
    EXPECT_EQ(result.filesRead, 2);
    EXPECT_EQ(result.totals.Line(), "总计      次数：5      时间：50秒      总流量：1,500字节"_gbk);
    EXPECT_EQ(result.rows[0].Cell(2), "2009-06-03 10:00:00");
    EXPECT_EQ(result.rows[0].Cell(3), "10秒"_gbk);
}

TEST_F(RecordQueryTest, TheFiltersChooseFilesAndEntries)
{
    WriteMonth("2009-06.xml", {Closed("alice", "2009-06-15 05:00:00", "2009-06-15 05:00:01"),
                               Closed("alice", "2009-06-05 23:59:10", "2009-06-05 23:59:11"),
                               Closed("Alice", "2009-06-05 01:00:00", "2009-06-05 01:00:01")});
    WriteMonth("2010-06.xml", {Closed("bob", "2010-06-01 10:00:00", "2010-06-01 10:00:01")});
    WriteMonth("2010-07.xml", {Closed("carol", "2010-07-01 10:00:00", "2010-07-01 10:00:01")});
    struct Case
    {
        RecordFilter filter;
        std::vector<std::string> users;
    };
    const Case cases[] = {
        {Filter("*", "*", "06", "*"), {"1:bob", "2:alice", "3:alice", "4:Alice"}},
        {Filter("*", "2010", "*", "*"), {"1:carol", "2:bob"}},
        {Filter("*", "2010", "06", "*"), {"1:bob"}},
        {Filter("*", "2009", "06", "05"), {"1:alice", "2:Alice"}},
        {Filter("Alice", "*", "*", "*"), {"1:Alice"}},
        {Filter("alice", "2009", "*", "15"), {"1:alice"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Users(Query(c.filter)), c.users) << c.filter.user << " " << c.filter.year << " "
                                                   << c.filter.month << " " << c.filter.day;
    }
}

TEST_F(RecordQueryTest, AMissingFileReadsNothingAndNoMatchingDayGivesTheZeroLine)
{
    const records::RecordQueryResult missing = Query(Filter("*", "2009", "06", "*"));
    EXPECT_TRUE(missing.rows.empty());
    EXPECT_EQ(missing.filesRead, 0) << "the totals line stays as it was";

    WriteMonth("2009-06.xml", {Closed("a", "2009-06-03 10:00:00", "2009-06-03 10:00:10")});
    const records::RecordQueryResult none = Query(Filter("*", "2009", "06", "07"));
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.filesRead, 1);
    EXPECT_EQ(none.totals.Line(), "总计      次数：0      时间：0秒      总流量：0字节"_gbk);
}

TEST_F(RecordQueryTest, ADroppedConnectionHasEmptyTrafficCellsAndAddsNoTraffic)
{
    WriteMonth("2009-06.xml",
               {Dropped("a", "2009-06-03 10:00:00", "2009-06-03 10:00:59"),
                Closed("b", "2009-06-02 10:00:00", "2009-06-02 10:00:01", "999", "0")});
    const records::RecordQueryResult result = Query(kAll);
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0].Cell(5), "非法断开"_gbk);
    EXPECT_EQ(result.rows[0].Cell(6), "");
    EXPECT_EQ(result.rows[0].Cell(7), "");
    EXPECT_EQ(result.totals.Traffic(), 999);
}

// The cells of a row as made from the entry its file holds: what the row's
// packed texts must give.
std::vector<std::string> CellsOf(int number, const RecordEntry& entry)
{
    return {std::to_string(number),
            entry.user,
            entry.startTime,
            records::DurationText(
                records::SplitDuration(records::SecondsBetween(entry.startTime, entry.endTime))),
            entry.ip,
            entry.errorCode,
            entry.send,
            entry.recv};
}

TEST_F(RecordQueryTest, RowsGiveTheEntriesAndCellsTheirFilesHold)
{
    const std::string longName(300, 'n');
    WriteMonth("2009-06.xml",
               {Closed("a&b<c>\"d'", "2009-06-03 10:00:00", "2009-06-03 10:00:10", "&amp;", "1"),
                Closed("用户"_gbk, "2009-6-3 9:0:0", "2009-06-03  09:59:59x", " 42", "-7"),
                Closed(longName, "2009-06-02 10:00:00", "2009-06-02 10:00:0199", "", ""),
                Open("live", "2009-06-02 09:00:00"),
                Closed("", "bad", "2009-06-01 10:00:00", "9000000000", "x"),
                {"ip", "2009-06-01 09:00:00", "2009-06-01 09:00:01", "", "", "1", "2"}});
    // Not in the client's layout: read through the document.
    ASSERT_TRUE(sys::WriteFileAtomically(
        m_store.Folder() + "2009-05.xml",
        "<?xml version=\"1.0\"?>\n<record>\n"
        "  <ITEM recv=\"5\" send=\"4\" error_code=\"&#x41;\" ip=\"10.0.0.1\"\n"
        "        end_time=\"2009-05-01 10:00:00\" start_time=\"2009-05-01 09:00:00\" "
        "user=\"x&amp;y\"/>\n"
        "  <ITEM user=\"z\" start_time=\"2009-05-01 08:00:00\" end_time=\"2009-05-01 08:00:30\"/>\n"
        "</record>\n"));

    std::vector<RecordEntry> closed;
    for (const char* name : {"2009-06.xml", "2009-05.xml"}) {
        records::RecordFile file;
        ASSERT_EQ(file.Load(m_store.Folder() + name), records::RecordFile::Status::WellFormed);
        for (const RecordEntry& entry : file.Entries()) {
            if (!entry.IsOpen())
                closed.push_back(entry);
        }
    }
    ASSERT_EQ(closed.size(), 7u);
    EXPECT_EQ(closed[5].user, "x&y");
    EXPECT_EQ(closed[5].errorCode, "A");

    const records::RecordQueryResult result = Query(kAll);
    ASSERT_EQ(result.rows.size(), closed.size());
    records::RecordTotals totals;
    for (std::size_t i = 0; i < closed.size(); ++i) {
        const records::RecordRow& row = result.rows[i];
        EXPECT_EQ(row.Entry(), closed[i]) << i;
        std::vector<std::string> cells;
        for (int column = 0; column < records::RecordRow::kColumns; ++column)
            cells.push_back(row.Cell(column));
        EXPECT_EQ(cells, CellsOf(static_cast<int>(i) + 1, closed[i])) << i;
        totals.Add(
            records::SplitDuration(records::SecondsBetween(closed[i].startTime, closed[i].endTime)),
            records::ByteCount(closed[i].send), records::ByteCount(closed[i].recv));
    }
    EXPECT_EQ(result.totals.Line(), totals.Line());
    EXPECT_EQ(result.rows[0].Text(records::RecordField::User), "a&b<c>\"d'");
    EXPECT_EQ(result.rows[2].Cell(3), "3分钟19秒"_gbk) << "seconds 0199 read as 199";

    // A copied row keeps its file's texts alive on its own.
    std::vector<records::RecordRow> copies;
    {
        const records::RecordQueryResult again = Query(kAll);
        copies.assign(again.rows.begin(), again.rows.end());
    }
    ASSERT_EQ(copies.size(), closed.size());
    EXPECT_EQ(copies.back().Entry(), closed.back());
}

TEST_F(RecordQueryTest, ADayFilterPassesOverStartTimesWithoutADay)
{
    WriteMonth("2009-06.xml", {Closed("short", "2009", "2009-06-05 10:00:00"),
                               Closed("cut", "2009-06-0", "2009-06-05 10:00:00"),
                               Closed("day", "2009-06-05 09:00:00", "2009-06-05 10:00:00")});
    EXPECT_EQ(Users(Query(Filter("*", "2009", "06", "05"))), (std::vector<std::string>{"1:day"}));
}

TEST(RecordTotals, WrittenTimesReadAsThePatternReadsThem)
{
    // Each pair: a time as the client writes it, and the same time in a form
    // the general pattern reads.
    struct Case
    {
        const char* written;
        const char* other;
    };
    const Case cases[] = {
        {"2009-06-05 10:00:30", "2009-6-5 10:0:30"},
        {"2009-06-05 10:00:30", " 2009-06-05 10:00:30"},
        {"2009-06-05 10:00:30 ", "2009-06-05    10:00:30"},
        {"2009-06-05 10:00:30x", "+2009-06-05 10:00:30"},
        {"2009-06-05 10:05:01", "2009-06-05 10:00:301"},
        {"2009-06-05 00:00:00", "2009-06-05 0:0:0:"},
        {"2009-06-04 23:59:59", "2009-06-05 00:00:-1"},
        {"2000-02-29 12:00:00", "2000-02-29 12:00:00"},
        {"1970-01-01 00:00:00", "1970-1-1 0:0:0"},
        {"2009-06-05 10:00:00", "2009-06-05 10"},
        {"2009-06-05 00:00:00", "2009-06-05 :00:00"},
        {"2009-06-01 00:00:00", "2009-06-1x 10:00:00"},
        {"2009-06-01 00:00:00", "2009-06-1 0a:00:00"},
        {"2009-06-05 10:00:00", "2009-06-05 10:00:"},
        {"2009-06-05 10:00:00", "2009-06-05 10:00:0x"},
        {"2009-06-05 10:01:30", "2009-06-05 10:00:90"},
        {"2009-06-06 01:00:00", "2009-06-05 25:00:00"},
    };
    const std::string reference = "2009-06-01 00:00:00";
    for (const Case& c : cases) {
        EXPECT_EQ(records::SecondsBetween(reference, c.written),
                  records::SecondsBetween(reference, c.other))
            << c.written << " / " << c.other;
        // From a start on the written time's date, whose clock alone is
        // then read.
        const std::string sameDate = std::string(c.written).substr(0, 11) + "00:00:00";
        EXPECT_EQ(records::SecondsBetween(sameDate, c.written),
                  records::SecondsBetween(sameDate, c.other))
            << c.written << " / " << c.other << " from " << sameDate;
        EXPECT_EQ(records::SecondsBetween(c.written, sameDate),
                  records::SecondsBetween(c.other, sameDate))
            << c.written << " / " << c.other << " to " << sameDate;
    }
}

TEST(RecordTotals, DurationsReadOnManyThreadsAgreeWithOneThread)
{
    // Times over two years of hours: more days than a thread keeps, so the
    // threads also meet in the shared offsets.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int day = 0; day < 730; day += 3) {
        char start[32], end[32];
        std::snprintf(start, sizeof start, "%04d-%02d-%02d %02d:10:00", 2011 + day / 365,
                      1 + day % 12, 1 + day % 28, day % 24);
        std::snprintf(end, sizeof end, "%04d-%02d-%02d %02d:20:30", 2011 + day / 365, 1 + day % 12,
                      1 + (day + 1) % 28, (day + 5) % 24);
        pairs.emplace_back(start, end);
    }
    const auto durations = [&] {
        std::vector<std::int64_t> seconds;
        for (const auto& [start, end] : pairs)
            seconds.push_back(records::SecondsBetween(start, end));
        return seconds;
    };
    // The threads first, so that they race to fill the shared offsets.
    std::vector<std::vector<std::int64_t>> seen(4);
    std::vector<std::thread> threads;
    for (std::vector<std::int64_t>& result : seen)
        threads.emplace_back([&] { result = durations(); });
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<std::int64_t> expected = durations();
    for (const std::vector<std::int64_t>& result : seen)
        EXPECT_EQ(result, expected);
    ASSERT_EQ(pairs[0], std::make_pair(std::string("2011-01-01 00:10:00"),
                                       std::string("2011-01-02 05:20:30")));
    EXPECT_EQ(expected[0], 29 * 3600 + 10 * 60 + 30);
}

// Sets the process's time zone for its life, then restores the one before.
class TimeZoneForTest
{
public:
    explicit TimeZoneForTest(const char* zone)
    {
        const char* was = std::getenv("TZ");
        m_had = was != nullptr;
        m_before = was ? was : "";
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneForTest()
    {
        if (m_had)
            ::setenv("TZ", m_before.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TimeZoneForTest(const TimeZoneForTest&) = delete;
    TimeZoneForTest& operator=(const TimeZoneForTest&) = delete;

private:
    bool m_had = false;
    std::string m_before;
};

bool HasBerlinZone()
{
    return std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin");
}

TEST(RecordTotals, DurationsAcrossAClockChangeCountRealSeconds)
{
    if (!HasBerlinZone())
        GTEST_SKIP() << "no time zone data";
    const TimeZoneForTest zone("Europe/Berlin");
    // The clocks went from 02:00 to 03:00 on 2009-03-29 and back from 03:00
    // to 02:00 on 2009-10-25; hours of one day hold different offsets.
    EXPECT_EQ(records::SecondsBetween("2009-03-29 01:30:00", "2009-03-29 03:30:00"), 3600);
    EXPECT_EQ(records::SecondsBetween("2009-03-29 00:30:00", "2009-03-29 01:30:00"), 3600);
    EXPECT_EQ(records::SecondsBetween("2009-03-29 03:00:00", "2009-03-29 04:00:00"), 3600);
    EXPECT_EQ(records::SecondsBetween("2009-03-28 12:00:00", "2009-03-29 12:00:00"), 23 * 3600);
    EXPECT_EQ(records::SecondsBetween("2009-10-24 12:00:00", "2009-10-25 12:00:00"), 25 * 3600);
    EXPECT_EQ(records::SecondsBetween("2009-10-25 04:00:00", "2009-10-25 05:00:00"), 3600);
}

TEST(RecordTotals, TimesOnOneDateCountAsThePatternCountsThem)
{
    if (!HasBerlinZone())
        GTEST_SKIP() << "no time zone data";
    const TimeZoneForTest zone("Europe/Berlin");
    // Every pair of hours of both clock-change days and of two plain days
    // (which no other test asks: offsets once asked are kept), in the
    // written form (whose date is then read once) and unpadded (read by the
    // general pattern).
    struct Date
    {
        int year, month, day;
    };
    const Date dates[] = {{2009, 3, 29},  {2009, 10, 25}, {2009, 7, 14},
                          {1969, 12, 31}, {1999, 12, 31}, {2099, 9, 9}};
    const auto written = [](const Date& d, int hour, int minute, int second) {
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                      hour, minute, second);
        return std::string(text);
    };
    const auto unpadded = [](const Date& d, int hour, int minute, int second) {
        char text[32];
        std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", d.year, d.month, d.day, hour, minute,
                      second);
        return std::string(text);
    };
    for (const Date& d : dates) {
        for (int first = 0; first < 24; ++first) {
            for (int last = 0; last < 24; ++last) {
                const std::int64_t seconds =
                    records::SecondsBetween(written(d, first, 59, 7), written(d, last, 0, 59));
                EXPECT_EQ(seconds, records::SecondsBetween(unpadded(d, first, 59, 7),
                                                           unpadded(d, last, 0, 59)))
                    << written(d, first, 59, 7) << " to " << written(d, last, 0, 59);
            }
        }
    }
    // Clocks at the edges of a time of day, and past them (24:00:00,
    // 23:60:00), which the general pattern carries into the next day.
    struct Clock
    {
        int hour, minute, second;
    };
    const Clock clocks[] = {{0, 0, 0},    {23, 59, 59}, {9, 59, 59}, {10, 0, 0},
                            {19, 19, 19}, {24, 0, 0},   {23, 60, 0}, {23, 59, 60}};
    for (const Date& d : dates) {
        for (const Clock& a : clocks) {
            for (const Clock& b : clocks) {
                EXPECT_EQ(records::SecondsBetween(written(d, a.hour, a.minute, a.second),
                                                  written(d, b.hour, b.minute, b.second)),
                          records::SecondsBetween(unpadded(d, a.hour, a.minute, a.second),
                                                  unpadded(d, b.hour, b.minute, b.second)))
                    << written(d, a.hour, a.minute, a.second) << " to "
                    << written(d, b.hour, b.minute, b.second);
            }
        }
    }
    EXPECT_EQ(records::SecondsBetween("2009-03-29 01:59:07", "2009-03-29 03:00:59"), 112);
    EXPECT_EQ(records::SecondsBetween("2009-07-14 23:59:59", "2009-07-14 24:00:00"), 1);
}

TEST(RecordTotals, DurationsSplitAndTotalsCarry)
{
    struct Case
    {
        std::int64_t seconds;
        const char* text;
    };
    const Case cases[] = {{3725, "1小时2分钟5秒"},
                          {125, "2分钟5秒"},
                          {59, "59秒"},
                          {0, "0秒"},
                          {3600, "1小时0分钟0秒"}};
    for (const Case& c : cases)
        EXPECT_EQ(records::DurationText(records::SplitDuration(c.seconds)), cp936::FromUtf8(c.text))
            << c.seconds;

    records::RecordTotals totals;
    totals.Add(records::SplitDuration(50), 0, 0);
    totals.Add(records::SplitDuration(20), 0, 0);
    EXPECT_EQ(records::DurationText(totals.Time()), "1分钟10秒"_gbk);

    EXPECT_EQ(records::GroupedDigits(999), "999");
    EXPECT_EQ(records::GroupedDigits(1000), "1,000");
    EXPECT_EQ(records::GroupedDigits(1234567), "1,234,567");
    EXPECT_EQ(records::GroupedDigits(-1000), "-1,000");

    EXPECT_EQ(records::SecondsBetween("2009-06-05 23:59:10", "2009-06-06 00:01:15"), 125);
    EXPECT_EQ(records::SecondsBetween("2024-02-28 23:00:00", "2024-03-01 00:00:00"), 25 * 3600);
    EXPECT_EQ(records::SecondsBetween("2009-06-05 10:00:30", "2009-06-05 10:xx"), -30)
        << "fields the pattern cannot read count as 0";
}

TEST(RecordTotals, ByteCountsReadAsSignedDecimals)
{
    EXPECT_EQ(records::ByteCount(""), 0);
    EXPECT_EQ(records::ByteCount("  42x"), 42);
    EXPECT_EQ(records::ByteCount("-7"), -7);
    EXPECT_EQ(records::ByteCount("9000000000"), 9000000000LL);
    // Digits alone take a shorter road than the pattern; both must agree.
    struct Case
    {
        const char* text;
        std::int64_t value;
    };
    const Case cases[] = {{"0", 0},
                          {"007", 7},
                          {"5 ", 5},
                          {" 5", 5},
                          {"+5", 5},
                          {"12a", 12},
                          {"a12", 0},
                          {"-", 0},
                          {"999999999999999999", 999999999999999999LL},
                          {"1234567890123456789", 1234567890123456789LL},
                          {"00000000000000000042", 42}};
    for (const Case& c : cases) {
        EXPECT_EQ(records::ByteCount(c.text), c.value) << c.text;
        EXPECT_EQ(records::ByteCountByPattern(c.text), c.value) << c.text;
    }
}

TEST_F(RecordQueryTest, TheYearBoxReachesTheCurrentYear)
{
    std::vector<std::string> years = records::YearChoices(m_clock);
    EXPECT_EQ(years.front(), "2009");
    EXPECT_EQ(years.back(), "2024");
    m_clock.Set(2015, 1, 1, 0, 0, 0);
    EXPECT_EQ(records::YearChoices(m_clock).back(), "2020");
    EXPECT_EQ(records::YearChoices(m_clock).size(), 12u);
}

TEST_F(RecordQueryTest, TheUserBoxListsEveryUserOnceNewestFileFirst)
{
    WriteMonth("2009-05.xml", {Closed("carol", "2009-05-02 10:00:00", "2009-05-02 10:00:10"),
                               Closed("alice", "2009-05-01 10:00:00", "2009-05-01 10:00:10")});
    WriteMonth("2009-06.xml", {Open("bob", "2009-06-04 10:00:00"),
                               Closed("alice", "2009-06-03 10:00:00", "2009-06-03 10:00:10"),
                               Closed("Alice", "2009-06-02 10:00:00", "2009-06-02 10:00:10")});
    EXPECT_EQ(records::DistinctUsers(m_store),
              (std::vector<std::string>{"bob", "alice", "Alice", "carol"}));
}

TEST_F(RecordQueryTest, TheExportHasEightTabbedCellsARowInUtf8AndReplacesTheOldFile)
{
    WriteMonth("2009-06.xml", {Closed("用户"_gbk, "2009-06-03 10:00:00", "2009-06-03 11:02:05"),
                               Dropped("b", "2009-06-02 10:00:00", "2009-06-02 10:00:01")});
    const records::RecordQueryResult result = Query(kAll);
    const std::string path = m_folder.Path() + "export.txt";
    ASSERT_TRUE(records::ExportRows(path, result.rows));
    std::string bytes;
    ASSERT_TRUE(sys::ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes,
              "1\t用户\t2009-06-03 10:00:00\t1小时2分钟5秒\t10.64.0.2\t正常断开\t100\t200\r\n"
              "2\tb\t2009-06-02 10:00:00\t1秒\t10.64.0.2\t非法断开\t\t\r\n");

    const std::vector<records::RecordRow> one(result.rows.begin() + 1, result.rows.end());
    ASSERT_TRUE(records::ExportRows(path, one));
    ASSERT_TRUE(sys::ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "2\tb\t2009-06-02 10:00:00\t1秒\t10.64.0.2\t非法断开\t\t\r\n");
}

TEST_F(RecordQueryTest, AnAddedRecordGoesFirstAndAMonthWithoutAFileGetsOne)
{
    const RecordEntry added = Closed("hand", "2009-06-03 10:00:00", "2009-06-03 11:00:00");
    ASSERT_TRUE(records::AddRecord(m_store, added));
    EXPECT_EQ(Read("2009-06.xml"), kHead + records::RecordLine(added) + kTail);
    EXPECT_EQ(records::RecordLine(added),
              "<ITEM user=\"hand\" start_time=\"2009-06-03 10:00:00\" end_time=\"2009-06-03 "
              "11:00:00\" ip=\"10.64.0.2\" error_code=\"" +
                  "正常断开"_gbk + "\" send=\"100\" recv=\"200\"/>\r\n");

    const RecordEntry older = Closed("older", "2009-06-01 10:00:00", "2009-06-01 11:00:00");
    ASSERT_TRUE(records::AddRecord(m_store, older));
    EXPECT_EQ(Read("2009-06.xml"),
              kHead + records::RecordLine(older) + records::RecordLine(added) + kTail);
}

TEST_F(RecordQueryTest, DeletingARowDeletesOnlyItsOwnEntry)
{
    const RecordEntry alice = Closed("alice", "2009-06-03 10:00:00", "2009-06-03 11:00:00");
    const RecordEntry bob = Closed("bob", "2009-06-03 10:00:00", "2009-06-03 10:30:00");
    const RecordEntry twin = alice;
    WriteMonth("2009-06.xml", {alice, bob, twin});
    ASSERT_TRUE(records::DeleteRecord(m_store, bob));
    EXPECT_EQ(Read("2009-06.xml"),
              kHead + records::RecordLine(alice) + records::RecordLine(twin) + kTail);
    ASSERT_TRUE(records::DeleteRecord(m_store, alice));
    EXPECT_EQ(Read("2009-06.xml"), kHead + records::RecordLine(twin) + kTail)
        << "the first of two equal entries";
    EXPECT_FALSE(records::DeleteRecord(m_store, bob)) << "already gone";
}

TEST_F(RecordQueryTest, AStartTimeNamesOnlyAMonthFileInTheFolder)
{
    EXPECT_EQ(records::MonthFileOfStart("/r/", "2009-06-03 10:00:00"), "/r/2009-06.xml");
    for (const char* start : {"", "2009", "../../x", "2009/06", "20a9-06-01", "2009-0/"})
        EXPECT_EQ(records::MonthFileOfStart("/r/", start), "") << start;
    EXPECT_FALSE(records::AddRecord(m_store, Closed("x", "../../etc", "")));
}

TEST_F(RecordQueryTest, ChartBarsAddUpToTheTotalsLine)
{
    WriteMonth("2009-05.xml", {Closed("d", "2009-05-31 23:00:00", "2009-06-01 01:00:00"),
                               Closed("e", "2009-05-01 10:00:00", "2009-05-01 10:00:50")});
    WriteMonth("2009-07.xml", {Closed("a", "2009-07-03 10:00:00", "2009-07-03 10:20:00", "1", "2"),
                               Dropped("b", "2009-07-03 09:00:00", "2009-07-03 09:00:20"),
                               Closed("c", "bad", "2009-07-01 10:00:10")});
    struct Case
    {
        RecordFilter filter;
        std::size_t bars;
    };
    const Case cases[] = {
        {kAll, 3 + 1},                       // 2009-05 .. 2009-07, and "其他"
        {Filter("*", "2009", "*", "*"), 13}, // twelve months and "其他"
        {Filter("*", "2009", "07", "*"), 32},
        {Filter("*", "*", "05", "*"), 2},
    };
    for (const Case& c : cases) {
        const records::RecordQueryResult result = Query(c.filter);
        const std::vector<records::ChartBar> bars = records::ChartBars(result.rows, c.filter);
        EXPECT_EQ(bars.size(), c.bars) << c.filter.month;
        int count = 0;
        std::int64_t seconds = 0;
        for (const records::ChartBar& bar : bars) {
            count += bar.totals.Count();
            seconds += bar.totals.Time().TotalSeconds();
        }
        EXPECT_EQ(count, result.totals.Count()) << c.filter.month;
        EXPECT_EQ(seconds, result.totals.Time().TotalSeconds()) << c.filter.month;
        std::int64_t traffic = 0;
        for (const records::ChartBar& bar : bars)
            traffic += bar.totals.Traffic();
        EXPECT_EQ(traffic, result.totals.Traffic()) << c.filter.month;
    }
}

TEST_F(RecordQueryTest, HandEditsRacingTheConnectionsOwnRecordsLoseNothing)
{
    recordtest::RecordLine line;
    records::OnlineRecordWriter writer(m_clock, m_store.Folder());
    constexpr int kRounds = 20;
    std::thread connection([&] {
        for (int i = 0; i < kRounds; ++i) {
            writer.OpenOnlineRecord("live");
            writer.MarkOnlineRecordDropped();
        }
    });
    std::thread hand([&] {
        for (int i = 0; i < kRounds; ++i) {
            const RecordEntry entry =
                Closed("hand" + std::to_string(i), "2024-03-01 10:00:00", "2024-03-01 11:00:00");
            records::AddRecord(m_store, entry);
            if (i % 2 == 1)
                records::DeleteRecord(m_store, entry);
        }
    });
    connection.join();
    hand.join();
    // A hand-made entry that went in between an open and its close leaves
    // that connection's entry open, so count the file's entries.
    records::RecordFile file;
    ASSERT_EQ(file.Load(m_store.Folder() + "2024-03.xml"), records::RecordFile::Status::WellFormed);
    int live = 0, handMade = 0;
    for (const RecordEntry& entry : file.Entries())
        (entry.user == "live" ? live : handMade) += 1;
    EXPECT_EQ(live, kRounds);
    EXPECT_EQ(handMade, kRounds / 2);
}

} // namespace
