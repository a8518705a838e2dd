#include "client/panel/PanelMenu.h"

#include <initializer_list>

namespace panelmenu {
namespace {

// One row of the greying table: always, and also for folder 0 and 1.
struct Row
{
    std::initializer_list<Entry> always;
    std::initializer_list<Entry> folder0;
    std::initializer_list<Entry> folder1;
};

const Row kOnItem{
    {kLargeIcons, kSmallIcons, kAddGroup, kDeleteGroup, kAddFile, kAddWebPage}, {}, {}};
const Row kOnFolderButton{{kLargeIcons, kSmallIcons, kDeleteFile},
                          {kDeleteGroup, kAddFile, kAddWebPage, kRename},
                          {kDeleteGroup, kRename}};
const Row kElsewhere{{kRename, kDeleteFile}, {kDeleteGroup, kAddFile, kAddWebPage}, {kDeleteGroup}};

void Grey(Greyed& greyed, std::initializer_list<Entry> entries)
{
    for (Entry e : entries)
        greyed[e] = true;
}

} // namespace

Greyed GreyedEntries(BarHit::Kind hit, int selectedFolder, bool smallIconView)
{
    const Row& row = hit == BarHit::kItem           ? kOnItem
                     : hit == BarHit::kFolderButton ? kOnFolderButton
                                                    : kElsewhere;
    Greyed greyed{};
    Grey(greyed, row.always);
    if (selectedFolder == 0)
        Grey(greyed, row.folder0);
    if (selectedFolder == 1)
        Grey(greyed, row.folder1);
    if (&row == &kElsewhere)
        greyed[smallIconView ? kSmallIcons : kLargeIcons] = true; // the view in use
    return greyed;
}

} // namespace panelmenu
