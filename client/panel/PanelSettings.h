#pragma once

#include "client/panel/OutBarModel.h"

#include <string>

class IShellIcons;

// The bar's layout in Settings.ini. Folder n of the file is the bar's
// folder at index n; "我的电脑" (index 0) is never stored. Writing never
// removes a key: the counts bound every read, so keys of removed folders or
// items stay and are not read.
namespace panelsettings {

// Appends the stored folders and their items (items without an icon are
// skipped), takes the view and selects the stored active folder. A missing
// or empty file gives the defaults: small icons, no folders.
void Load(OutBarModel& bar, IShellIcons& icons, const std::string& path);

// Writes every key of the layout in one replacement of the file, with the
// bytes that one write per key gives. The shown folder stays.
bool Write(const OutBarModel& bar, const std::string& path);

} // namespace panelsettings
