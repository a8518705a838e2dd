#pragma once

#include <string>

// What the bar tells its owner (the window message WM_BAR_NOTIFY with its
// code). The bar changes a label or moves an item only when the owner
// answers 1.
inline constexpr int WM_BAR_NOTIFY = 0x0400 + 10100;

enum BarNotifyCode
{
    kBarItemClicked = 1,   // index: the item released on
    kBarItemRenamed = 2,   // index, text: the item and its new label
    kBarFolderRenamed = 3, // index, text: the folder and its new label
    kBarItemMoved = 4,     // index: the dragged item, to: where it goes
    kBarFolderSelected = 5 // index: the new folder
};

struct BarNotice
{
    BarNotifyCode code;
    int index = 0;
    std::string text; // CP936
    int to = 0;
};

class IBarOwner
{
public:
    virtual ~IBarOwner() = default;
    virtual int OnBarNotify(const BarNotice& notice) = 0;
};
