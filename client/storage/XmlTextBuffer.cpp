#include "client/storage/XmlTextBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// The index keeps buffer positions in 32 bits: spare room stops there.
std::size_t Limited(std::size_t capacity, std::size_t needed)
{
    return std::max<std::size_t>(needed, std::min<std::size_t>(capacity, 0xFFFFFFFFu));
}

} // namespace

void XmlTextBuffer::Assign(std::string_view text)
{
    if (Holds(text.data())) {
        // A view of this buffer: a new buffer would free the bytes before
        // they are moved, so they move to the back of this one.
        ++m_version;
        m_gapStart = 0;
        m_gapEnd = m_capacity - text.size();
        std::memmove(m_data.get() + m_gapEnd, text.data(), text.size());
        return;
    }
    char* place = AssignForOverwrite(text.size());
    if (!text.empty())
        std::memcpy(place, text.data(), text.size());
}

char* XmlTextBuffer::AssignForOverwrite(std::size_t size)
{
    ++m_version;
    // Room for a new record entry and its attributes without a reallocation.
    std::size_t capacity = Limited(size + size / 256 + 1024, size);
    // A document read again keeps its buffer when the text fits and the
    // buffer is not much larger, so that a reload touches no fresh pages.
    bool keep = m_data && m_capacity >= capacity && m_capacity - capacity <= capacity / 2 &&
                m_capacity <= 0xFFFFFFFFu;
    if (!keep) {
        m_data = std::make_unique_for_overwrite<char[]>(capacity);
        m_capacity = capacity;
    }
    m_gapStart = 0;
    m_gapEnd = m_capacity - size;
    return m_data.get() + m_gapEnd;
}

std::string_view XmlTextBuffer::ViewAcrossGap(std::size_t from, std::size_t to,
                                              std::string& scratch) const
{
    std::size_t length = Length();
    to = std::min(to, length);
    from = std::min(from, to);
    if (to <= m_gapStart)
        return {m_data.get() + from, to - from};
    if (from >= m_gapStart)
        return {m_data.get() + from + GapLength(), to - from};
    scratch.assign(m_data.get() + from, m_gapStart - from);
    scratch.append(m_data.get() + m_gapEnd, to - m_gapStart);
    return scratch;
}

std::string XmlTextBuffer::Copy() const
{
    std::string text;
    text.reserve(Length());
    text.append(m_data.get(), m_gapStart);
    text.append(m_data.get() + m_gapEnd, m_capacity - m_gapEnd);
    return text;
}

void XmlTextBuffer::MoveGap(std::size_t logical)
{
    ++m_version;
    logical = std::min(logical, Length());
    if (m_gapStart == m_gapEnd) {
        m_gapStart = m_gapEnd = logical;
        return;
    }
    char* d = m_data.get();
    if (logical < m_gapStart) {
        std::size_t count = m_gapStart - logical;
        std::memmove(d + m_gapEnd - count, d + logical, count);
        m_gapStart -= count;
        m_gapEnd -= count;
    } else if (logical > m_gapStart) {
        std::size_t count = logical - m_gapStart;
        std::memmove(d + m_gapStart, d + m_gapEnd, count);
        m_gapStart += count;
        m_gapEnd += count;
    }
}

void XmlTextBuffer::Grow(std::size_t extra, std::size_t logical)
{
    ++m_version;
    std::size_t length = Length();
    logical = std::min(logical, length);
    std::size_t capacity = Limited((length + extra) + (length + extra) / 2 + 128, length + extra);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t tail = length - logical;
    std::size_t newGapEnd = capacity - tail;
    // Copy the text before `logical` and after it around the new gap.
    std::size_t headFromOld = std::min(logical, m_gapStart);
    std::memcpy(data.get(), m_data.get(), headFromOld);
    if (logical > m_gapStart)
        std::memcpy(data.get() + m_gapStart, m_data.get() + m_gapEnd, logical - m_gapStart);
    if (logical < m_gapStart) {
        std::memcpy(data.get() + newGapEnd, m_data.get() + logical, m_gapStart - logical);
        std::memcpy(data.get() + newGapEnd + (m_gapStart - logical), m_data.get() + m_gapEnd,
                    m_capacity - m_gapEnd);
    } else {
        std::memcpy(data.get() + newGapEnd, m_data.get() + Physical(logical), tail);
    }
    m_data = std::move(data);
    m_capacity = capacity;
    m_gapStart = logical;
    m_gapEnd = newGapEnd;
}

void XmlTextBuffer::InsertAtGap(std::string_view bytes)
{
    ++m_version;
    if (bytes.empty())
        return;
    std::memcpy(m_data.get() + m_gapStart, bytes.data(), bytes.size());
    m_gapStart += bytes.size();
}

void XmlTextBuffer::EraseAfterGap(std::size_t count)
{
    ++m_version;
    m_gapEnd += std::min(count, m_capacity - m_gapEnd);
}
