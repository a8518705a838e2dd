#include "client/panel/OutBarModel.h"

#include <algorithm>
#include <functional>

void OutBarModel::SetSmallIconView(bool small)
{
    m_flags = small ? (m_flags | kSmallIcons) : (m_flags & ~static_cast<unsigned>(kSmallIcons));
}

int OutBarModel::AddFolder(std::string_view label)
{
    m_folders.push_back({std::string(CBarItem::BoundLabel(label)), {}, {}});
    return FolderCount() - 1;
}

void OutBarModel::RemoveFolder(int index)
{
    if (!ValidFolder(index))
        return;
    m_folders.erase(m_folders.begin() + index);
    if (m_selected >= index)
        m_selected = std::max(m_selected - 1, 0);
    m_firstItem = 0;
}

void OutBarModel::SelectFolder(int index, bool notify)
{
    if (!ValidFolder(index) || index == m_selected)
        return;
    m_selected = index;
    m_firstItem = 0;
    if (notify)
        Ask({kBarFolderSelected, index, {}, 0});
}

void OutBarModel::InsertItem(int index, CBarItem item)
{
    if (!ValidFolder(m_selected))
        return;
    auto& items = m_folders[Checked(m_selected)].items;
    const int at = std::clamp(index, 0, static_cast<int>(items.size()));
    items.insert(items.begin() + at, std::move(item));
}

void OutBarModel::RemoveItem(int index)
{
    if (!ValidItem(index))
        return;
    auto& items = m_folders[Checked(m_selected)].items;
    items.erase(items.begin() + index);
    m_firstItem = std::clamp(m_firstItem, 0, std::max(ItemCount() - 1, 0));
}

OutBarModel::LoadedItems OutBarModel::AppendLoaded(int index,
                                                   const std::shared_ptr<const char[]>& texts,
                                                   std::size_t size, std::size_t most)
{
    LoadedItems items;
    if (!ValidFolder(index))
        return items;
    CBarFolder& folder = m_folders[Checked(index)];
    if (!folder.texts && texts)
        folder.texts = texts;
    if (texts && folder.texts == texts) {
        items.m_begin = texts.get();
        items.m_end = texts.get() + size;
    }
    // Each item is made in its place: an item built first and moved in
    // cost more than the rest of a load's items.
    folder.items.reserve(folder.items.size() + most);
    items.m_items = &folder.items;
    return items;
}

// Each text a view where it can be.
void OutBarModel::LoadedItems::AppendCopied(int image, std::string_view label,
                                            std::string_view target)
{
    auto text = [this](std::string_view part) {
        return Hold(part) ? BarText(Key(), part) : BarText(part);
    };
    CBarItem& item = m_items->emplace_back();
    item.image = image;
    item.label = text(label);
    item.target = text(target);
    item.workingDir = text(target);
}

int OutBarModel::ItemCount() const
{
    return ValidFolder(m_selected) ? static_cast<int>(m_folders[Checked(m_selected)].items.size())
                                   : 0;
}

const CBarItem& OutBarModel::Item(int index) const
{
    return m_folders[Checked(m_selected)].items[Checked(index)];
}

void OutBarModel::SetFirstItem(int index)
{
    m_firstItem = std::clamp(index, 0, std::max(ItemCount() - 1, 0));
}

int OutBarModel::Ask(const BarNotice& notice) const
{
    return m_owner != nullptr ? m_owner->OnBarNotify(notice) : 0;
}

void OutBarModel::ClickItem(int index)
{
    if (ValidItem(index))
        Ask({kBarItemClicked, index, {}, 0});
}

bool OutBarModel::RenameItem(int index, const std::string& text)
{
    if (!ValidItem(index) || text.empty() || Ask({kBarItemRenamed, index, text, 0}) != 1)
        return false;
    m_folders[Checked(m_selected)].items[Checked(index)].label = CBarItem::BoundLabel(text);
    return true;
}

bool OutBarModel::RenameFolder(int index, const std::string& text)
{
    if (!ValidFolder(index) || text.empty() || Ask({kBarFolderRenamed, index, text, 0}) != 1)
        return false;
    m_folders[Checked(index)].label = CBarItem::BoundLabel(text);
    return true;
}

bool OutBarModel::MoveItem(int from, int onto)
{
    if (!ValidItem(from) || onto < 0 || onto > ItemCount())
        return false;
    // The item takes the place of the one it lands on: one place earlier
    // when it moved down, since it left its own place first.
    const int to = onto > from ? onto - 1 : onto;
    if (to == from || Ask({kBarItemMoved, from, {}, to}) != 1)
        return false;
    auto& items = m_folders[Checked(m_selected)].items;
    CBarItem item = std::move(items[Checked(from)]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(item));
    return true;
}
