#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The document text as one buffer with a gap at the last edit point, so
// that a run of edits close together (a new element and its attributes)
// moves the bytes behind it once instead of once per edit. Positions are
// logical (the text without the gap) unless called physical.
class XmlTextBuffer
{
public:
    // Replaces the text. It goes to the back of the buffer with the gap in
    // front of it, a little larger than the text: new entries of a record
    // file go at its top, so the first edits move next to nothing, and the
    // text stays in one piece for the parser. A view of this buffer's own
    // bytes is moved within it, which keeps the buffer.
    void Assign(std::string_view text);
    // As Assign for `size` bytes that the caller writes into the returned
    // place (all of them) before it uses the buffer, so that a file can be
    // read straight into it.
    char* AssignForOverwrite(std::size_t size);

    std::size_t Length() const { return m_capacity - GapLength(); }
    std::size_t Capacity() const { return m_capacity; }
    // Changes with every change of the bytes or of their place, so that a
    // view taken at one version is known to be still good.
    std::uint64_t Version() const { return m_version; }
    std::size_t GapStart() const { return m_gapStart; }
    std::size_t GapLength() const { return m_gapEnd - m_gapStart; }

    // The physical position of a logical one (a position at the gap maps to
    // the byte behind it), and back.
    std::size_t Physical(std::size_t logical) const
    {
        return logical < m_gapStart ? logical : logical + GapLength();
    }
    std::size_t Logical(std::size_t physical) const
    {
        return physical < m_gapStart ? physical : physical - GapLength();
    }

    char At(std::size_t logical) const { return m_data[Physical(logical)]; }
    // True when `bytes` points into this buffer.
    bool Holds(const char* bytes) const
    {
        auto at = reinterpret_cast<std::uintptr_t>(bytes);
        auto begin = reinterpret_cast<std::uintptr_t>(m_data.get());
        return m_data && at >= begin && at - begin < m_capacity;
    }

    // The bytes [from, to) (clamped to the text). When the gap lies inside
    // them they are copied into `scratch` and the view points there.
    std::string_view View(std::size_t from, std::size_t to, std::string& scratch) const
    {
        if (from <= to && to <= m_gapStart)
            return {m_data.get() + from, to - from};
        if (m_gapStart <= from && from <= to && to <= Length())
            return {m_data.get() + from + GapLength(), to - from};
        return ViewAcrossGap(from, to, scratch);
    }
    std::string Copy() const;

    // Moves the gap to a logical position.
    void MoveGap(std::size_t logical);
    // True when `bytes` more fit into the gap without growing.
    bool Fits(std::size_t bytes) const { return GapLength() >= bytes; }
    // Reallocates to one and a half times the new length plus 128 bytes,
    // with the gap at `logical`.
    void Grow(std::size_t extra, std::size_t logical);
    // Puts bytes into the gap at its start (they must fit).
    void InsertAtGap(std::string_view bytes);
    // Removes bytes right behind the gap.
    void EraseAfterGap(std::size_t count);

private:
    std::string_view ViewAcrossGap(std::size_t from, std::size_t to, std::string& scratch) const;

    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = 0;
    std::size_t m_gapStart = 0;
    std::size_t m_gapEnd = 0;
    std::uint64_t m_version = 0;
};
