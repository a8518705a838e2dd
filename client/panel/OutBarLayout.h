#pragma once

#include "client/panel/BarHit.h"

// Where the parts of the bar are, for drawing and hit testing: folder
// buttons of the selected folder and those before it stack from the top,
// the others from the bottom, and the selected folder's items fill the space
// between, from its first visible item on.
class OutBarLayout
{
public:
    static constexpr int kFolderHeight = 22;
    static constexpr int kLargeItemHeight = 64; // 32-pixel icon above its label
    static constexpr int kSmallItemHeight = 24; // 16-pixel icon, label beside it
    static constexpr int kLargeIcon = 32;
    static constexpr int kSmallIcon = 16;
    static constexpr int kArrowSize = 16;
    static constexpr int kMargin = 4;

    struct Rect
    {
        int x = 0, y = 0, w = 0, h = 0;
        int Right() const { return x + w; }
        int Bottom() const { return y + h; }
        bool Contains(int px, int py) const
        {
            return px >= x && px < x + w && py >= y && py < y + h;
        }
        bool operator==(const Rect&) const = default;
    };

    struct State
    {
        int width = 0;
        int height = 0;
        int folderCount = 0;
        int selected = 0;
        int itemCount = 0;
        int firstItem = 0;
        bool smallIcons = false;
    };

    explicit OutBarLayout(const State& state) : m_s(state) {}

    Rect FolderButton(int folder) const;
    Rect ItemArea() const;
    int ItemHeight() const { return m_s.smallIcons ? kSmallItemHeight : kLargeItemHeight; }
    Rect ItemRow(int item) const;
    Rect ItemIcon(int item) const;
    Rect ItemLabel(int item) const;

    // The arrows show while items are hidden above or below.
    bool UpArrowShown() const { return m_s.firstItem > 0; }
    bool DownArrowShown() const;
    Rect UpArrow() const;
    Rect DownArrow() const;

    BarHit HitTest(int x, int y) const;
    // Where an item dragged to (x, y) lands: before the item under it, after
    // the last one over the empty area below it, -1 elsewhere.
    int DropIndex(int x, int y) const;

private:
    State m_s;
};
