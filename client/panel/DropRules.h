#pragma once

#include "client/panel/AddDialogRules.h"
#include "client/panel/CBarFolder.h"
#include "client/panel/PanelShell.h"

#include <optional>
#include <string>
#include <vector>

namespace droprules {

// The icon of an item's target: our web-page icon for a web address,
// else the shell's icon for the path (nothing when it yields none).
// Inline: a load asks it for every item.
inline IconIndex IconForTarget(IShellIcons& icons, std::string_view target)
{
    if (adddialogs::IsWebAddress(target))
        return icons.WebPageIcon();
    return icons.IconFor(target);
}

// The items that dropping `paths` on a folder adds, in order: the label is
// the last part of the dropped path without its last extension; the target
// is what a link points to, or the dropped path itself (always so for a
// name without an extension); a folder's target ends with a separator;
// paths without an icon are skipped. Paths are CP936.
std::vector<CBarItem> DroppedItems(const std::vector<std::string>& paths, IShellLinks& links,
                                   IShellIcons& icons);

} // namespace droprules
