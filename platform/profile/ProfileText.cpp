#include "ProfileText.h"

#include "ProfileSyntax.h"
#include "platform/codepage/Codepage.h"

#include <climits>
#include <deque>
#include <unordered_map>
#include <vector>

namespace profile {

namespace {

// FNV-1a over the name with its ASCII letters folded as NamesEqual folds
// them (the trail byte of a two-byte character is taken as it is), spread
// so that the low bits index a table: names that are NamesEqual hash alike.
std::uint32_t NameHash(std::string_view name)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        const bool lead = cp936::IsLeadByte(c) && i + 1 < name.size();
        if (!lead && c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        hash = (hash ^ c) * 1099511628211ull;
        if (lead)
            hash = (hash ^ static_cast<unsigned char>(name[++i])) * 1099511628211ull;
    }
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ull;
    hash ^= hash >> 32;
    return static_cast<std::uint32_t>(hash);
}

} // namespace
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

} // namespace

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

namespace {

bool IsComment(std::string_view line)
{
    line = Trim(line);
    return !line.empty() && line.front() == ';';
}

} // namespace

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

namespace {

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

int ProfileText::IntValue(std::optional<std::string_view> found, int defaultValue)
{
    if (!found || Unquoted(*found).empty())
        return defaultValue;
    return LeadingInteger(Unquoted(*found));
}

std::string ProfileText::GetString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue, std::size_t size) const
{
    return StringValue(Find(section, key), defaultValue, size);
}

int ProfileText::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    return IntValue(Find(section, key), defaultValue);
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

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";

// An entry that becomes one "key=value" line read back as that key of its
// own section. Others (a key that starts a comment or a header, a name
// that would not read back) are applied one WithValue at a time.
bool PlainEntry(const ProfileSetting& entry)
{
    if (HasLineBreak(entry.section) || HasLineBreak(entry.key) || HasLineBreak(entry.value) ||
        entry.section.find(']') != std::string_view::npos ||
        entry.key.find('=') != std::string_view::npos)
        return false;
    std::string_view key = Trim(entry.key);
    return key.empty() || (key.front() != '[' && key.front() != ';');
}

// The text as lines grouped by section, edited in place: what WithValue
// does to the whole text, done to the one section it touches. Each step
// keeps the state that WithValue would find when it splits its input again
// (line breaks, the first section and key of each name, the last content
// line of a section).
class LineEditor
{
public:
    explicit LineEditor(const std::string& bytes)
        : m_hasCrLf(bytes.find("\r\n") != std::string::npos),
          m_hasLf(bytes.find('\n') != std::string::npos)
    {
        m_blocks.emplace_back(); // the lines before the first section
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            std::size_t nl = bytes.find('\n', pos);
            std::size_t end = nl == std::string::npos ? bytes.size() : nl;
            std::size_t next = nl == std::string::npos ? bytes.size() : nl + 1;
            if (nl != std::string::npos && end > pos && bytes[end - 1] == '\r')
                --end;
            Add({std::string_view(bytes.data() + pos, end - pos),
                 std::string_view(bytes.data() + end, next - end)});
            pos = next;
        }
    }

    void Set(const ProfileSetting& entry)
    {
        const std::string_view br = LineBreak();
        auto section = m_sections.find(entry.section);
        if (section == m_sections.end()) {
            if (Line* last = LastLine())
                Terminate(*last, br);
            Add({Own(Joined("[", entry.section, "]")), br});
            Add({Own(Joined(entry.key, "=", entry.value)), br});
            return;
        }
        Block& block = m_blocks[section->second];
        auto key = block.keys.find(entry.key);
        if (key != block.keys.end()) {
            Line& line = block.lines[key->second];
            std::string_view spelled, old;
            SplitEntry(line.text, spelled, old);
            // A line that already reads "key=value" stays as it is.
            if (old == entry.value && line.text.size() == spelled.size() + 1 + old.size())
                return;
            // Keep the key as spelled in the file; the line break stays.
            line.text = Own(Joined(spelled, "=", entry.value));
            return;
        }
        Terminate(block.lines[block.lastContent], br);
        const std::size_t at = block.lastContent + 1;
        Line line{Own(Joined(entry.key, "=", entry.value)), br};
        block.lines.insert(block.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        block.lastContent = at;
        Index(block, at);
    }

    std::string Text() const
    {
        std::size_t size = 0;
        for (const Block& block : m_blocks)
            for (const Line& line : block.lines)
                size += line.text.size() + line.brk.size();
        std::string out;
        out.reserve(size);
        for (const Block& block : m_blocks)
            for (const Line& line : block.lines) {
                out += line.text;
                out += line.brk;
            }
        return out;
    }

private:
    struct Line
    {
        std::string_view text;
        std::string_view brk; // "\r\n", "\n" or nothing at the end of the text
    };
    // Names as NamesEqual compares them, hashed without a folded copy. The
    // names are views of the text, of an entry or of an owned line.
    struct NameHasher
    {
        std::size_t operator()(std::string_view name) const { return NameHash(name); }
    };
    struct SameName
    {
        bool operator()(std::string_view a, std::string_view b) const { return NamesEqual(a, b); }
    };
    using NameIndex = std::unordered_map<std::string_view, std::size_t, NameHasher, SameName>;

    struct Block
    {
        std::vector<Line> lines; // the header first, except in the first block
        std::size_t lastContent = 0;
        NameIndex keys; // first line of each key
    };

    // WithValue takes CR LF unless the text has line breaks and none of them is CR LF.
    std::string_view LineBreak() const { return m_hasCrLf || !m_hasLf ? kCrLf : kLf; }

    static std::string Joined(std::string_view a, std::string_view b, std::string_view c)
    {
        std::string text;
        text.reserve(a.size() + b.size() + c.size());
        text.append(a).append(b).append(c);
        return text;
    }

    std::string_view Own(std::string text)
    {
        m_owned.push_back(std::move(text));
        return m_owned.back();
    }

    // Appends a line to the last block, or starts a block at a header.
    void Add(Line line)
    {
        const ProfileLine read = ReadLine(line.text);
        if (read.kind == ProfileLine::kHeader) {
            m_blocks.emplace_back();
            m_sections.emplace(read.name, m_blocks.size() - 1);
            m_blocks.back().lines.push_back(line);
            m_blocks.back().lastContent = 0;
            return;
        }
        Block& block = m_blocks.back();
        block.lines.push_back(line);
        if (m_blocks.size() == 1)
            return; // before any section: never looked up
        if (read.kind == ProfileLine::kEntry || !Trim(line.text).empty())
            block.lastContent = block.lines.size() - 1;
        if (read.kind == ProfileLine::kEntry)
            block.keys.emplace(read.name, block.lines.size() - 1);
    }

    void Index(Block& block, std::size_t at)
    {
        std::string_view key, value;
        if (SplitEntry(block.lines[at].text, key, value))
            block.keys.emplace(key, at);
    }

    Line* LastLine()
    {
        for (auto block = m_blocks.rbegin(); block != m_blocks.rend(); ++block)
            if (!block->lines.empty())
                return &block->lines.back();
        return nullptr;
    }

    // Gives the last line of the text the break a write adds after it; a
    // lone CR before it then belongs to the break, as the next split sees it.
    void Terminate(Line& line, std::string_view br)
    {
        if (!line.brk.empty())
            return;
        m_hasLf = true;
        if (br == kLf && !line.text.empty() && line.text.back() == '\r') {
            line.text.remove_suffix(1);
            line.brk = kCrLf;
            m_hasCrLf = true;
            return;
        }
        line.brk = br;
        m_hasCrLf = m_hasCrLf || br == kCrLf;
    }

    bool m_hasCrLf;
    bool m_hasLf;
    std::vector<Block> m_blocks;
    NameIndex m_sections;            // first block of each name
    std::deque<std::string> m_owned; // texts of changed lines
};

} // namespace

std::vector<ProfileSetting> AsSettings(std::span<const ProfileEntry> entries)
{
    std::vector<ProfileSetting> settings;
    settings.reserve(entries.size());
    for (const ProfileEntry& entry : entries)
        settings.push_back({entry.section, entry.key, entry.value});
    return settings;
}

std::string ProfileText::WithValues(std::span<const ProfileEntry> entries) const
{
    return WithValues(AsSettings(entries));
}

std::string ProfileText::WithValues(std::span<const ProfileSetting> entries) const
{
    bool plain = true;
    for (const ProfileSetting& entry : entries)
        plain = plain && PlainEntry(entry);
    if (!plain) {
        std::string text = m_bytes;
        for (const ProfileSetting& entry : entries)
            text = ProfileText(std::move(text)).WithValue(entry.section, entry.key, entry.value);
        return text;
    }
    LineEditor editor(m_bytes);
    for (const ProfileSetting& entry : entries)
        editor.Set(entry);
    return editor.Text();
}

} // namespace profile
