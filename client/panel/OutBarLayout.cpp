#include "client/panel/OutBarLayout.h"

OutBarLayout::Rect OutBarLayout::FolderButton(int folder) const
{
    if (folder <= m_s.selected)
        return {0, folder * kFolderHeight, m_s.width, kFolderHeight};
    return {0, m_s.height - (m_s.folderCount - folder) * kFolderHeight, m_s.width, kFolderHeight};
}

OutBarLayout::Rect OutBarLayout::ItemArea() const
{
    if (m_s.folderCount == 0)
        return {0, 0, m_s.width, m_s.height};
    const int top = (m_s.selected + 1) * kFolderHeight;
    const int bottom = m_s.height - (m_s.folderCount - m_s.selected - 1) * kFolderHeight;
    return {0, top, m_s.width, bottom > top ? bottom - top : 0};
}

OutBarLayout::Rect OutBarLayout::ItemRow(int item) const
{
    const Rect area = ItemArea();
    return {0, area.y + kMargin + (item - m_s.firstItem) * ItemHeight(), m_s.width, ItemHeight()};
}

OutBarLayout::Rect OutBarLayout::ItemIcon(int item) const
{
    const Rect row = ItemRow(item);
    if (m_s.smallIcons)
        return {kMargin * 2, row.y + (row.h - kSmallIcon) / 2, kSmallIcon, kSmallIcon};
    return {(m_s.width - kLargeIcon) / 2, row.y + kMargin, kLargeIcon, kLargeIcon};
}

OutBarLayout::Rect OutBarLayout::ItemLabel(int item) const
{
    const Rect row = ItemRow(item);
    const Rect icon = ItemIcon(item);
    if (m_s.smallIcons)
        return {icon.Right() + kMargin, row.y + 2, m_s.width - icon.Right() - 2 * kMargin,
                row.h - 4};
    return {kMargin, icon.Bottom() + 2, m_s.width - 2 * kMargin, row.Bottom() - icon.Bottom() - 4};
}

bool OutBarLayout::DownArrowShown() const
{
    return m_s.itemCount > 0 && ItemRow(m_s.itemCount - 1).Bottom() > ItemArea().Bottom();
}

OutBarLayout::Rect OutBarLayout::UpArrow() const
{
    const Rect area = ItemArea();
    return {m_s.width - kArrowSize - kMargin, area.y + kMargin, kArrowSize, kArrowSize};
}

OutBarLayout::Rect OutBarLayout::DownArrow() const
{
    const Rect area = ItemArea();
    return {m_s.width - kArrowSize - kMargin, area.Bottom() - kArrowSize - kMargin, kArrowSize,
            kArrowSize};
}

BarHit OutBarLayout::HitTest(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_s.width || y >= m_s.height)
        return {};
    for (int f = 0; f < m_s.folderCount; ++f)
        if (FolderButton(f).Contains(x, y))
            return {BarHit::kFolderButton, f};
    if (UpArrowShown() && UpArrow().Contains(x, y))
        return {BarHit::kUpArrow, -1};
    if (DownArrowShown() && DownArrow().Contains(x, y))
        return {BarHit::kDownArrow, -1};
    const Rect area = ItemArea();
    if (!area.Contains(x, y))
        return {};
    for (int i = m_s.firstItem; i < m_s.itemCount; ++i) {
        const Rect row = ItemRow(i);
        if (row.y >= area.Bottom())
            break;
        if (row.Contains(x, y))
            return {BarHit::kItem, i};
    }
    return {};
}

int OutBarLayout::DropIndex(int x, int y) const
{
    const BarHit hit = HitTest(x, y);
    if (hit.kind == BarHit::kItem)
        return hit.index;
    const Rect area = ItemArea();
    if (hit.kind != BarHit::kNothing || !area.Contains(x, y))
        return -1;
    const int below = m_s.itemCount > 0 ? ItemRow(m_s.itemCount - 1).Bottom() : area.y + kMargin;
    return y >= below ? m_s.itemCount : -1;
}
