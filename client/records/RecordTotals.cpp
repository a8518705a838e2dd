#include "client/records/RecordTotals.h"

#include "platform/codepage/Codepage.h"

#include <cctype>
#include <ctime>
#include <mutex>
#include <unordered_map>

using namespace cp936::literals;

namespace records {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// sscanf's "%d": blanks, an optional sign, digits; false without a digit.
bool ReadNumber(const std::string& text, std::size_t& at, long long& value)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    std::size_t i = at;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
    long long number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        number = number * 10 + (text[i] - '0');
    value = negative ? -number : number;
    at = i;
    return true;
}

// The six fields of "%d-%d-%d %d:%d:%d" as far as they read; the rest 0.
void ReadTime(const std::string& text, long long (&fields)[6])
{
    static constexpr char kAfter[6] = {'-', '-', ' ', ':', ':', '\0'};
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        if (!ReadNumber(text, at, fields[i]))
            return;
        if (kAfter[i] == ' ') {
            // A blank in the pattern takes any run of blanks, also none.
            while (at < text.size() && IsBlank(text[at]))
                ++at;
        } else if (kAfter[i] != '\0') {
            if (at >= text.size() || text[at] != kAfter[i])
                return;
            ++at;
        }
    }
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
long long DaysFromCivil(long long y, long long m, long long d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The local clock's offset from UTC in the hour that starts `hourStart`
// seconds (local calendar seconds since 1970). mktime is slow and the
// records of a month share few hours, so offsets are kept once asked.
long long LocalOffset(long long hourStart)
{
    static std::mutex mutex;
    static std::unordered_map<long long, long long> offsets;
    std::lock_guard lock(mutex);
    const auto found = offsets.find(hourStart);
    if (found != offsets.end())
        return found->second;
    const long long days = hourStart >= 0 ? hourStart / 86400 : -((-hourStart + 86399) / 86400);
    std::tm tm{};
    tm.tm_year = 70; // days are counted from 1970
    tm.tm_mday = 1 + static_cast<int>(days);
    tm.tm_hour = static_cast<int>((hourStart - days * 86400) / 3600);
    tm.tm_isdst = -1;
    const std::time_t utc = std::mktime(&tm);
    const long long offset = hourStart - static_cast<long long>(utc);
    if (offsets.size() > 100000)
        offsets.clear();
    offsets.emplace(hourStart, offset);
    return offset;
}

// Seconds since the epoch of a local time read with the record pattern;
// out-of-range fields carry over as mktime does.
long long LocalSeconds(const std::string& text)
{
    long long f[6] = {};
    ReadTime(text, f);
    long long year = f[0];
    long long month = f[1] - 1; // 0-based, may be out of range
    year += month >= 0 ? month / 12 : -((11 - month) / 12);
    month -= (month >= 0 ? month / 12 : -((11 - month) / 12)) * 12;
    const long long civil =
        (DaysFromCivil(year, month + 1, 1) + f[2] - 1) * 86400 + f[3] * 3600 + f[4] * 60 + f[5];
    const long long hour = civil >= 0 ? civil / 3600 * 3600 : -((-civil + 3599) / 3600) * 3600;
    return civil - LocalOffset(hour);
}

} // namespace

DurationParts SplitDuration(std::int64_t seconds)
{
    DurationParts parts;
    parts.seconds = seconds % 60;
    parts.minutes = seconds / 60;
    if (parts.minutes > 59) {
        parts.hours = seconds / 3600;
        parts.minutes %= 60;
    }
    return parts;
}

std::string DurationText(const DurationParts& parts)
{
    if (parts.hours != 0) {
        return std::to_string(parts.hours) + "小时"_gbk + std::to_string(parts.minutes) +
               "分钟"_gbk + std::to_string(parts.seconds) + "秒"_gbk;
    }
    if (parts.minutes != 0)
        return std::to_string(parts.minutes) + "分钟"_gbk + std::to_string(parts.seconds) +
               "秒"_gbk;
    return std::to_string(parts.seconds) + "秒"_gbk;
}

std::int64_t SecondsBetween(const std::string& start, const std::string& end)
{
    return LocalSeconds(end) - LocalSeconds(start);
}

std::string GroupedDigits(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    const std::size_t sign = value < 0 ? 1 : 0;
    std::string out = digits.substr(0, sign);
    const std::size_t count = digits.size() - sign;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0 && (count - i) % 3 == 0)
            out += ',';
        out += digits[sign + i];
    }
    return out;
}

std::int64_t ByteCount(const std::string& text)
{
    std::size_t at = 0;
    long long value = 0;
    return ReadNumber(text, at, value) ? value : 0;
}

void RecordTotals::Add(const DurationParts& parts, std::int64_t sent, std::int64_t received)
{
    ++m_count;
    m_sum.hours += parts.hours;
    m_sum.minutes += parts.minutes;
    m_sum.seconds += parts.seconds;
    m_sent += sent;
    m_received += received;
}

DurationParts RecordTotals::Time() const
{
    DurationParts time = m_sum;
    if (time.seconds >= 60) {
        time.minutes += time.seconds / 60;
        time.seconds %= 60;
    }
    if (time.minutes > 59) {
        time.hours += time.minutes / 60;
        time.minutes %= 60;
    }
    return time;
}

std::string RecordTotals::Line() const
{
    return "总计      次数："_gbk + std::to_string(m_count) + "      时间："_gbk +
           DurationText(Time()) + "      总流量："_gbk + GroupedDigits(Traffic()) + "字节"_gbk;
}

} // namespace records
