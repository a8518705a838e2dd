#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// ' ', '\t', '\n', '\v', '\f' or '\r' ('\t' to '\r' are one run of codes).
inline bool IsProfileBlank(char c)
{
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// A CR or LF in a text to write: it would start a line of its own. Both
// are looked for in one pass, 16 bytes at a step (a call per byte value
// cost more than the scan for the short names and values of a profile).
inline bool HasLineBreak(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    if (end - p >= 16) {
        auto breaksIn16 = [](const char* at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))) != 0;
        };
        for (; end - p > 16; p += 16)
            if (breaksIn16(p))
                return true;
        return breaksIn16(end - 16); // the last 16 bytes, overlapping the steps before
    }
#endif
    for (; p < end; ++p)
        if (*p == '\r' || *p == '\n')
            return true;
    return false;
}

// Whether `text` holds `c`: a plain walk, since the names it is asked of
// are shorter than the call a search costs.
inline bool Holds(std::string_view text, char c)
{
    for (char each : text)
        if (each == c)
            return true;
    return false;
}

// The first '=' of [p, end), or `end`; the bytes up to `limit` (at or
// after `end`) may be read. Keys are short, so the first 16 bytes are
// looked at in one step.
inline const char* FindEquals(const char* p, const char* end, const char* limit)
{
#if defined(__SSE2__)
    if (limit - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto bits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('='))));
        if (bits != 0)
            return std::min(p + std::countr_zero(bits), end);
        p += 16;
    }
#else
    (void)limit;
#endif
    while (p < end && *p != '=')
        ++p;
    return p < end ? p : end;
}

// ReadLine of the line [line, end) where the bytes up to `limit` may be
// read (see FindEquals).
inline ProfileLine ReadLineIn(const char* p, const char* end, const char* limit)
{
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
    const char* eq = FindEquals(p, end, limit);
    if (eq == end)
        return {};
    return {ProfileLine::kEntry, trimmed(p, eq), trimmed(eq + 1, end)};
}

// What SectionName and then SplitEntry make of a line, in one walk over it.
inline ProfileLine ReadLine(std::string_view line)
{
    const char* end = line.data() + line.size();
    return ReadLineIn(line.data(), end, end);
}

#if defined(__SSE2__)
// One bit per byte of the 64 at `p` that is `c`, in four steps of 16
// written out (a loop here kept the walks at half speed).
inline std::uint64_t BytesOf64(const char* p, char c)
{
    const __m128i wanted = _mm_set1_epi8(c);
    auto bits = [&](int at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))));
    };
    return bits(0) | bits(16) << 16 | bits(32) << 32 | bits(48) << 48;
}

// One bit per byte of the 64 at `p` that is a '\n'.
inline std::uint64_t LineBreaksOf64(const char* p)
{
    return BytesOf64(p, '\n');
}
#endif

// The end of every line of `text` in order into `ends` (whose room is
// kept from call to call): its '\n', or the text's end for a last line
// without one; the count. The bits of 64 bytes at a time are made into
// ends, the first two written always and the rest in a loop (most blocks
// hold one to three; writing four always cost more than the guesses it
// saved), so a walk over the ends does not wait for each line's bytes. Widest takes 32-byte
// compares and the newer bit instructions where the processor has them; Narrow never does (tests
// compare the two).
enum class LineSteps
{
    Widest,
    Narrow
};
std::size_t FindLineEnds(std::string_view text, std::vector<const char*>& ends,
                         LineSteps steps = LineSteps::Widest);
// Whether Widest takes the wider steps here.
bool HasWideLineSteps();

// Calls `visit(line, end)` with the bytes [line, end) of every line of
// `text` in order, split at '\n'; a last line without a break is a line
// too. Profile lines are short, so the breaks of 64 bytes at a time are
// found in one step rather than with a call per line.
template <class Visit> void ForEachLineSpan(std::string_view text, Visit&& visit)
{
    const char* const begin = text.data();
    const std::size_t size = text.size();
    std::size_t line = 0; // where the current line starts
    std::size_t done = 0; // bytes already searched for breaks
    auto lineTo = [&](std::size_t at) {
        visit(begin + line, begin + at);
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

// Calls `visit` with every line of `text` in order as ReadLine reads it.
template <class Visit> void ForEachLine(std::string_view text, Visit&& visit)
{
    const char* const limit = text.data() + text.size();
    ForEachLineSpan(text, [&visit, limit](const char* line, const char* end) {
        visit(ReadLineIn(line, end, limit));
    });
}

// Calls `visit(name, body)` for every section header of `text` in order:
// `name` as ReadLine reads the header's line, `body` the lines after it up
// to the next header's line, which ForEachLine then reads as they lie in
// the whole text. Lines before the first header belong to no section and
// are not visited. Only a line whose first byte other than a blank is '['
// is a header, so the headers are found by their '[' in one scan of the
// text, without reading any other line.
template <class Visit> void ForEachSection(std::string_view text, Visit&& visit)
{
    const char* const begin = text.data();
    const std::size_t size = text.size();
    bool open = false;      // a header was found
    std::string_view name;  // of the open section
    std::size_t body = 0;   // where its lines start
    std::size_t resume = 0; // bytes before this hold no header to find
    // A '[' at `at` starts a header when only blanks stand before it on its
    // line (a line never holds its own '\n').
    auto bracket = [&](std::size_t at) {
        if (at < resume)
            return;
        std::size_t start = at;
        while (start > 0 && begin[start - 1] != '\n' && IsProfileBlank(begin[start - 1]))
            --start;
        if (start > 0 && begin[start - 1] != '\n')
            return;
        const void* nl = std::memchr(begin + at, '\n', size - at);
        const std::size_t end =
            nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - begin) : size;
        if (open)
            visit(name, text.substr(body, start - body));
        open = true;
        name = ReadLine(text.substr(start, end - start)).name;
        body = end < size ? end + 1 : size;
        resume = body;
    };
    // Brackets are few, so the library's search (wider steps than ours)
    // finds each.
    for (std::size_t done = 0; done < size;) {
        const void* found = std::memchr(begin + done, '[', size - done);
        if (found == nullptr)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
        bracket(at);
        done = std::max(at + 1, resume);
    }
    if (open)
        visit(name, text.substr(body));
}

} // namespace profile
