#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The line syntax of a profile file, shared by the lookups and the edits so
// that both read a line the same way.
namespace profile {

// The trimmed name of a section header line "[name]", or nothing.
std::optional<std::string_view> SectionName(std::string_view line);

// Splits "key = value" into its trimmed parts; false for comments and
// lines without '='.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value);

// One line as the lookups read it: a header, an entry or anything else
// (blank, comment, text without '='). Names and values are trimmed.
struct ProfileLine
{
    enum Kind
    {
        kOther,
        kHeader,
        kEntry
    };
    Kind kind = kOther;
    std::string_view name;  // the section of a header, the key of an entry
    std::string_view value; // the value of an entry
};

inline bool IsProfileBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A CR or LF in a text to write: it would start a line of its own. Two
// vector scans (find_first_of looks each byte up in the set with a call).
inline bool HasLineBreak(std::string_view text)
{
    return std::memchr(text.data(), '\r', text.size()) != nullptr ||
           std::memchr(text.data(), '\n', text.size()) != nullptr;
}

// What SectionName and then SplitEntry make of a line, in one walk over it.
inline ProfileLine ReadLine(std::string_view line)
{
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end && IsProfileBlank(*p))
        ++p;
    if (p == end || *p == ';')
        return {};
    auto trimmed = [](const char* from, const char* to) {
        while (from < to && IsProfileBlank(*from))
            ++from;
        while (to > from && IsProfileBlank(to[-1]))
            --to;
        return std::string_view(from, static_cast<std::size_t>(to - from));
    };
    if (*p == '[') {
        const void* close = std::memchr(p + 1, ']', static_cast<std::size_t>(end - p - 1));
        return {ProfileLine::kHeader,
                trimmed(p + 1, close ? static_cast<const char*>(close) : end),
                {}};
    }
    const char* eq = p; // keys are short: a plain walk beats a call
    while (eq < end && *eq != '=')
        ++eq;
    if (eq == end)
        return {};
    return {ProfileLine::kEntry, trimmed(p, eq), trimmed(eq + 1, end)};
}

#if defined(__SSE2__)
// One bit per byte of the 64 at `p` that is a '\n'.
inline std::uint64_t LineBreaksOf64(const char* p)
{
    const __m128i nl = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, nl)));
        mask |= static_cast<std::uint64_t>(bits) << (16 * i);
    }
    return mask;
}
#endif

// Calls `visit` with every line of `text` in order, split at '\n'; a last
// line without a break is a line too. Profile lines are short, so the
// breaks of 64 bytes at a time are found in one step rather than with a
// call per line.
template <class Visit> void ForEachLine(std::string_view text, Visit&& visit)
{
    const char* const begin = text.data();
    const std::size_t size = text.size();
    std::size_t line = 0; // where the current line starts
    std::size_t done = 0; // bytes already searched for breaks
    auto lineTo = [&](std::size_t at) {
        visit(ReadLine(std::string_view(begin + line, at - line)));
        line = at + 1;
    };
#if defined(__SSE2__)
    for (; done + 64 <= size; done += 64)
        for (std::uint64_t mask = LineBreaksOf64(begin + done); mask != 0; mask &= mask - 1)
            lineTo(done + static_cast<std::size_t>(std::countr_zero(mask)));
#endif
    while (done < size) {
        const void* nl = std::memchr(begin + done, '\n', size - done);
        if (nl == nullptr)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(nl) - begin);
        lineTo(at);
        done = at + 1;
    }
    if (line < size)
        lineTo(size);
}

} // namespace profile
