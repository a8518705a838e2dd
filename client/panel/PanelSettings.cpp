#include "client/panel/PanelSettings.h"

#include "client/panel/DropRules.h"
#include "client/panel/PanelShell.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ProfileSyntax.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace panelsettings {
namespace {

constexpr std::size_t kLabelSize = CBarItem::kMaxLabel + 1;
constexpr std::size_t kWhole = std::string::npos; // paths are read without a cut
// A count beyond these is a damaged file: it must not stall the start.
constexpr int kMaxFolders = 4096;
constexpr int kMaxItems = 65536;

int Bounded(int count, int max)
{
    return std::clamp(count, 0, max);
}

// A value found in the file; a missing one has no data at all (a found
// value, even an empty one, points into the file).
using Found = std::string_view;

std::optional<std::string_view> Lookup(Found found)
{
    return found.data() != nullptr ? std::optional<std::string_view>(found) : std::nullopt;
}

// The number from 1 below `limit` that a name of the layout spells as the
// writer spells it (decimal, no sign, no leading zero); 0 for any other
// name. No other spelling can be found by the lookup of a number's name,
// and no folder or item has the number 0.
inline std::uint32_t Number(std::string_view name, std::uint32_t limit)
{
    if (name.empty() || name.size() > 9 || name[0] == '0')
        return 0;
    std::uint32_t value = 0;
    for (char c : name) {
        const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(c)) - '0';
        if (digit > 9)
            return 0;
        value = value * 10 + digit;
    }
    return value < limit ? value : 0;
}

// Sets a slot of a table indexed by number unless an earlier key set it.
void SetFirst(std::vector<Found>& table, std::uint32_t at, Found value)
{
    if (at >= table.size())
        table.resize(at + 1);
    if (table[at].data() == nullptr)
        table[at] = value;
}

Found At(const std::vector<Found>& table, std::size_t at)
{
    return at < table.size() ? table[at] : Found();
}

// The layout's keys after one scan of the file for its sections: for each
// key, the value the profile lookups give (the first key of its name in the
// first section of its name), without an index of every name. The lines of
// a folder's items are read only when its items are built.
class LayoutKeys
{
public:
    explicit LayoutKeys(std::string_view text)
    {
        profile::ForEachSection(
            text, [this](std::string_view name, std::string_view body) { Section(name, body); });
    }

    Found smallIcons, folderCount, activeFolder;
    std::vector<Found> folderLabels; // by folder number
    std::vector<Found> itemCounts;   // by folder number

    // The lines of the first section named by folder number n.
    std::string_view Items(std::size_t n) const
    {
        return n < m_items.size() ? m_items[n] : std::string_view();
    }

private:
    // Reads the keys of the first section of each name the layout uses; a
    // later section of a name seen before is never read.
    void Section(std::string_view name, std::string_view body)
    {
        auto first = [](bool& seen) {
            const bool again = seen;
            seen = true;
            return !again;
        };
        if (profile::NamesEqual(name, "Status")) {
            if (first(m_seenStatus))
                Entries(body, [this](std::string_view key, Found value) { Status(key, value); });
            return;
        }
        if (profile::NamesEqual(name, "Folder")) {
            if (first(m_seenFolder))
                Numbered(body, folderLabels);
            return;
        }
        if (profile::NamesEqual(name, "ItemCount")) {
            if (first(m_seenItemCount))
                Numbered(body, itemCounts);
            return;
        }
        const std::uint32_t n = Number(name, kMaxFolders);
        if (n == 0)
            return;
        if (n >= m_items.size())
            m_items.resize(n + 1);
        if (m_items[n].data() == nullptr)
            m_items[n] = body.data() != nullptr ? body : std::string_view("", 0);
    }

    template <class Take> static void Entries(std::string_view body, Take&& take)
    {
        profile::ForEachLine(body, [&take](const profile::ProfileLine& line) {
            if (line.kind == profile::ProfileLine::kEntry)
                take(line.name, line.value);
        });
    }

    static void Numbered(std::string_view body, std::vector<Found>& table)
    {
        Entries(body, [&table](std::string_view key, Found value) {
            if (const std::uint32_t n = Number(key, kMaxFolders))
                SetFirst(table, n, value);
        });
    }

    void Status(std::string_view key, Found value)
    {
        auto first = [value](Found& slot) {
            if (slot.data() == nullptr)
                slot = value;
        };
        if (profile::NamesEqual(key, "IsSmallIconView"))
            first(smallIcons);
        else if (profile::NamesEqual(key, "FolderCount"))
            first(folderCount);
        else if (profile::NamesEqual(key, "ActiveFolder"))
            first(activeFolder);
    }

    bool m_seenStatus = false;
    bool m_seenFolder = false;
    bool m_seenItemCount = false;
    std::vector<std::string_view> m_items; // by folder number; no data: no section
};

int IntValue(Found found, int defaultValue)
{
    return profile::ProfileText::IntValue(Lookup(found), defaultValue);
}

[[gnu::noinline]] std::string_view QuotedOrLongValue(Found found, std::size_t size)
{
    return profile::ProfileText::StringView(Lookup(found), "", size);
}

inline std::string_view StringValue(Found found, std::size_t size)
{
    // Most values: found, short enough and not quoted, so they stand as
    // they are (a load asks this twice per item).
    if (found.size() < size && !found.empty() && found.front() != '"' && found.front() != '\'')
        return found;
    return QuotedOrLongValue(found, size);
}

// Item i's label and target as the first of their keys give them.
struct ItemSlot
{
    Found label;
    Found target;
};

// The value of an entry line as ReadLine gives it, where `eq` is the line's
// first '='.
Found TrimmedAfter(const char* eq, const char* end)
{
    const char* value = eq + 1;
    while (value < end && profile::IsProfileBlank(*value))
        ++value;
    while (end > value && profile::IsProfileBlank(end[-1]))
        --end;
    return {value, static_cast<std::size_t>(end - value)};
}

// Whether a value may start with the byte: no blank (a byte up to ' ')
// and no quote. One look-up: a load asks it twice per item.
constexpr std::array<bool, 256> kPlainFirst = [] {
    std::array<bool, 256> plain{};
    for (int c = ' ' + 1; c < 256; ++c)
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\'';
    return plain;
}();

// The value of one of the client's own lines as StringValue gives it, when
// it stands as it is: no blank at either end (but the '\r' of the line's
// break), no quote in front, and fewer than `size` bytes. No data for any
// other value, which is then read as ReadLine reads it. `eq` is a byte of
// the line, so the byte before `end` may be read: a '\r' there is no '='
// and so lies after `eq`.
inline Found PlainValueAfter(const char* eq, const char* end, std::size_t size)
{
    const char* const value = eq + 1;
    const char* const last = end - (end[-1] == '\r' ? 1 : 0);
    const auto bytes = static_cast<std::size_t>(last - value);
    if (bytes - 1 < size - 1 && kPlainFirst[static_cast<unsigned char>(*value)] &&
        static_cast<unsigned char>(last[-1]) > ' ')
        return {value, bytes};
    return {};
}

// The keys of item i's two lines as the client writes them, the label's
// "i=" and the target's "in=", each with its '=' in one word (an item
// number has at most 5 digits), so that a line is told by one compare of
// its first 8 bytes.
class ItemKeys
{
public:
    ItemKeys() { Set(1); }

    std::uint32_t Item() const { return m_item; }
    // The bytes of the label's key with its '='; the target's is one more.
    std::size_t LabelSize() const { return m_digits + 1; }

    // Whether the 8 bytes at `label` and at `target` begin with the keys.
    bool At(const char* label, const char* target) const
    {
        std::uint64_t a, b;
        std::memcpy(&a, label, sizeof a);
        std::memcpy(&b, target, sizeof b);
        return (((a & m_labelMask) ^ m_label) | ((b & m_targetMask) ^ m_target)) == 0;
    }

    // The keys of the next item.
    void Next()
    {
        const unsigned last = 8 * (m_digits - 1);
        if (((m_number >> last) & 0xFF) == '9')
            return Set(m_item + 1); // a carry, maybe one more digit
        ++m_item;
        const std::uint64_t one = std::uint64_t{1} << last;
        m_number += one;
        m_label += one;
        m_target += one;
    }

private:
    void Set(std::uint32_t item)
    {
        m_item = item;
        m_digits = 0;
        m_number = 0;
        // The last digit is found first and ends in the highest byte.
        for (std::uint32_t rest = item; rest != 0; rest /= 10, ++m_digits)
            m_number = m_number << 8 | ('0' + rest % 10);
        const unsigned at = 8 * m_digits; // at most 56 bits are keys and '='
        m_label = m_number | std::uint64_t{'='} << at;
        m_labelMask = (std::uint64_t{1} << (at + 8)) - 1;
        m_target = m_number | std::uint64_t{'n'} << at | std::uint64_t{'='} << (at + 8);
        m_targetMask = (std::uint64_t{1} << (at + 16)) - 1;
    }

    std::uint32_t m_item = 0;
    unsigned m_digits = 0;
    std::uint64_t m_number = 0; // the digits of the item, first digit in the low byte
    std::uint64_t m_label = 0, m_labelMask = 0;
    std::uint64_t m_target = 0, m_targetMask = 0;
};

// The item a key names and whether it names the target ("in"); item 0 for
// a line of no item. A key as the client writes it (a number without a
// leading zero, maybe 'n', then '=') is read in one step over the line;
// any other line as ReadLine reads it.
struct KeyRead
{
    std::uint32_t item = 0;
    bool target = false;
    Found value;
};

KeyRead ReadItemLine(const char* line, const char* end, const char* limit)
{
    const char* p = line;
    if (p < end && *p >= '1' && *p <= '9') {
        std::uint32_t i = 0;
        while (p < end && p - line < 9 && static_cast<unsigned char>(*p - '0') <= 9)
            i = i * 10 + static_cast<std::uint32_t>(*p++ - '0');
        const bool target = p < end && (*p == 'n' || *p == 'N');
        p += target ? 1 : 0;
        if (p < end && *p == '=')
            return {i, target, TrimmedAfter(p, end)};
    }
    const profile::ProfileLine read = profile::ReadLineIn(line, end, limit);
    if (read.kind != profile::ProfileLine::kEntry)
        return {};
    std::string_view key = read.name;
    const bool target = !key.empty() && (key.back() == 'n' || key.back() == 'N');
    if (target)
        key.remove_suffix(1);
    return {Number(key, kMaxItems + 1), target, read.value};
}

// Appends item (label, path) with the icon of its path; an item whose
// path has none is left out. Inline: a call per item cost more than the
// rest of its reading.
[[gnu::always_inline]] inline void AddValues(IShellIcons& icons, std::string_view label,
                                             std::string_view path, OutBarModel::LoadedItems& items)
{
    if (const IconIndex icon = droprules::IconForTarget(icons, path))
        items.Append(*icon, label, path);
}

// AddValues of the item whose keys gave `label` and `target`.
[[gnu::always_inline]] inline void AddItem(IShellIcons& icons, Found label, Found target,
                                           OutBarModel::LoadedItems& items)
{
    AddValues(icons, StringValue(label, kLabelSize), StringValue(target, kWhole), items);
}

// Room a folder's read keeps from folder to folder.
struct ReadRoom
{
    std::vector<const char*> ends;
    std::vector<ItemSlot> slots;
};

// Appends the items of the lines as the client writes them, from item 1
// on, each told by one compare of its key (the lines `ends` of `lines`
// end, bytes up to `readable` may be read); the lines read, or kAllRead
// once every item of `count` is read. Stops at any other line. With `kViews`, the
// items' texts are views of `lines`, which AppendWithin takes unchecked.
constexpr std::size_t kAllRead = std::string_view::npos;

template <bool kViews>
std::size_t ReadClientLines(std::string_view lines, const std::vector<const char*>& ends,
                            std::size_t lineCount, const char* readable, std::size_t count,
                            IShellIcons& icons, OutBarModel::LoadedItems& items)
{
    std::size_t k = 0;                // the next line
    const char* label = lines.data(); // where it starts
    // A key matched is all on its line: none of its bytes is a '\n'.
    for (ItemKeys keys; k + 1 < lineCount; keys.Next(), k += 2) {
        const char* const labelEnd = ends[k];
        const char* const targetEnd = ends[k + 1];
        const char* const target = labelEnd + 1;
        if (readable - target < 8 || !keys.At(label, target))
            break;
        const Found name = PlainValueAfter(label + keys.LabelSize() - 1, labelEnd, kLabelSize);
        const Found path = PlainValueAfter(target + keys.LabelSize(), targetEnd, kWhole);
        if (name.data() == nullptr || path.data() == nullptr)
            break;
        if constexpr (kViews) {
            if (const IconIndex icon = droprules::IconForTarget(icons, path))
                items.AppendWithin(*icon, name, path);
        } else {
            AddValues(icons, name, path, items);
        }
        if (keys.Item() == count)
            return kAllRead;
        label = targetEnd + 1;
    }
    return k;
}

// Appends items 1 to `count` of a folder's section, in order,
// where the bytes up to `readable` may be read: "i" is item i's label,
// "in" its target; the first of each key counts. The lines as the client
// writes them (the label and target of items 1, 2, ... in turn, values
// that stand as they are) are read first; once every item is read that
// way, later lines cannot change one. From any other line on, the items
// not read yet are filled from each line as ReadItemLine reads it.
void ReadItems(std::string_view lines, const char* readable, std::size_t count, IShellIcons& icons,
               ReadRoom& room, OutBarModel::LoadedItems& items)
{
    if (count == 0)
        return;
    std::vector<const char*>& ends = room.ends;
    const std::size_t lineCount = profile::FindLineEnds(lines, ends);
    std::size_t k =
        items.HoldsAll(lines)
            ? ReadClientLines<true>(lines, ends, lineCount, readable, count, icons, items)
            : ReadClientLines<false>(lines, ends, lineCount, readable, count, icons, items);
    if (k == kAllRead)
        return;
    const std::size_t first = k / 2 + 1;       // the first item not read
    std::vector<ItemSlot>& slots = room.slots; // item i at i - first
    slots.assign(count - (first - 1), ItemSlot{});
    const char* const end = lines.data() + lines.size();
    for (; k < lineCount; ++k) {
        const char* const line = k == 0 ? lines.data() : ends[k - 1] + 1;
        const KeyRead read = ReadItemLine(line, ends[k], end);
        if (read.item < first || read.item > count)
            continue;
        ItemSlot& slot = slots[read.item - first];
        Found& slotValue = read.target ? slot.target : slot.label;
        if (slotValue.data() == nullptr)
            slotValue = read.value;
    }
    for (const ItemSlot& slot : slots)
        AddItem(icons, slot.label, slot.target, items);
}

// The decimal names of 0 .. `last`, each followed by the same with an 'n'
// (an item's target key), in one text: a few hundred short strings of
// their own cost a save more than the rest of its keys.
class NumberKeys
{
public:
    explicit NumberKeys(std::size_t last)
    {
        m_ends.reserve(last + 1);
        char digits[24];
        for (std::size_t i = 0; i <= last; ++i) {
            const char* end = std::to_chars(digits, digits + sizeof digits, i).ptr;
            m_text.append(digits, static_cast<std::size_t>(end - digits));
            m_text.push_back('n');
            m_ends.push_back(m_text.size());
        }
    }

    std::string_view Number(std::size_t i) const
    {
        const std::string_view target = Target(i);
        return target.substr(0, target.size() - 1);
    }
    std::string_view Target(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_text).substr(begin, m_ends[i] - begin);
    }

private:
    std::string m_text;
    std::vector<std::size_t> m_ends; // of each number's target key
};

} // namespace

void Load(OutBarModel& bar, IShellIcons& icons, const std::string& path)
{
    // The file's bytes hold the texts of every loaded item.
    const profile::ProfileBytes texts = profile::ReadPrivateProfileBytes(path);
    const LayoutKeys file(texts.View());
    const char* const readable = texts.View().data() + texts.size;

    bar.SetSmallIconView(IntValue(file.smallIcons, 1) != 0);
    const int folders = Bounded(IntValue(file.folderCount, 1), kMaxFolders);
    for (int n = 1; n < folders; ++n)
        bar.AddFolder(StringValue(At(file.folderLabels, static_cast<std::size_t>(n)), kLabelSize));

    ReadRoom room;
    int last = -1; // the last folder filled is shown unless the file names another
    for (int n = 1; n < folders && n < bar.FolderCount(); ++n) {
        last = n;
        const auto count = static_cast<std::size_t>(
            Bounded(IntValue(At(file.itemCounts, static_cast<std::size_t>(n)), 0), kMaxItems));
        const std::string_view lines = file.Items(static_cast<std::size_t>(n));
        // Room for the items the lines can hold (a line and its break take
        // 4 bytes at least): a damaged count makes no room for thousands.
        OutBarModel::LoadedItems items =
            bar.AppendLoaded(n, texts.data, texts.size, std::min(count, lines.size() / 8 + 1));
        ReadItems(lines, readable, count, icons, room, items);
    }
    if (last > 0)
        bar.SelectFolder(last, false);
    bar.SelectFolder(IntValue(file.activeFolder, 0), false);
}

bool Write(const OutBarModel& bar, const std::string& path)
{
    const int folders = bar.FolderCount();
    std::size_t mostItems = 0;
    std::size_t allItems = 0;
    for (int n = 1; n < folders; ++n) {
        mostItems = std::max(mostItems, bar.Folder(n).items.size());
        allItems += bar.Folder(n).items.size();
    }
    // The names and numbers the settings view, the counts and the shown
    // folder among them; every folder's items share the keys of their
    // numbers.
    const NumberKeys numbers(std::max(mostItems, static_cast<std::size_t>(folders)));

    std::vector<profile::ProfileSetting> settings;
    settings.reserve(3 + 2 * static_cast<std::size_t>(folders) + 2 * allItems);
    settings.push_back(
        {"Status", "ActiveFolder", numbers.Number(static_cast<std::size_t>(bar.SelectedFolder()))});
    settings.push_back({"Status", "IsSmallIconView", bar.SmallIconView() ? "1" : "0"});
    settings.push_back(
        {"Status", "FolderCount", numbers.Number(static_cast<std::size_t>(folders))});
    for (int n = 1; n < folders; ++n)
        settings.push_back(
            {"Folder", numbers.Number(static_cast<std::size_t>(n)), bar.Folder(n).label});
    for (int n = 1; n < folders; ++n)
        settings.push_back({"ItemCount", numbers.Number(static_cast<std::size_t>(n)),
                            numbers.Number(bar.Folder(n).items.size())});
    for (int n = 1; n < folders; ++n) {
        const std::string_view section = numbers.Number(static_cast<std::size_t>(n));
        std::size_t i = 1;
        for (const CBarItem& item : bar.Folder(n).items) {
            const BarText& label = item.label.empty() ? item.workingDir : item.label;
            settings.push_back({section, numbers.Number(i), label});
            settings.push_back({section, numbers.Target(i), item.workingDir});
            ++i;
        }
    }
    return profile::WritePrivateProfileStrings(settings, path);
}

} // namespace panelsettings
