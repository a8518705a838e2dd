#include "client/panel/PanelSettings.h"

#include "client/panel/DropRules.h"
#include "client/panel/PanelShell.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ProfileLookup.h"

#include <algorithm>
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

} // namespace

void Load(OutBarModel& bar, IShellIcons& icons, const std::string& path)
{
    const profile::ProfileText text = profile::ReadPrivateProfile(path);
    const profile::ProfileLookup ini(text);

    bar.SetSmallIconView(ini.GetInt("Status", "IsSmallIconView", 1) != 0);
    const int folders = Bounded(ini.GetInt("Status", "FolderCount", 1), kMaxFolders);
    for (int n = 1; n < folders; ++n)
        bar.AddFolder(ini.GetString("Folder", std::to_string(n), "", kLabelSize));

    for (int n = 1; n < folders; ++n) {
        const std::string section = std::to_string(n);
        bar.SelectFolder(n, false);
        if (bar.SelectedFolder() != n)
            continue;
        const int items = Bounded(ini.GetInt("ItemCount", section, 0), kMaxItems);
        for (int i = 1; i <= items; ++i) {
            const std::string key = std::to_string(i);
            const std::string_view label = ini.View(section, key, "", kLabelSize);
            std::string target = ini.GetString(section, key + "n", "", kWhole);
            std::optional<int> icon = droprules::IconForTarget(icons, target);
            if (icon)
                bar.AppendItem(CBarItem::Make(*icon, label, std::move(target)));
        }
    }
    bar.SelectFolder(ini.GetInt("Status", "ActiveFolder", 0), false);
}

bool Write(const OutBarModel& bar, const std::string& path)
{
    const int folders = bar.FolderCount();
    std::vector<profile::ProfileEntry> entries;
    entries.push_back({"Status", "ActiveFolder", std::to_string(bar.SelectedFolder())});
    entries.push_back({"Status", "IsSmallIconView", bar.SmallIconView() ? "1" : "0"});
    entries.push_back({"Status", "FolderCount", std::to_string(folders)});
    for (int n = 1; n < folders; ++n)
        entries.push_back({"Folder", std::to_string(n), bar.Folder(n).label});
    for (int n = 1; n < folders; ++n)
        entries.push_back(
            {"ItemCount", std::to_string(n), std::to_string(bar.Folder(n).items.size())});
    for (int n = 1; n < folders; ++n) {
        const std::string section = std::to_string(n);
        int i = 0;
        for (const CBarItem& item : bar.Folder(n).items) {
            const std::string key = std::to_string(++i);
            entries.push_back({section, key, item.label.empty() ? item.workingDir : item.label});
            entries.push_back({section, key + "n", item.workingDir});
        }
    }
    return profile::WritePrivateProfileStrings(entries, path);
}

} // namespace panelsettings
