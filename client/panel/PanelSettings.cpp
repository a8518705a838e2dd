#include "client/panel/PanelSettings.h"

#include "client/panel/DropRules.h"
#include "client/panel/PanelShell.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ProfileSyntax.h"

#include <algorithm>
#include <cstdint>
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
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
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

// The layout's keys after one pass over the file: for each key, the value
// the profile lookups give (the first key of its name in the first section
// of its name), without an index of every name.
class LayoutKeys
{
public:
    explicit LayoutKeys(std::string_view text)
    {
        // The lines of a file the client wrote are over 16 bytes long on
        // average: the entries are put in place without growing steps.
        m_items.reserve(text.size() / 16);
        profile::ForEachLine(text, [this](const profile::ProfileLine& line) { Take(line); });
    }

    Found smallIcons, folderCount, activeFolder;
    std::vector<Found> folderLabels; // by folder number
    std::vector<Found> itemCounts;   // by folder number

    // An entry of a numbered section: item `item` (from 1), its label or
    // its target.
    struct ItemEntry
    {
        std::uint32_t item;
        bool target;
        Found value;
    };
    // The entries of folder n's section in file order: the first section
    // of a name is one run of lines, so they lie together.
    std::span<const ItemEntry> Items(std::size_t n) const
    {
        if (n >= m_ranges.size())
            return {};
        return std::span(m_items).subspan(m_ranges[n].begin, m_ranges[n].end - m_ranges[n].begin);
    }

private:
    enum class Part
    {
        kNone,
        kStatus,
        kFolder,
        kItemCount,
        kItems
    };
    struct Range
    {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool seen = false;
    };

    void Take(const profile::ProfileLine& line)
    {
        if (line.kind == profile::ProfileLine::kHeader)
            m_part = Header(line.name);
        else if (line.kind == profile::ProfileLine::kEntry)
            Entry(line.name, line.value);
    }

    // The part a header starts; kNone for a later header of a name seen
    // before, whose keys are never read.
    Part Header(std::string_view name)
    {
        auto first = [](bool& seen, Part part) {
            const bool again = seen;
            seen = true;
            return again ? Part::kNone : part;
        };
        if (profile::NamesEqual(name, "Status"))
            return first(m_seenStatus, Part::kStatus);
        if (profile::NamesEqual(name, "Folder"))
            return first(m_seenFolder, Part::kFolder);
        if (profile::NamesEqual(name, "ItemCount"))
            return first(m_seenItemCount, Part::kItemCount);
        const std::uint32_t n = Number(name, kMaxFolders);
        if (n == 0)
            return Part::kNone;
        if (n >= m_ranges.size())
            m_ranges.resize(n + 1);
        Range& range = m_ranges[n];
        if (range.seen)
            return Part::kNone;
        range = {m_items.size(), m_items.size(), true};
        m_section = n;
        return Part::kItems;
    }

    void Entry(std::string_view key, Found value)
    {
        switch (m_part) {
        case Part::kNone:
            return;
        case Part::kStatus:
            return Status(key, value);
        case Part::kFolder:
            if (const std::uint32_t n = Number(key, kMaxFolders))
                SetFirst(folderLabels, n, value);
            return;
        case Part::kItemCount:
            if (const std::uint32_t n = Number(key, kMaxFolders))
                SetFirst(itemCounts, n, value);
            return;
        case Part::kItems:
            return Item(key, value);
        }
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

    // "i" is item i's label, "in" its target.
    void Item(std::string_view key, Found value)
    {
        const bool target = !key.empty() && (key.back() == 'n' || key.back() == 'N');
        if (target)
            key.remove_suffix(1);
        const std::uint32_t i = Number(key, kMaxItems + 1);
        if (i == 0)
            return;
        m_items.push_back({i, target, value});
        m_ranges[m_section].end = m_items.size();
    }

    Part m_part = Part::kNone;
    bool m_seenStatus = false;
    bool m_seenFolder = false;
    bool m_seenItemCount = false;
    std::size_t m_section = 0;
    std::vector<Range> m_ranges; // by folder number
    std::vector<ItemEntry> m_items;
};

int IntValue(Found found, int defaultValue)
{
    return profile::ProfileText::IntValue(Lookup(found), defaultValue);
}

std::string_view StringValue(Found found, std::size_t size)
{
    return profile::ProfileText::StringView(Lookup(found), "", size);
}

// Item i's label and target as the first of their keys give them.
struct ItemSlot
{
    Found label;
    Found target;
};

} // namespace

void Load(OutBarModel& bar, IShellIcons& icons, const std::string& path)
{
    // The file's bytes hold the texts of every loaded item.
    const auto texts = std::make_shared<const std::string>(profile::ReadPrivateProfileBytes(path));
    const LayoutKeys file(*texts);

    bar.SetSmallIconView(IntValue(file.smallIcons, 1) != 0);
    const int folders = Bounded(IntValue(file.folderCount, 1), kMaxFolders);
    for (int n = 1; n < folders; ++n)
        bar.AddFolder(StringValue(At(file.folderLabels, static_cast<std::size_t>(n)), kLabelSize));

    std::vector<ItemSlot> slots;
    std::vector<OutBarModel::LoadedItem> items;
    int last = -1; // the last folder filled is shown unless the file names another
    for (int n = 1; n < folders && n < bar.FolderCount(); ++n) {
        last = n;
        const auto count = static_cast<std::size_t>(
            Bounded(IntValue(At(file.itemCounts, static_cast<std::size_t>(n)), 0), kMaxItems));
        slots.assign(count, {});
        for (const LayoutKeys::ItemEntry& entry : file.Items(static_cast<std::size_t>(n))) {
            if (entry.item > count)
                continue;
            ItemSlot& slot = slots[entry.item - 1];
            Found& value = entry.target ? slot.target : slot.label;
            if (value.data() == nullptr)
                value = entry.value;
        }
        items.clear();
        for (const ItemSlot& slot : slots) {
            const std::string_view target = StringValue(slot.target, kWhole);
            if (const std::optional<int> icon = droprules::IconForTarget(icons, target))
                items.push_back({*icon, StringValue(slot.label, kLabelSize), target});
        }
        bar.AppendLoaded(n, texts, items);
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
    // The names and numbers the settings view; every folder's items share
    // the keys of their numbers.
    std::vector<std::string> numbers; // 0 .. the larger of the counts
    for (std::size_t i = 0; i <= std::max(mostItems, static_cast<std::size_t>(folders)); ++i)
        numbers.push_back(std::to_string(i));
    std::vector<std::string> targetKeys; // "1n", "2n", ...
    for (std::size_t i = 1; i <= mostItems; ++i)
        targetKeys.push_back(numbers[i] + "n");
    std::vector<std::string> counts;
    for (int n = 1; n < folders; ++n)
        counts.push_back(std::to_string(bar.Folder(n).items.size()));
    const std::string active = std::to_string(bar.SelectedFolder());

    std::vector<profile::ProfileSetting> settings;
    settings.reserve(3 + 2 * static_cast<std::size_t>(folders) + 2 * allItems);
    settings.push_back({"Status", "ActiveFolder", active});
    settings.push_back({"Status", "IsSmallIconView", bar.SmallIconView() ? "1" : "0"});
    settings.push_back({"Status", "FolderCount", numbers[static_cast<std::size_t>(folders)]});
    for (int n = 1; n < folders; ++n)
        settings.push_back({"Folder", numbers[static_cast<std::size_t>(n)], bar.Folder(n).label});
    for (int n = 1; n < folders; ++n)
        settings.push_back({"ItemCount", numbers[static_cast<std::size_t>(n)],
                            counts[static_cast<std::size_t>(n - 1)]});
    for (int n = 1; n < folders; ++n) {
        const std::string_view section = numbers[static_cast<std::size_t>(n)];
        std::size_t i = 0;
        for (const CBarItem& item : bar.Folder(n).items) {
            const BarText& label = item.label.empty() ? item.workingDir : item.label;
            settings.push_back({section, numbers[i + 1], label});
            settings.push_back({section, targetKeys[i], item.workingDir});
            ++i;
        }
    }
    return profile::WritePrivateProfileStrings(settings, path);
}

} // namespace panelsettings
