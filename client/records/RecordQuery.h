#pragma once

#include "client/records/RecordFile.h"
#include "client/records/RecordTotals.h"

#include <string>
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

// One listed connection.
struct RecordRow
{
    static constexpr int kColumns = 8;

    int number = 0; // from 1, running on across files
    RecordEntry entry;
    DurationParts duration;

    // The cell texts (CP936) of "序号", "用户名", "开始时间", "持续时间",
    // "IP地址", "断线原因", "发送", "接收".
    std::string Cell(int column) const;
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
