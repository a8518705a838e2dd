#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace records {

// The three parts of a connection's duration as the record window shows
// them: with integer division toward zero, s = seconds mod 60; m = seconds
// / 60; past 59 minutes h = seconds / 3600 and m = m mod 60, else h = 0.
struct DurationParts
{
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;

    std::int64_t TotalSeconds() const { return hours * 3600 + minutes * 60 + seconds; }
};

inline DurationParts SplitDuration(std::int64_t seconds)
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

// "1小时2分钟5秒", "2分钟5秒", "59秒" (CP936).
std::string DurationText(const DurationParts& parts);

// Local times "%d-%d-%d %d:%d:%d" apart, in seconds: end minus start. Fields
// the pattern cannot read count as 0, as a partly read text does.
std::int64_t SecondsBetween(std::string_view start, std::string_view end);

// "1,234,567": groups of three digits from the right.
std::string GroupedDigits(std::int64_t value);

// A byte count as sscanf's "%d" reads it (leading blanks, a sign; 0 when
// no digit).
std::int64_t ByteCountByPattern(std::string_view text);

// A byte count as stored (signed decimal, leading blanks; 0 when none).
// Inline: a query reads two per row.
inline std::int64_t ByteCount(std::string_view text)
{
    // As the client writes them: digits alone, too few to overflow.
    constexpr std::size_t kSafeDigits = 18;
    if (!text.empty() && text.size() <= kSafeDigits) {
        long long value = 0;
        std::size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10 + (text[i] - '0');
        if (i == text.size())
            return value;
    }
    return ByteCountByPattern(text);
}

// The running sums of the listed rows: their number, the three duration
// parts summed separately, and the bytes sent and received.
class RecordTotals
{
public:
    void Add(const DurationParts& parts, std::int64_t sent, std::int64_t received)
    {
        ++m_count;
        m_sum.hours += parts.hours;
        m_sum.minutes += parts.minutes;
        m_sum.seconds += parts.seconds;
        m_sent += sent;
        m_received += received;
    }

    int Count() const { return m_count; }
    // The summed parts with whole minutes of the seconds carried into the
    // minutes and whole hours of the minutes into the hours.
    DurationParts Time() const;
    std::int64_t Sent() const { return m_sent; }
    std::int64_t Received() const { return m_received; }
    std::int64_t Traffic() const { return m_sent + m_received; }

    // "总计      次数：N      时间：…      总流量：…字节" (CP936).
    std::string Line() const;

private:
    int m_count = 0;
    DurationParts m_sum;
    std::int64_t m_sent = 0;
    std::int64_t m_received = 0;
};

} // namespace records
