#pragma once

#include "client/panel/BarHit.h"

#include <array>

// Menu 165, the bar's context menu: its entries in order and the rule that
// greys them (entries are greyed, never removed).
namespace panelmenu {

enum Entry
{
    kLargeIcons,
    kSmallIcons,
    kAddGroup,
    kDeleteGroup,
    kAddFile,
    kAddWebPage,
    kDeleteFile,
    kRename,
    kEntryCount
};

inline constexpr int kMenuId = 165;

struct EntryText
{
    Entry entry;
    int command; // the menu command id
    const char* text;
};

// UTF-8 texts for the window.
inline constexpr std::array<EntryText, kEntryCount> kEntries{{
    {kLargeIcons, 32811, "大图标"},
    {kSmallIcons, 32812, "小图标"},
    {kAddGroup, 32813, "添加分组"},
    {kDeleteGroup, 32814, "删除分组"},
    {kAddFile, 32815, "添加文件"},
    {kAddWebPage, 32816, "添加网页"},
    {kDeleteFile, 32817, "删除文件"},
    {kRename, 32818, "重命名"},
}};

using Greyed = std::array<bool, kEntryCount>;

// The greyed entries for a right-click on `hit` while `selectedFolder` is
// selected (folder 0 is "我的电脑", 1 "常用软件").
Greyed GreyedEntries(BarHit::Kind hit, int selectedFolder, bool smallIconView);

} // namespace panelmenu
