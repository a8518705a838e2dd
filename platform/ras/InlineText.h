#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace ras {

// A text kept in the object itself up to `Inline` bytes and in one heap
// block beyond that, always followed by a NUL as std::string is. A listing
// of connections fills thousands of these; std::string keeps only 15 bytes
// in place, so most device and entry names took a heap block each.
template <std::size_t Inline> class InlineText
{
    static_assert(Inline > 0 && Inline < 0xFFFF);

public:
    InlineText() noexcept { m_inline[0] = '\0'; }
    InlineText(std::string_view text) // NOLINT: a text where a std::string was
    {
        const std::size_t size = text.size();
        if (size <= Inline) {
            Copy(m_inline, text.data(), size);
            m_inline[size] = '\0';
            m_size = static_cast<std::uint32_t>(size);
        } else {
            m_inline[0] = '\0';
            assign(text);
        }
    }
    InlineText(const std::string& text) : InlineText(std::string_view(text)) {}
    InlineText(const char* text) : InlineText(std::string_view(text)) {}
    InlineText(const InlineText& other) : InlineText(other.view()) {}
    InlineText(InlineText&& other) noexcept { Take(other); }
    ~InlineText() = default;

    InlineText& operator=(const InlineText& other)
    {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    InlineText& operator=(InlineText&& other) noexcept
    {
        if (this != &other)
            Take(other);
        return *this;
    }
    InlineText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }
    InlineText& operator=(const std::string& text) { return *this = std::string_view(text); }
    InlineText& operator=(const char* text) { return *this = std::string_view(text); }

    // `text` may be a part of this text.
    void assign(std::string_view text)
    {
        const std::size_t size = text.size();
        if (size > Capacity()) {
            // Copied before the old block goes: `text` may lie in it.
            auto block = std::make_unique_for_overwrite<char[]>(size + 1);
            std::memcpy(block.get(), text.data(), size);
            m_heap = std::move(block);
            m_heapCapacity = size;
        } else {
            Copy(Data(), text.data(), size);
        }
        m_size = static_cast<std::uint32_t>(size);
        Data()[size] = '\0';
    }

    const char* data() const noexcept { return m_heap ? m_heap.get() : m_inline; }
    const char* c_str() const noexcept { return data(); }
    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    std::string_view view() const noexcept { return {data(), m_size}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const InlineText& a, const InlineText& b) noexcept
    {
        return a.Equals(b.view());
    }
    friend bool operator==(const InlineText& a, std::string_view b) noexcept { return a.Equals(b); }
    friend bool operator==(const InlineText& a, const std::string& b) noexcept
    {
        return a.Equals(b);
    }
    friend bool operator==(const InlineText& a, const char* b) noexcept { return a.Equals(b); }
    friend std::ostream& operator<<(std::ostream& out, const InlineText& text)
    {
        return out << text.view();
    }

private:
    static constexpr std::size_t kSmall = 32;

    // As memmove.
    static void Copy(char* to, const char* from, std::size_t size) noexcept
    {
        if (size <= kSmall)
            CopySmall(to, from, size);
        else
            std::memmove(to, from, size);
    }

    // Up to kSmall bytes in two fixed-size moves that may overlap, every
    // byte loaded before any is stored (the texts may overlap): most texts
    // are this short, and a call to memmove costs more than the copy.
    static void CopySmall(char* to, const char* from, std::size_t size) noexcept
    {
        if (size >= 16) {
            MoveEnds<16>(to, from, size);
        } else if (size >= 8) {
            MoveEnds<8>(to, from, size);
        } else if (size >= 4) {
            MoveEnds<4>(to, from, size);
        } else if (size > 0) {
            const char first = from[0];
            const char middle = from[size / 2];
            const char last = from[size - 1];
            to[0] = first;
            to[size / 2] = middle;
            to[size - 1] = last;
        }
    }
    // The first and the last `Part` bytes of `size` (Part <= size <= 2 * Part).
    template <std::size_t Part>
    static void MoveEnds(char* to, const char* from, std::size_t size) noexcept
    {
        char head[Part];
        char tail[Part];
        std::memcpy(head, from, Part);
        std::memcpy(tail, from + size - Part, Part);
        std::memcpy(to, head, Part);
        std::memcpy(to + size - Part, tail, Part);
    }

    // As view() == text; texts up to kSmall bytes are compared in two
    // fixed-size steps that may overlap, without a call.
    bool Equals(std::string_view text) const noexcept
    {
        const std::size_t size = text.size();
        if (size != m_size)
            return false;
        const char* mine = data();
        if (size >= 16 && size <= kSmall)
            return SameEnds<16>(mine, text.data(), size);
        if (size >= 8 && size < 16)
            return SameEnds<8>(mine, text.data(), size);
        return size == 0 || std::memcmp(mine, text.data(), size) == 0;
    }
    template <std::size_t Part>
    static bool SameEnds(const char* a, const char* b, std::size_t size) noexcept
    {
        return std::memcmp(a, b, Part) == 0 &&
               std::memcmp(a + size - Part, b + size - Part, Part) == 0;
    }

    std::size_t Capacity() const noexcept { return m_heap ? m_heapCapacity : Inline; }
    char* Data() noexcept { return m_heap ? m_heap.get() : m_inline; }

    // Leaves `other` empty.
    void Take(InlineText& other) noexcept
    {
        m_heap = std::move(other.m_heap);
        m_heapCapacity = other.m_heapCapacity;
        m_size = other.m_size;
        if (!m_heap)
            std::memcpy(m_inline, other.m_inline, m_size + 1);
        other.m_size = 0;
        other.m_inline[0] = '\0';
    }

    char m_inline[Inline + 1];
    std::uint32_t m_size = 0;
    std::uint32_t m_heapCapacity = 0;
    std::unique_ptr<char[]> m_heap; // a text longer than fits in place
};

} // namespace ras
