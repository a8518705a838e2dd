#include "client/records/RecordCharts.h"

#include "platform/codepage/Codepage.h"

#include <algorithm>
#include <cctype>
#include <map>

using namespace cp936::literals;

namespace records {
namespace {

bool Digits(std::string_view text, std::size_t from, std::size_t count)
{
    if (text.size() < from + count)
        return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// "2024-03" of a start time, empty when it has none.
std::string MonthOf(std::string_view start)
{
    return Digits(start, 0, 4) && start.size() > 4 && start[4] == '-' && Digits(start, 5, 2)
               ? std::string(start.substr(0, 7))
               : std::string();
}

// "2024-03-05" of a start time, empty when it has none.
std::string DayOf(std::string_view start)
{
    const std::string month = MonthOf(start);
    return !month.empty() && start.size() > 7 && start[7] == '-' && Digits(start, 8, 2)
               ? std::string(start.substr(0, 10))
               : std::string();
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[(month - 1) % 12];
}

std::string TwoDigits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// The bars in order, keyed by what KeyOf gives a row; rows with a key
// outside the bars go to "其他".
class BarSet
{
public:
    void AddBar(const std::string& key, const std::string& label)
    {
        m_index.emplace(key, m_bars.size());
        m_bars.push_back({label, {}});
    }
    void Add(const std::string& key, const RecordRow& row)
    {
        const auto found = m_index.find(key);
        ChartBar* bar = found != m_index.end() ? &m_bars[found->second] : &Other();
        bar->totals.Add(row.Duration(), ByteCount(row.Text(RecordField::Send)),
                        ByteCount(row.Text(RecordField::Recv)));
    }
    std::vector<ChartBar> Take()
    {
        if (m_other.totals.Count() != 0)
            m_bars.push_back(std::move(m_other));
        return std::move(m_bars);
    }

private:
    ChartBar& Other()
    {
        m_other.label = "其他"_gbk;
        return m_other;
    }

    std::vector<ChartBar> m_bars;
    std::map<std::string, std::size_t> m_index;
    ChartBar m_other;
};

} // namespace

std::vector<ChartBar> ChartBars(const std::vector<RecordRow>& rows, const RecordFilter& filter)
{
    const bool year = filter.year != AllChoice();
    const bool month = filter.month != AllChoice();
    BarSet bars;
    if (month && year) {
        const int y = std::atoi(filter.year.c_str());
        const int m = std::atoi(filter.month.c_str());
        for (int day = 1; day <= DaysInMonth(y, std::clamp(m, 1, 12)); ++day)
            bars.AddBar(filter.year + "-" + filter.month + "-" + TwoDigits(day), TwoDigits(day));
        for (const RecordRow& row : rows)
            bars.Add(DayOf(row.Text(RecordField::StartTime)), row);
        return bars.Take();
    }
    if (month) {
        std::vector<std::string> days;
        for (const RecordRow& row : rows)
            days.push_back(DayOf(row.Text(RecordField::StartTime)));
        std::sort(days.begin(), days.end());
        days.erase(std::unique(days.begin(), days.end()), days.end());
        for (const std::string& day : days) {
            if (!day.empty())
                bars.AddBar(day, day);
        }
        for (const RecordRow& row : rows)
            bars.Add(DayOf(row.Text(RecordField::StartTime)), row);
        return bars.Take();
    }
    if (year) {
        for (int m = 1; m <= 12; ++m)
            bars.AddBar(filter.year + "-" + TwoDigits(m), TwoDigits(m));
        for (const RecordRow& row : rows)
            bars.Add(MonthOf(row.Text(RecordField::StartTime)), row);
        return bars.Take();
    }
    std::string first, last;
    for (const RecordRow& row : rows) {
        const std::string m = MonthOf(row.Text(RecordField::StartTime));
        if (m.empty())
            continue;
        if (first.empty() || m < first)
            first = m;
        if (last.empty() || m > last)
            last = m;
    }
    if (!first.empty()) {
        int y = std::atoi(first.substr(0, 4).c_str());
        int m = std::atoi(first.substr(5, 2).c_str());
        for (std::string key = first; key <= last;) {
            bars.AddBar(key, key);
            if (++m > 12) {
                m = 1;
                ++y;
            }
            key = std::to_string(y) + "-" + TwoDigits(m);
        }
    }
    for (const RecordRow& row : rows)
        bars.Add(MonthOf(row.Text(RecordField::StartTime)), row);
    return bars.Take();
}

} // namespace records
