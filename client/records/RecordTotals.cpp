#include "client/records/RecordTotals.h"

#include "platform/codepage/Codepage.h"

#include <array>
#include <cstdint>
#include <cstring>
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

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// sscanf's "%d": blanks, an optional sign, digits; false without a digit.
bool ReadNumber(std::string_view text, std::size_t& at, long long& value)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    std::size_t i = at;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    if (i >= text.size() || !IsDigit(text[i]))
        return false;
    long long number = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        number = number * 10 + (text[i] - '0');
    value = negative ? -number : number;
    at = i;
    return true;
}

[[gnu::always_inline]] inline std::uint64_t Word(const char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether the eight bytes `have` are digits where `shape` has '0' and equal
// to `shape` elsewhere.
[[gnu::always_inline]] inline bool HasShape(std::uint64_t have, std::uint64_t shape)
{
    constexpr std::uint64_t kZeros = 0x3030303030303030u;
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u;
    // 0xFF in each byte where the shape has '0'.
    std::uint64_t digits = ~(shape ^ kZeros);
    digits &= digits >> 4;
    digits &= digits >> 2;
    digits &= digits >> 1;
    digits = (digits & 0x0101010101010101u) * 0xFF;
    const std::uint64_t d = have & digits;
    // A byte 0x30..0x3F plus 6 stays below 0x40 only for 0x30..0x39; no
    // byte carries into the next.
    return (have & ~digits) == (shape & ~digits) && (d & kHigh) == (kZeros & digits) &&
           ((d + (0x0606060606060606u & digits)) & kHigh) == (kZeros & digits);
}

constexpr std::string_view kWrittenShape = "0000-00-00 00:00:00";

// Whether `text` could be a time as the client writes it: as long as the
// shape, or longer with no digit after it.
[[gnu::always_inline]] inline bool WrittenLength(std::string_view text)
{
    return text.size() == kWrittenShape.size() ||
           (text.size() > kWrittenShape.size() && !IsDigit(text[kWrittenShape.size()]));
}

// The number of the `digits` digits at `at`.
[[gnu::always_inline]] inline long long Digits(std::string_view text, std::size_t at,
                                               std::size_t digits)
{
    long long value = 0;
    for (std::size_t i = at; i < at + digits; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// The hours, minutes and seconds of a written time into fields 3..5, the
// text being of the written length.
[[gnu::always_inline]] inline bool ReadWrittenClock(std::string_view text, long long (&fields)[6])
{
    constexpr std::size_t kClock = 11;
    if (!HasShape(Word(text.data() + kClock), Word(kWrittenShape.data() + kClock)))
        return false;
    fields[3] = Digits(text, 11, 2);
    fields[4] = Digits(text, 14, 2);
    fields[5] = Digits(text, 17, 2);
    return true;
}

// The six fields of a time as the client writes it, "2024-03-05 08:07:09"
// (nothing or no digit after it); false for any other text.
[[gnu::always_inline]] inline bool ReadWrittenTime(std::string_view text, long long (&fields)[6])
{
    // Three overlapping 8-byte words cover the 19 bytes; each is held to
    // the shape at once.
    if (!WrittenLength(text) || !HasShape(Word(text.data()), Word(kWrittenShape.data())) ||
        !HasShape(Word(text.data() + 8), Word(kWrittenShape.data() + 8)) ||
        !ReadWrittenClock(text, fields))
        return false;
    fields[0] = Digits(text, 0, 4);
    fields[1] = Digits(text, 5, 2);
    fields[2] = Digits(text, 8, 2);
    return true;
}

// The six fields of "%d-%d-%d %d:%d:%d" as far as they read; the rest 0.
void ReadTime(std::string_view text, long long (&fields)[6])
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

// The local clock's offsets from UTC in the 24 hours of one day, those asked
// so far.
struct DayOffsets
{
    std::uint32_t known = 0; // bit h: hour h asked
    std::array<long long, 24> offsets{};
};

// The local clock's offset from UTC in hour `hour` of day `day` since
// 1970 (local calendar), through mktime.
long long MakeLocalOffset(long long day, int hour)
{
    std::tm tm{};
    tm.tm_year = 70; // days are counted from 1970
    tm.tm_mday = 1 + static_cast<int>(day);
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    const std::time_t utc = std::mktime(&tm);
    return day * 86400 + hour * 3600 - static_cast<long long>(utc);
}

// Day `day` (since 1970) with the hours of the mask `hours` known. mktime
// is slow and the records of a month share few hours, so offsets are kept
// once asked.
DayOffsets SharedDayOffsets(long long day, std::uint32_t hours)
{
    static std::mutex mutex;
    static std::unordered_map<long long, DayOffsets> days;
    std::lock_guard lock(mutex);
    if (days.size() > 5000)
        days.clear();
    DayOffsets& offsets = days[day];
    for (std::uint32_t missing = hours & ~offsets.known; missing != 0; missing &= missing - 1) {
        const int hour = __builtin_ctz(missing);
        offsets.offsets[static_cast<std::size_t>(hour)] = MakeLocalOffset(day, hour);
    }
    offsets.known |= hours;
    return offsets;
}

// Day `day` with the hours of `hours` known, first from the days this
// thread asked last: the shared days take a lock, and the days of a month
// fall into distinct slots here.
const DayOffsets& KnownDay(long long day, std::uint32_t hours)
{
    // A slot's key is its day's complement; a zeroed slot knows no hour.
    struct Recent
    {
        long long key;
        DayOffsets day;
    };
    thread_local std::array<Recent, 32> recent;
    Recent& slot = recent[static_cast<std::size_t>(day) % recent.size()];
    if (slot.key != ~day || (slot.day.known & hours) != hours)
        slot = {~day, SharedDayOffsets(day, hours)};
    return slot.day;
}

// The offset in the hour that starts `hourStart`.
long long LocalOffset(long long hourStart)
{
    const long long day = hourStart >= 0 ? hourStart / 86400 : -((-hourStart + 86399) / 86400);
    const int hour = static_cast<int>((hourStart - day * 86400) / 3600);
    return KnownDay(day, 1u << hour).offsets[static_cast<std::size_t>(hour)];
}

// The day since 1970 on which month `month` (1-based, may be out of range:
// it carries into the year as mktime does) of `year` starts.
long long MonthStartDay(long long year, long long month)
{
    // The month this thread asked last: the entries of a month file are of
    // one month.
    struct Last
    {
        bool known;
        long long year, month, day;
    };
    thread_local Last last;
    if (last.known && last.year == year && last.month == month)
        return last.day;
    const long long zeroBased = month - 1;
    const long long years = zeroBased >= 0 ? zeroBased / 12 : -((11 - zeroBased) / 12);
    last = {true, year, month, DaysFromCivil(year + years, zeroBased - years * 12 + 1, 1)};
    return last.day;
}

// Local calendar seconds since 1970 of the fields of a time in the month
// starting on day `monthStart`; days, hours, minutes and seconds out of
// range carry over.
long long CivilSeconds(const long long (&f)[6], long long monthStart)
{
    return (monthStart + f[2] - 1) * 86400 + f[3] * 3600 + f[4] * 60 + f[5];
}

long long HourStart(long long civil)
{
    return civil >= 0 ? civil / 3600 * 3600 : -((-civil + 3599) / 3600) * 3600;
}

// Each byte k of the word of digits `word` (low nibbles) becomes ten times
// digit k plus digit k + 1, so that a pair of digits is read at once. No
// byte carries: at most 10 × 15 + 15.
[[gnu::always_inline]] inline std::uint64_t DigitPairs(std::uint64_t word)
{
    const std::uint64_t digits = word & 0x0F0F0F0F0F0F0F0Fu;
    return digits * 10 + (digits >> 8);
}

[[gnu::always_inline]] inline long long PairAt(std::uint64_t pairs, int byte)
{
    return static_cast<long long>((pairs >> (8 * byte)) & 0xFF);
}

// The seconds of the day of the written clock "HH:MM:SS" (already held to
// its shape); -1 when it is no real time of day.
[[gnu::always_inline]] inline long long TimeOfDay(std::uint64_t clock)
{
    const std::uint64_t pairs = DigitPairs(clock);
    const long long hours = PairAt(pairs, 0), minutes = PairAt(pairs, 3),
                    seconds = PairAt(pairs, 6);
    if (hours > 23 || minutes > 59 || seconds > 59)
        return -1;
    return hours * 3600 + minutes * 60 + seconds;
}

// The seconds from `start` to `end` when both are written as the client
// writes them, on one date, at real times of day: the date is read once,
// and its offsets only when the hours differ. False for any other times.
[[gnu::always_inline]] inline bool SecondsOnOneWrittenDate(std::string_view start,
                                                           std::string_view end, long long& seconds)
{
    constexpr std::size_t kClock = 11; // the date and the blank before it
    const char* const shape = kWrittenShape.data();
    if (!WrittenLength(start) || !WrittenLength(end))
        return false;
    const char* const from = start.data();
    const char* const to = end.data();
    // Two overlapping words cover the date and the blank.
    if (Word(from) != Word(to) || Word(from + kClock - 8) != Word(to + kClock - 8) ||
        !HasShape(Word(from), Word(shape)) || !HasShape(Word(from + 8), Word(shape + 8)) ||
        !HasShape(Word(from + kClock), Word(shape + kClock)) ||
        !HasShape(Word(to + kClock), Word(shape + kClock)))
        return false;
    const long long first = TimeOfDay(Word(from + kClock));
    const long long last = TimeOfDay(Word(to + kClock));
    if (first < 0 || last < 0)
        return false;
    const long long firstHour = first / 3600;
    const long long lastHour = last / 3600;
    // Within one hour the clock's offset cancels out.
    if (firstHour == lastHour) {
        seconds = last - first;
        return true;
    }
    const std::uint64_t date = DigitPairs(Word(from));
    const long long day = MonthStartDay(PairAt(date, 0) * 100 + PairAt(date, 2), PairAt(date, 5)) +
                          PairAt(DigitPairs(Word(from + 8)), 0) - 1;
    const DayOffsets& offsets = KnownDay(day, (1u << firstHour) | (1u << lastHour));
    seconds = (last - offsets.offsets[static_cast<std::size_t>(lastHour)]) -
              (first - offsets.offsets[static_cast<std::size_t>(firstHour)]);
    return true;
}

} // namespace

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

std::int64_t SecondsBetween(std::string_view start, std::string_view end)
{
    // A connection mostly ends on the date it started.
    long long seconds = 0;
    if (SecondsOnOneWrittenDate(start, end, seconds))
        return seconds;
    long long from[6] = {}, to[6] = {};
    if (!ReadWrittenTime(start, from))
        ReadTime(start, from);
    if (!ReadWrittenTime(end, to))
        ReadTime(end, to);
    const long long fromMonth = MonthStartDay(from[0], from[1]);
    const long long toMonth =
        from[0] == to[0] && from[1] == to[1] ? fromMonth : MonthStartDay(to[0], to[1]);
    const long long first = CivilSeconds(from, fromMonth);
    const long long last = CivilSeconds(to, toMonth);
    const long long firstHour = HourStart(first);
    const long long lastHour = HourStart(last);
    // Within one hour the clock's offset cancels out.
    if (firstHour == lastHour)
        return last - first;
    return (last - LocalOffset(lastHour)) - (first - LocalOffset(firstHour));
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

std::int64_t ByteCountByPattern(std::string_view text)
{
    std::size_t at = 0;
    long long value = 0;
    return ReadNumber(text, at, value) ? value : 0;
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
