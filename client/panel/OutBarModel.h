#pragma once

#include "client/panel/BarNotify.h"
#include "client/panel/CBarFolder.h"

#include <cassert>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The state of the navigation bar without its window: folders and their
// items, the selected folder, the first visible item, the flag word and the
// owner that answers the notifications. CGfxOutBarCtrl draws it.
class OutBarModel
{
public:
    enum Flag : unsigned
    {
        kSmallIcons = 0x001,
        kDragItems = 0x080,
        kAnimate = 0x100,
        kHighlightPressed = 0x200,
    };
    // The flag word the shortcut page creates the bar with.
    static constexpr unsigned kPageFlags = 0x3FC;

    explicit OutBarModel(unsigned flags = kPageFlags) : m_flags(flags) {}

    void SetOwner(IBarOwner* owner) { m_owner = owner; }
    unsigned Flags() const { return m_flags; }
    bool HasFlag(Flag flag) const { return (m_flags & flag) != 0; }
    bool SmallIconView() const { return HasFlag(kSmallIcons); }
    void SetSmallIconView(bool small);

    // Appends a folder; its index.
    int AddFolder(std::string_view label);
    // Removes a folder with its items. A selection at or after it moves to
    // the folder before it, never below 0 while folders remain.
    void RemoveFolder(int index);
    int FolderCount() const { return static_cast<int>(m_folders.size()); }
    const CBarFolder& Folder(int index) const { return m_folders[Checked(index)]; }

    // Selects a folder (nothing for an index out of range or the one
    // selected), shows its first item and, when asked, tells the owner.
    void SelectFolder(int index, bool notify = true);
    int SelectedFolder() const { return m_selected; }

    // Items of the selected folder. An insert at or beyond the end appends.
    void InsertItem(int index, CBarItem item);
    void AppendItem(CBarItem item) { InsertItem(ItemCount(), std::move(item)); }
    void RemoveItem(int index);

    // Appends items to one folder as views of the bytes they were read
    // from, which the folder keeps. A text outside those bytes, or a folder
    // that keeps other bytes, gets a copy instead. Good until the bar
    // changes otherwise.
    class LoadedItems
    {
    public:
        void Append(int image, std::string_view label, std::string_view target)
        {
            if (m_items == nullptr)
                return;
            label = CBarItem::BoundLabel(label);
            if (Hold(label) && Hold(target))
                m_items->emplace_back(Key(), image, label, target);
            else
                AppendCopied(image, label, target);
        }
        // Whether every text that lies in `bytes` becomes a view, so that
        // AppendWithin may take texts of them without a check each (a load
        // appends hundreds).
        bool HoldsAll(std::string_view bytes) const { return m_items != nullptr && Hold(bytes); }
        // Append of texts in bytes HoldsAll() said yes to, the label within
        // its bound.
        void AppendWithin(int image, std::string_view label, std::string_view target)
        {
            assert(Hold(label) && Hold(target) && label.size() <= CBarItem::kMaxLabel);
            m_items->emplace_back(Key(), image, label, target);
        }

    private:
        friend class OutBarModel;
        bool Hold(std::string_view part) const
        {
            return m_begin != nullptr && std::less_equal<>()(m_begin, part.data()) &&
                   std::less_equal<>()(part.data() + part.size(), m_end);
        }
        void AppendCopied(int image, std::string_view label, std::string_view target);

        std::vector<CBarItem>* m_items = nullptr; // none: the folder is out of range
        const char* m_begin = nullptr;            // the folder's bytes, none: ...
        const char* m_end = nullptr;              // ... other bytes than these
    };
    // The items of folder `index` read from the `size` bytes at `texts`,
    // with room for `most` of them made once.
    LoadedItems AppendLoaded(int index, const std::shared_ptr<const char[]>& texts,
                             std::size_t size, std::size_t most);
    int ItemCount() const;
    const CBarItem& Item(int index) const;

    // The first visible item of the selected folder (scrolling).
    int FirstItem() const { return m_firstItem; }
    void SetFirstItem(int index);

    // What the window reports, each asking the owner first: a click on an
    // item, a label edit that ended with `text` (empty changes nothing), an
    // item dragged onto the item `onto` (ItemCount() for the empty area
    // below the last). True when the bar changed.
    void ClickItem(int index);
    bool RenameItem(int index, const std::string& text);
    bool RenameFolder(int index, const std::string& text);
    bool MoveItem(int from, int onto);

private:
    // Lets items view loaded bytes.
    static BarText::ViewKey Key() { return {}; }
    std::size_t Checked(int index) const { return static_cast<std::size_t>(index); }
    bool ValidFolder(int index) const { return index >= 0 && index < FolderCount(); }
    bool ValidItem(int index) const { return index >= 0 && index < ItemCount(); }
    int Ask(const BarNotice& notice) const;

    std::vector<CBarFolder> m_folders;
    int m_selected = 0;
    int m_firstItem = 0;
    unsigned m_flags;
    IBarOwner* m_owner = nullptr;
};
