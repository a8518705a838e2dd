#include "ProfileText.h"

#include "platform/codepage/Codepage.h"

#include <climits>
#include <vector>

namespace profile {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char FoldAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// One line of the file: where it starts and ends (without its line break).
struct Line
{
    std::size_t begin;
    std::size_t end;  // end of the text, before "\r\n" or "\n"
    std::size_t next; // start of the following line
};

std::vector<Line> SplitLines(const std::string& bytes)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        std::size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
        std::size_t end = nl == std::string::npos ? bytes.size() : nl;
        // Only a "\r\n" pair is a line break; a lone '\r' at the very end
        // is text, so a key added after it starts a line of its own.
        if (nl != std::string::npos && end > pos && bytes[end - 1] == '\r')
            --end;
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

// The name of a section header line "[name]", or nothing.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return Trim(line.substr(1));
    return Trim(line.substr(1, close - 1));
}

bool IsComment(std::string_view line)
{
    line = Trim(line);
    return !line.empty() && line.front() == ';';
}

// Splits "key = value" into its trimmed parts; false for lines without '='.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value)
{
    if (IsComment(line))
        return false;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

// Where a section's lines are: the header and the last entry line.
struct SectionSpan
{
    std::size_t header = 0;
    std::size_t lastContent = 0; // last non-blank line of the section
    bool found = false;
};

SectionSpan FindSection(const std::vector<Line>& lines, const std::string& bytes,
                        std::string_view section)
{
    SectionSpan span;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view text(bytes.data() + lines[i].begin, lines[i].end - lines[i].begin);
        auto name = SectionName(text);
        if (span.found) {
            if (name)
                break;
            if (!Trim(text).empty())
                span.lastContent = i;
            continue;
        }
        if (name && NamesEqual(*name, section)) {
            span.found = true;
            span.header = i;
            span.lastContent = i;
        }
    }
    return span;
}

std::string LineBreakOf(const std::string& bytes)
{
    return bytes.find("\r\n") != std::string::npos || bytes.find('\n') == std::string::npos ? "\r\n"
                                                                                            : "\n";
}

// Leading sign and digits as the profile function reads them; saturates
// instead of overflowing.
int LeadingInteger(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

} // namespace

std::string ProfileText::GetString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue, std::size_t size) const
{
    if (size == 0)
        return {};
    std::string_view value = Find(section, key).value_or(defaultValue);
    return std::string(cp936::CutToBytes(value, size - 1));
}

int ProfileText::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    auto value = Find(section, key);
    if (!value || value->empty())
        return defaultValue;
    return LeadingInteger(*value);
}

bool NamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (cp936::IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

std::optional<std::string_view> ProfileText::Find(std::string_view section,
                                                  std::string_view key) const
{
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < m_bytes.size()) {
        std::size_t nl = m_bytes.find('\n', pos);
        std::size_t end = nl == std::string::npos ? m_bytes.size() : nl;
        std::string_view line(m_bytes.data() + pos, end - pos);
        pos = nl == std::string::npos ? m_bytes.size() : nl + 1;
        if (auto name = SectionName(line)) {
            if (inSection)
                return std::nullopt; // the first matching section decides
            inSection = NamesEqual(*name, section);
            continue;
        }
        std::string_view k, v;
        if (inSection && SplitEntry(line, k, v) && NamesEqual(k, key))
            return v;
    }
    return std::nullopt;
}

std::string ProfileText::WithValue(std::string_view section, std::string_view key,
                                   std::string_view value) const
{
    const std::string br = LineBreakOf(m_bytes);
    std::vector<Line> lines = SplitLines(m_bytes);
    SectionSpan span = FindSection(lines, m_bytes, section);
    std::string entry = std::string(key) + "=" + std::string(value);

    if (!span.found) {
        std::string out = m_bytes;
        if (!out.empty() && out.back() != '\n')
            out += br;
        out += "[" + std::string(section) + "]" + br + entry + br;
        return out;
    }
    for (std::size_t i = span.header + 1; i <= span.lastContent; ++i) {
        std::string_view text(m_bytes.data() + lines[i].begin, lines[i].end - lines[i].begin);
        std::string_view k, v;
        if (!SplitEntry(text, k, v) || !NamesEqual(k, key))
            continue;
        // Keep the key as spelled in the file; replace the rest of the line.
        std::string out = m_bytes.substr(0, lines[i].begin);
        out += std::string(k) + "=" + std::string(value);
        out += m_bytes.substr(lines[i].end);
        return out;
    }
    const Line& last = lines[span.lastContent];
    std::string out = m_bytes.substr(0, last.next);
    if (last.next == last.end) // the last line of the file had no line break
        out += br;
    out += entry + br;
    out += m_bytes.substr(last.next);
    return out;
}

} // namespace profile
