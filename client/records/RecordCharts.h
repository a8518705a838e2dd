#pragma once

#include "client/records/RecordQuery.h"

#include <string>
#include <vector>

namespace records {

// One bar of the record charts: the rows of one day or one month, summed
// by the same totals as the window's totals line.
struct ChartBar
{
    std::string label; // "05", "03" or "2024-03-05", "2024-03"; CP936
    RecordTotals totals;
};

// The bars over the rows a query listed: with a month chosen one bar per
// day (every day of the month when the year is chosen too), with only a
// year one bar per month of that year, over everything one bar per month
// from the first to the last. Rows whose start time names no such day or
// month go into a last bar "其他", so the bars always add up to the totals.
std::vector<ChartBar> ChartBars(const std::vector<RecordRow>& rows, const RecordFilter& filter);

} // namespace records
