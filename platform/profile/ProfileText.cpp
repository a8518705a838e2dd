#include "ProfileText.h"

#include "ProfileSyntax.h"
#include "platform/codepage/Codepage.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

namespace profile {

namespace {

// A hash of the name with every ASCII letter folded to upper case: names
// that are NamesEqual hash alike (they are as long, and the bytes of a
// two-byte character are equal in both, so folding them too changes
// nothing). Eight bytes at a time, the last eight overlapping the words
// before; a shorter name as one word of its bytes.
std::size_t NameHash(std::string_view name)
{
    const char* const bytes = name.data();
    const std::size_t size = name.size();
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ size;
    auto mix = [&hash](std::uint64_t word) {
        // Bit 7 of each byte from 'a' to 'z', then bit 5 of those cleared.
        constexpr std::uint64_t kHigh = 0x8080808080808080ull;
        const std::uint64_t fromA = (word | kHigh) - 0x6161616161616161ull;
        const std::uint64_t pastZ = (word | kHigh) - 0x7B7B7B7B7B7B7B7Bull;
        word ^= (fromA & ~pastZ & ~word & kHigh) >> 2;
        hash = (hash ^ word) * 0xD6E8FEB86659FD93ull;
        hash ^= hash >> 32;
    };
    auto load = [bytes](std::size_t at, auto word) {
        std::memcpy(&word, bytes + at, sizeof word);
        return static_cast<std::uint64_t>(word);
    };
    if (size >= 8) {
        for (std::size_t at = 0; size - at > 8; at += 8)
            mix(load(at, std::uint64_t{}));
        mix(load(size - 8, std::uint64_t{}));
    } else if (size >= 4) {
        mix(load(0, std::uint32_t{}) | load(size - 4, std::uint32_t{}) << 32);
    } else if (size > 0) {
        mix(load(0, std::uint8_t{}) | load(size / 2, std::uint8_t{}) << 8 |
            load(size - 1, std::uint8_t{}) << 16);
    }
    return static_cast<std::size_t>(hash);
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

// The editors keep sizes and positions in 32 bits.
constexpr std::size_t kLarge = 0xFFFFFFFFu;

std::string Joined(std::span<const std::string_view> pieces)
{
    std::size_t size = 0;
    for (std::string_view piece : pieces)
        size += piece.size();
    std::string text;
    text.reserve(size);
    for (std::string_view piece : pieces)
        text.append(piece);
    return text;
}

// An entry that becomes one "key=value" line read back as that key of its
// own section. Others (a key that starts a comment or a header, a name
// that would not read back) are applied one WithValue at a time.
bool PlainEntry(const ProfileSetting& entry)
{
    if (HasLineBreak(entry.section) || HasLineBreak(entry.key) || HasLineBreak(entry.value) ||
        Holds(entry.section, ']') || Holds(entry.key, '='))
        return false;
    std::string_view key = Trim(entry.key);
    return key.empty() || (key.front() != '[' && key.front() != ';');
}

// The first line of each key name of each block and the first block of
// each section name, in one open-addressed table: no node of its own per
// name, which cost more than the rest of an edit.
class NameTable
{
public:
    static constexpr std::uint32_t kSections = 0xFFFFFFFEu; // the group of section names

    explicit NameTable(std::size_t expected)
    {
        std::size_t capacity = 16;
        while (capacity * 4 < expected * 5)
            capacity *= 2;
        m_slots.resize(capacity);
    }

    // The value kept for `name` in `group`, or nothing.
    std::optional<std::uint32_t> Find(std::uint32_t group, std::string_view name) const
    {
        const std::size_t hash = Hash(group, name);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.group == 0)
                return std::nullopt;
            if (Same(slot, hash, group, name))
                return slot.value;
        }
    }

    // Keeps `value` for `name` in `group` unless a value is kept already;
    // true when it was not.
    bool Add(std::uint32_t group, std::string_view name, std::uint32_t value)
    {
        if ((m_used + 1) * 5 > m_slots.size() * 4)
            Grow();
        const std::size_t hash = Hash(group, name);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (slot.group == 0) {
                slot = {name.data(), static_cast<std::uint32_t>(name.size()),
                        static_cast<std::uint32_t>(hash), group + 1, value};
                ++m_used;
                return true;
            }
            if (Same(slot, hash, group, name))
                return false;
        }
    }

    // Gives the table's room back; nothing can be found after it.
    void Clear()
    {
        std::vector<Slot>().swap(m_slots);
        m_used = 0;
    }

private:
    // 24 bytes: the table of a large file stays below the size the
    // allocator maps afresh for every edit.
    struct Slot
    {
        const char* name = nullptr;
        std::uint32_t size = 0; // the editor takes no text of 4 GiB or more
        std::uint32_t hash = 0;
        std::uint32_t group = 0; // the group + 1; 0 for an empty slot
        std::uint32_t value = 0;
    };

    static std::size_t Hash(std::uint32_t group, std::string_view name)
    {
        std::size_t hash = NameHash(name) + group * 0x9E3779B97F4A7C15ull;
        return hash ^ hash >> 29;
    }

    static bool Same(const Slot& slot, std::size_t hash, std::uint32_t group, std::string_view name)
    {
        return slot.hash == static_cast<std::uint32_t>(hash) && slot.group == group + 1 &&
               NamesEqual(std::string_view(slot.name, slot.size), name);
    }

    void Grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.group == 0)
                continue;
            std::size_t at = Hash(slot.group - 1, std::string_view(slot.name, slot.size)) & mask;
            while (m_slots[at].group != 0)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots; // a power of two of them
    std::size_t m_used = 0;
};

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
          m_hasLf(bytes.find('\n') != std::string::npos), m_names(LineCount(bytes))
    {
        m_blocks.emplace_back(); // the lines before the first section
        const char* const limit = bytes.data() + bytes.size();
        ForEachLineSpan(bytes, [this, limit](const char* line, const char* end) {
            // Only a "\r\n" pair is a line break; a lone '\r' at the very
            // end is text, so a key added after it starts a line of its own.
            const char* text = end;
            const char* next = end < limit ? end + 1 : end;
            if (end < limit && text > line && text[-1] == '\r')
                --text;
            Add({std::string_view(line, static_cast<std::size_t>(text - line)),
                 std::string_view(text, static_cast<std::size_t>(next - text))},
                limit);
        });
    }

    void Set(const ProfileSetting& entry)
    {
        const std::string_view br = LineBreak();
        const std::optional<std::uint32_t> section = Section(entry.section);
        if (!section) {
            if (Line* last = LastLine())
                Terminate(*last, br);
            Add({Own(Joined("[", entry.section, "]")), br});
            Add({Own(Joined(entry.key, "=", entry.value)), br});
            return;
        }
        Block& block = m_blocks[*section];
        // The line after the one set last is asked first: a writer mostly
        // sets a section's keys in the order they stand. It is the key's
        // line when it is the first line of its name and has that name.
        std::optional<std::uint32_t> key;
        ProfileLine read; // an indexed line is an entry as ReadLine reads it
        if (block.next < block.lines.size() && block.lines[block.next].First()) {
            read = ReadLine(block.lines[block.next].Text());
            if (NamesEqual(read.name, entry.key))
                key = static_cast<std::uint32_t>(block.next);
        }
        if (!key) {
            key = m_names.Find(*section, entry.key);
            if (key)
                read = ReadLine(block.lines[*key].Text());
        }
        if (key) {
            block.next = *key + 1;
            Line& line = block.lines[*key];
            const std::string_view spelled = read.name;
            const std::string_view old = read.value;
            // A line that already reads "key=value" stays as it is.
            if (old == entry.value && line.Text().size() == spelled.size() + 1 + old.size())
                return;
            // Keep the key as spelled in the file; the line break stays.
            line.SetText(Own(Joined(spelled, "=", entry.value)));
            return;
        }
        Terminate(block.lines[block.lastContent], br);
        const std::size_t at = block.lastContent + 1;
        Line line{Own(Joined(entry.key, "=", entry.value)), br};
        block.lines.insert(block.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        block.lastContent = at;
        block.next = at + 1;
        Index(*section, at);
    }

    // The edited text; the editor takes no more edits after it, so its
    // name table goes first and the text needs no room beside it.
    std::string Text()
    {
        m_names.Clear();
        std::size_t size = 0;
        for (const Block& block : m_blocks)
            for (const Line& line : block.lines)
                size += line.Text().size() + line.Break().size();
        std::string out;
        out.reserve(size);
        for (const Block& block : m_blocks)
            for (const Line& line : block.lines) {
                out += line.Text();
                out += line.Break();
            }
        return out;
    }

private:
    // A line in 16 bytes: its text (under 4 GiB, see WithValues) and its
    // break, which is one of three.
    class Line
    {
    public:
        Line(std::string_view text, std::string_view brk)
            : m_text(text.data()), m_size(static_cast<std::uint32_t>(text.size())),
              m_break(BreakOf(brk))
        {
        }
        std::string_view Text() const { return {m_text, m_size}; }
        std::string_view Break() const { return kBreaks[m_break]; }
        void SetText(std::string_view text)
        {
            m_text = text.data();
            m_size = static_cast<std::uint32_t>(text.size());
        }
        void SetBreak(std::string_view brk) { m_break = BreakOf(brk); }
        // The first line of its key's name in its section.
        bool First() const { return m_first; }
        void MarkFirst() { m_first = true; }

    private:
        enum : std::uint8_t
        {
            kNoBreak,
            kLfBreak,
            kCrLfBreak
        };
        static constexpr std::string_view kBreaks[] = {"", kLf, kCrLf};
        static std::uint8_t BreakOf(std::string_view brk)
        {
            return brk.empty() ? kNoBreak : brk.size() == 1 ? kLfBreak : kCrLfBreak;
        }
        const char* m_text;
        std::uint32_t m_size;
        std::uint8_t m_break;
        bool m_first = false;
    };
    struct Block
    {
        std::vector<Line> lines; // the header first, except in the first block
        std::size_t lastContent = 0;
        std::size_t next = 1; // the line after the one set last
    };

    // The lines of a text, for the room of the name table.
    static std::size_t LineCount(std::string_view text)
    {
        std::size_t lines = 1;
        ForEachLineSpan(text, [&lines](const char*, const char*) { ++lines; });
        return lines;
    }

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

    // Appends a line to the last block, or starts a block at a header; the
    // bytes after the line up to `limit` may be read.
    void Add(Line line, const char* limit = nullptr)
    {
        const std::string_view text = line.Text();
        const char* end = text.data() + text.size();
        const ProfileLine read = ReadLineIn(text.data(), end, limit ? limit : end);
        if (read.kind == ProfileLine::kHeader) {
            m_blocks.emplace_back();
            m_names.Add(NameTable::kSections, read.name, BlockNumber());
            m_blocks.back().lines.push_back(line);
            m_blocks.back().lastContent = 0;
            return;
        }
        Block& block = m_blocks.back();
        block.lines.push_back(line);
        if (m_blocks.size() == 1)
            return; // before any section: never looked up
        if (read.kind == ProfileLine::kEntry || !Trim(text).empty())
            block.lastContent = block.lines.size() - 1;
        if (read.kind == ProfileLine::kEntry &&
            m_names.Add(BlockNumber(), read.name,
                        static_cast<std::uint32_t>(block.lines.size() - 1)))
            block.lines.back().MarkFirst();
    }

    void Index(std::uint32_t block, std::size_t at)
    {
        std::string_view key, value;
        if (SplitEntry(m_blocks[block].lines[at].Text(), key, value) &&
            m_names.Add(block, key, static_cast<std::uint32_t>(at)))
            m_blocks[block].lines[at].MarkFirst();
    }

    // The block of the first section named `name`. The last one found is
    // asked first: the entries of a section mostly come together, and a
    // section once found stays where it is.
    std::optional<std::uint32_t> Section(std::string_view name)
    {
        if (m_lastSection && NamesEqual(name, m_lastSectionName))
            return m_lastSection;
        const std::optional<std::uint32_t> found = m_names.Find(NameTable::kSections, name);
        if (found) {
            m_lastSection = found;
            m_lastSectionName = name;
        }
        return found;
    }

    std::uint32_t BlockNumber() const { return static_cast<std::uint32_t>(m_blocks.size() - 1); }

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
        if (!line.Break().empty())
            return;
        m_hasLf = true;
        const std::string_view text = line.Text();
        if (br == kLf && !text.empty() && text.back() == '\r') {
            line.SetText(text.substr(0, text.size() - 1));
            line.SetBreak(kCrLf);
            m_hasCrLf = true;
            return;
        }
        line.SetBreak(br);
        m_hasCrLf = m_hasCrLf || br == kCrLf;
    }

    bool m_hasCrLf;
    bool m_hasLf;
    NameTable m_names; // first block of each section name, first line of each key
    std::optional<std::uint32_t> m_lastSection; // found by Section
    std::string_view m_lastSectionName;
    std::vector<Block> m_blocks;
    std::deque<std::string> m_owned; // texts of changed lines
};

// Whether the `size` bytes at `a` and at `b` are equal, in words of 8
// bytes, the last overlapping the one before: the texts of an edit are
// mostly shorter than what a call to memcmp costs.
[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, std::size_t size)
{
    auto load = [](const char* at, auto word) {
        std::memcpy(&word, at, sizeof word);
        return static_cast<std::uint64_t>(word);
    };
    if (size >= 8) {
        for (std::size_t at = 0; size - at > 8; at += 8)
            if (load(a + at, std::uint64_t{}) != load(b + at, std::uint64_t{}))
                return false;
        return load(a + size - 8, std::uint64_t{}) == load(b + size - 8, std::uint64_t{});
    }
    if (size >= 4)
        return load(a, std::uint32_t{}) == load(b, std::uint32_t{}) &&
               load(a + size - 4, std::uint32_t{}) == load(b + size - 4, std::uint32_t{});
    for (std::size_t at = 0; at < size; ++at)
        if (a[at] != b[at])
            return false;
    return true;
}

// The names a run of entries has given lines of its section so far: a
// number the way a writer spells it (no sign, no leading zero), maybe with
// an 'n' or 'N' after it, takes a bit of its own, any other name the table.
// Such a number is NamesEqual only to the same number with either letter,
// and never to another name, so the two never mix.
class RunNames
{
public:
    // Starts the names of another run.
    void NextRun()
    {
        std::fill(m_bits.begin(), m_bits.begin() + static_cast<std::ptrdiff_t>(m_usedWords), 0);
        m_usedWords = 0;
        ++m_run;
    }

    // Adds `name`; false when the run has given a line that name already.
    [[gnu::always_inline]] bool Add(std::string_view name)
    {
        if (const std::optional<std::size_t> id = NumberId(name)) {
            const std::size_t word = *id / 64;
            const std::uint64_t bit = std::uint64_t{1} << (*id % 64);
            if (word >= m_bits.size())
                m_bits.resize(word + 1);
            m_usedWords = std::max(m_usedWords, word + 1);
            const bool added = (m_bits[word] & bit) == 0;
            m_bits[word] |= bit;
            return added;
        }
        if (!m_others)
            m_others.emplace(0);
        return m_others->Add(m_run, name, 0);
    }

private:
    static constexpr std::size_t kLargestNumber = 1u << 20;

    [[gnu::always_inline]] static std::optional<std::size_t> NumberId(std::string_view name)
    {
        std::size_t letter = 0;
        if (!name.empty() && (name.back() == 'n' || name.back() == 'N')) {
            letter = 1;
            name.remove_suffix(1);
        }
        if (name.empty() || name.size() > 7 || (name[0] == '0' && name.size() > 1))
            return std::nullopt;
        std::size_t number = 0;
        for (char c : name) {
            const auto digit = static_cast<unsigned char>(c - '0');
            if (digit > 9)
                return std::nullopt;
            number = number * 10 + digit;
        }
        if (number >= kLargestNumber)
            return std::nullopt;
        return number * 2 + letter;
    }

    std::vector<std::uint64_t> m_bits;
    std::size_t m_usedWords = 0;
    std::optional<NameTable> m_others; // made for the first other name
    std::uint32_t m_run = 0;
};

// The edit of a text that already holds what the entries set, in their
// order: each run of entries of one section sets the keys of the first
// section of that name in the order its lines hold them, new keys after the
// last ones, and the sections come in the order of the text, new ones after
// it. The text is then the old one with a few lines changed, given as
// pieces, in one walk over it. Any other edit is left to the line editor
// (Run gives false); so is a text without a line break at its end.
class OrderedEdit
{
public:
    OrderedEdit(std::string_view text, std::string& owned) : m_text(text), m_owned(owned)
    {
        m_owned.clear();
        m_br = text.find("\r\n") != std::string_view::npos ? kCrLf : kLf;
    }

    bool Run(std::span<const ProfileSetting> entries)
    {
        if (m_text.empty() || m_text.back() != '\n' || m_text.size() >= kLarge)
            return false;
        ForEachSection(m_text, [this](std::string_view name, std::string_view body) {
            m_sections.push_back({name, body});
        });
        std::size_t nextSection = 0;                        // sections before it are passed
        std::vector<std::span<const ProfileSetting>> added; // runs of new sections
        for (std::size_t first = 0; first < entries.size();) {
            std::size_t end = first + 1;
            while (end < entries.size() && SameName(entries[end].section, entries[first].section))
                ++end;
            const std::span<const ProfileSetting> run = entries.subspan(first, end - first);
            first = end;
            // The entries after the first have the same name, blanks and
            // bytes other than letters.
            if (!FitsSection(run.front().section))
                return false;
            const std::optional<std::size_t> found = FirstSection(run.front().section);
            if (!found) {
                for (const auto& before : added)
                    if (NamesEqual(before.front().section, run.front().section))
                        return false;
                added.push_back(run);
                continue;
            }
            if (!added.empty() || *found < nextSection ||
                !EditSection(m_sections[*found].body, run))
                return false;
            nextSection = *found + 1;
        }
        Keep(m_text.size());
        for (const auto& run : added) {
            m_names.NextRun();
            Write({"[", run.front().section, "]", m_br});
            for (const ProfileSetting& entry : run) {
                if (!FitsKeyAndValue(entry) || !m_names.Add(entry.key))
                    return false;
                Write({entry.key, "=", entry.value, m_br});
            }
        }
        return true;
    }

    // The pieces of the new text, in order; views of the text and of `owned`.
    std::vector<std::string_view> Pieces() const
    {
        std::vector<std::string_view> pieces;
        pieces.reserve(m_pieces.size());
        for (const Piece& piece : m_pieces)
            pieces.push_back(
                (piece.owned ? std::string_view(m_owned) : m_text).substr(piece.begin, piece.size));
        return pieces;
    }

private:
    struct Section
    {
        std::string_view name;
        std::string_view body;
    };
    struct Piece
    {
        bool owned;
        std::size_t begin;
        std::size_t size;
    };

    // A name that a header or an entry line reads back as it stands.
    static bool Trimmed(std::string_view name)
    {
        return name.empty() || (!IsProfileBlank(name.front()) && !IsProfileBlank(name.back()));
    }

    // A section name that a single write takes and whose header reads it
    // back as it stands.
    static bool FitsSection(std::string_view section)
    {
        return section.size() < kLarge && Trimmed(section) && !HasLineBreak(section) &&
               !Holds(section, ']');
    }

    // A key that a single write takes, whose line reads as an entry of that
    // key (no '=' in it, not a comment or a header), and a value a single
    // write takes.
    [[gnu::always_inline]] static bool FitsKeyAndValue(const ProfileSetting& entry)
    {
        const std::string_view key = entry.key;
        if (key.size() >= kLarge || entry.value.size() >= kLarge || !Trimmed(key) ||
            (!key.empty() && (key.front() == '[' || key.front() == ';')))
            return false;
        for (char c : key)
            if (c == '=' || c == '\r' || c == '\n')
                return false;
        return !HasLineBreak(entry.value);
    }

    // NamesEqual, at once for the same bytes (a writer mostly passes one
    // text for all the entries of a section).
    static bool SameName(std::string_view a, std::string_view b)
    {
        return (a.data() == b.data() && a.size() == b.size()) || NamesEqual(a, b);
    }

    // The next line at `p` (before `end`) reads exactly "key=value" and
    // then breaks: an entry line, as the key has no '=' and starts with
    // nothing a blank, comment or header starts with, and its name is the
    // key as it stands. Setting it changes nothing, and `p` goes past it.
    [[gnu::always_inline]] static bool ReadsAlready(const char*& p, const char* end,
                                                    const ProfileSetting& entry)
    {
        const std::string_view key = entry.key;
        const std::string_view value = entry.value;
        const std::size_t size = key.size() + 1 + value.size();
        if (static_cast<std::size_t>(end - p) <= size || !SameBytes(p, key.data(), key.size()) ||
            p[key.size()] != '=' || !SameBytes(p + key.size() + 1, value.data(), value.size()))
            return false;
        const char* after = p + size;
        if (*after == '\r' && after + 1 < end)
            ++after;
        if (*after != '\n')
            return false;
        p = after + 1;
        return true;
    }

    std::optional<std::size_t> FirstSection(std::string_view name) const
    {
        for (std::size_t i = 0; i < m_sections.size(); ++i)
            if (NamesEqual(m_sections[i].name, name))
                return i;
        return std::nullopt;
    }

    // Sets the run's keys in the section whose lines after the header are
    // `body`: each key not set before in the run is the next entry line's
    // name, until no entry line is left; the keys after that are new and go
    // after the section's last line that is not blank.
    bool EditSection(std::string_view body, std::span<const ProfileSetting> run)
    {
        m_names.NextRun();
        const char* const limit = m_text.data() + m_text.size();
        const char* p = body.data();
        const char* const end = p + body.size();
        bool linesLeft = true;
        for (const ProfileSetting& entry : run) {
            if (!FitsKeyAndValue(entry) || !m_names.Add(entry.key))
                return false; // or set again: its line is behind
            if (ReadsAlready(p, end, entry))
                continue;
            ProfileLine read;
            const char* line = p;
            const char* text = p;
            while (linesLeft) {
                if (p == end) {
                    linesLeft = false;
                    break;
                }
                line = p;
                const char* nl = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
                text = nl > line && nl[-1] == '\r' ? nl - 1 : nl;
                p = nl + 1;
                read = ReadLineIn(line, text, limit);
                if (read.kind == ProfileLine::kEntry)
                    break;
            }
            if (!linesLeft) {
                Keep(AfterLastContent(body));
                Write({entry.key, "=", entry.value, m_br});
                continue;
            }
            if (!NamesEqual(read.name, entry.key))
                return false;
            const std::string_view value = entry.value;
            const auto size = static_cast<std::size_t>(text - line);
            // A line that already reads "key=value" stays as it is.
            if (read.name.data() == line && size == read.name.size() + 1 + value.size() &&
                line[read.name.size()] == '=' &&
                std::string_view(line + read.name.size() + 1, value.size()) == value)
                continue;
            // The key as spelled in the file; the line break stays.
            Keep(static_cast<std::size_t>(line - m_text.data()));
            Write({read.name, "=", value});
            m_kept = static_cast<std::size_t>(text - m_text.data());
        }
        return true;
    }

    // Where a new key of the section with `body` goes: after the line
    // break of its last line that is not blank, or after its header.
    std::size_t AfterLastContent(std::string_view body) const
    {
        std::size_t size = body.size();
        while (size > 0 && IsProfileBlank(body[size - 1]))
            --size;
        const std::size_t begin = static_cast<std::size_t>(body.data() - m_text.data());
        if (size == 0)
            return begin;
        return begin + body.find('\n', size) + 1;
    }

    // The text up to `at` as it stands.
    void Keep(std::size_t at)
    {
        if (at <= m_kept)
            return;
        m_pieces.push_back({false, m_kept, at - m_kept});
        m_kept = at;
    }

    void Write(std::initializer_list<std::string_view> parts)
    {
        const std::size_t begin = m_owned.size();
        for (std::string_view part : parts)
            m_owned.append(part);
        if (!m_pieces.empty() && m_pieces.back().owned &&
            m_pieces.back().begin + m_pieces.back().size == begin)
            m_pieces.back().size += m_owned.size() - begin;
        else
            m_pieces.push_back({true, begin, m_owned.size() - begin});
    }

    std::string_view m_text;
    std::string& m_owned; // the texts written anew
    std::string_view m_br;
    std::vector<Section> m_sections;
    std::vector<Piece> m_pieces;
    std::size_t m_kept = 0; // the text before it is in the pieces
    RunNames m_names;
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
    std::string owned;
    const std::vector<std::string_view> pieces = EditedPieces(entries, owned);
    if (pieces.size() == 1 && pieces.front().data() == owned.data() &&
        pieces.front().size() == owned.size())
        return owned;
    return Joined(pieces);
}

std::optional<std::vector<std::string_view>>
ProfileText::OrderedPieces(std::span<const ProfileSetting> entries, std::string& owned) const
{
    OrderedEdit edit(m_bytes, owned);
    if (!edit.Run(entries))
        return std::nullopt;
    std::vector<std::string_view> pieces = edit.Pieces();
    // Each piece is a write of its own.
    constexpr std::size_t kFewPieces = 16;
    if (pieces.size() <= kFewPieces)
        return pieces;
    std::string joined = Joined(pieces);
    owned = std::move(joined);
    return std::vector<std::string_view>{owned};
}

std::vector<std::string_view> ProfileText::EditedPieces(std::span<const ProfileSetting> entries,
                                                        std::string& owned) const
{
    if (std::optional<std::vector<std::string_view>> pieces = OrderedPieces(entries, owned))
        return std::move(*pieces);
    return LineEditedPieces(entries, owned);
}

std::vector<std::string_view> ProfileText::LineEditedPieces(std::span<const ProfileSetting> entries,
                                                            std::string& owned) const
{
    bool plain = m_bytes.size() < kLarge;
    for (const ProfileSetting& entry : entries)
        plain = plain && PlainEntry(entry) && entry.section.size() < kLarge &&
                entry.key.size() < kLarge && entry.value.size() < kLarge;
    if (!plain) {
        owned = m_bytes;
        for (const ProfileSetting& entry : entries)
            owned = ProfileText(std::move(owned)).WithValue(entry.section, entry.key, entry.value);
        return {owned};
    }
    LineEditor editor(m_bytes);
    for (const ProfileSetting& entry : entries)
        editor.Set(entry);
    owned = editor.Text();
    return {owned};
}

} // namespace profile
