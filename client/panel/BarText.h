#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

// A text of a bar item (CP936): bytes of its own, or a view of the bytes a
// loaded folder keeps for all its items, so that a load makes one buffer
// for the whole layout instead of heap strings per item. Only the model
// makes views, and only into the bytes kept by the folder that holds the
// item. A copy always gets bytes of its own: a copy taken out of the bar
// never points into a folder's bytes, whatever happens to the folder.
//
// Two words: the bytes and their size, whose top bit says whether the
// text owns them (a load's items are most of a load's work, and their size
// most of that).
class BarText
{
public:
    // Lets only the model make views.
    class ViewKey
    {
        friend class OutBarModel;
        ViewKey() = default;
    };

    BarText() noexcept = default;
    BarText(std::string_view text) { Assign(text); }
    BarText(const char* text) : BarText(std::string_view(text)) {}
    BarText(const std::string& text) : BarText(std::string_view(text)) {}
    // A view of `kept`, bytes the holder of the item keeps alive (so never
    // a view without bytes at all).
    BarText(ViewKey, std::string_view kept) noexcept : m_data(kept.data()), m_size(kept.size()) {}
    BarText(const BarText& other) : BarText(other.View()) {}
    BarText(BarText&& other) noexcept : m_data(other.m_data), m_size(other.m_size)
    {
        other.m_data = "";
        other.m_size = 0;
    }
    BarText& operator=(const BarText& other);
    BarText& operator=(BarText&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_data = other.m_data;
            m_size = other.m_size;
            other.m_data = "";
            other.m_size = 0;
        }
        return *this;
    }
    ~BarText() { Release(); }

    std::string_view View() const noexcept { return {m_data, size()}; }
    operator std::string_view() const noexcept { return View(); }
    const char* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size & ~kOwned; }
    bool empty() const noexcept { return size() == 0; }

    // True for a view of a folder's bytes (tests check who owns what).
    bool IsView() const noexcept { return !Owned() && size() != 0; }

    friend bool operator==(const BarText& a, std::string_view b) noexcept { return a.View() == b; }
    friend std::ostream& operator<<(std::ostream& out, const BarText& text);

private:
    static constexpr std::size_t kOwned = ~(~std::size_t{0} >> 1);

    bool Owned() const noexcept { return (m_size & kOwned) != 0; }
    void Assign(std::string_view text);
    // Frees own bytes; the text is then empty.
    void Release() noexcept
    {
        if (Owned())
            Free();
        m_data = "";
        m_size = 0;
    }
    void Free() noexcept;

    const char* m_data = ""; // own bytes (allocated as char[]) or a view
    std::size_t m_size = 0;  // with kOwned for own bytes
};
