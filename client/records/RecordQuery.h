#pragma once

#include "client/records/RecordFile.h"
#include "client/records/RecordTotals.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace records {

class ILocalClock;
class RecordStore;

// "所有" (CP936): the filter box entry that filters nothing.
const std::string& AllChoice();

// The four filter boxes of the record window, AllChoice() for no filter.
struct RecordFilter
{
    std::string user = AllChoice();
    std::string year = AllChoice();
    std::string month = AllChoice();
    std::string day = AllChoice();
};

// One listed connection: its entry's texts in the block of texts of its
// month file, which the rows of that file share, and its duration read
// once. The cells are made when asked, so a query of years of records
// makes no text per row.
class RecordRow
{
public:
    static constexpr int kColumns = 8;

    RecordRow(int number, std::shared_ptr<const std::string> texts, const PackedEntry& spans,
              std::int64_t seconds)
        : m_texts(std::move(texts)), m_spans(spans), m_number(number), m_seconds(seconds)
    {
    }

    int Number() const { return m_number; } // from 1, running on across files
    std::string_view Text(RecordField field) const { return m_spans.Text(*m_texts, field); }
    // The seconds from its start to its end, in parts.
    DurationParts Duration() const { return SplitDuration(m_seconds); }
    RecordEntry Entry() const;

    // The cell texts (CP936) of "序号", "用户名", "开始时间", "持续时间",
    // "IP地址", "断线原因", "发送", "接收".
    std::string Cell(int column) const;

private:
    std::shared_ptr<const std::string> m_texts;
    PackedEntry m_spans;
    int m_number;
    std::int64_t m_seconds;
};

struct RecordQueryResult
{
    std::vector<RecordRow> rows;
    RecordTotals totals;
    // Month files that loaded; with none the totals line stays as it was.
    int filesRead = 0;
};

// The names of the month files a query with `filter` reads, as paths in
// `folder`, newest month first (names in descending order).
std::vector<std::string> MonthFilesFor(const std::string& folder, const RecordFilter& filter);

// Lists the closed connections of the chosen month files that pass the
// user and day filters, newest first, with their running totals. Files that
// do not load as well-formed documents are skipped.
RecordQueryResult RunRecordQuery(const RecordStore& store, const RecordFilter& filter);

// Every distinct user of every month file, newest file first and in file
// order within a file, open connections included.
std::vector<std::string> DistinctUsers(const RecordStore& store);

// "2009" through the later of "2020" and the clock's year.
std::vector<std::string> YearChoices(const ILocalClock& clock);

// The month file of an entry that starts at `start` ("YYYY-MM..."), in
// `folder`; empty when `start` does not begin with a year and a month, so
// a text from a file can never name a path outside the folder.
std::string MonthFileOfStart(const std::string& folder, const std::string& start);

// Adds a hand-made entry at the top of its month's file (created when
// missing), under the record-file lock.
bool AddRecord(const RecordStore& store, RecordEntry entry);

// Deletes the entry the row shows: the first with the row's user, start,
// end and address in its month's file, under the record-file lock.
bool DeleteRecord(const RecordStore& store, const RecordEntry& entry);

} // namespace records
