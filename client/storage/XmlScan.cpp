#include "client/storage/XmlScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <strings.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KORVANEL_WIDE_LANES 1
#endif

namespace xmlscan {
namespace {

using Bytes = const unsigned char*;

Bytes BytesOf(std::string_view text)
{
    return reinterpret_cast<Bytes>(text.data());
}

// First position at or after i holding one of the bytes `C...` or a byte
// of 0x80 and above (where a two-byte character may start); n when none.
// The caller decides what the stop means, so the fast loop stays simple.
template <unsigned char... C> inline std::size_t FindStop(Bytes p, std::size_t i, std::size_t n)
{
#ifdef __SSE2__
    while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i hit = v;
        ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(C))))), ...);
        int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    for (; i < n; ++i) {
        unsigned char x = p[i];
        if (((x == C) || ...) || x >= 0x80)
            return i;
    }
    return n;
}

std::size_t CharLengthAt(Bytes p, std::size_t i, std::size_t n)
{
    unsigned char c = p[i];
    if (c < 0x81 || c == 0xFF || i + 1 >= n)
        return 1;
    return IsTrailByte(p[i + 1]) ? 2 : 1;
}

// A byte below 0x40 is never the trail byte of a two-byte character, so
// the first such byte at or after a character boundary is a whole
// character: for those a plain byte search gives the same answer.
constexpr bool IsBelowTrail(unsigned char c)
{
    return c < 0x40;
}

// First position at or after i holding one of the bytes `C...` (all below
// 0x40); n when none.
template <unsigned char... C> inline std::size_t FindBytes(Bytes p, std::size_t i, std::size_t n)
{
    static_assert((IsBelowTrail(C) && ...));
#ifdef __SSE2__
    while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i hit = _mm_setzero_si128();
        ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(C))))), ...);
        int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    for (; i < n; ++i) {
        unsigned char x = p[i];
        if (((x == C) || ... || false))
            return i;
    }
    return n;
}

std::size_t FindByte(Bytes p, std::size_t i, std::size_t n, unsigned char c)
{
    if (i >= n)
        return n;
    const void* at = std::memchr(p + i, c, n - i);
    return at == nullptr ? n : static_cast<std::size_t>(static_cast<Bytes>(at) - p);
}

// First whole character equal to one of `C...` at or after i; n when none.
template <unsigned char... C> std::size_t FindAnyChar(Bytes p, std::size_t i, std::size_t n)
{
    if constexpr ((IsBelowTrail(C) && ...))
        return FindBytes<C...>(p, i, n);
    while (true) {
        i = FindStop<C...>(p, i, n);
        if (i >= n)
            return n;
        if (p[i] < 0x80)
            return i;
        i += CharLengthAt(p, i, n);
    }
}

// The same for a character known only at run time.
std::size_t FindAnyCharOf(Bytes p, std::size_t i, std::size_t n, unsigned char c)
{
    if (IsBelowTrail(c))
        return FindByte(p, i, n, c);
    while (i < n) {
        unsigned char x = p[i];
        if (x == c)
            return i;
        i += x < 0x80 ? 1 : CharLengthAt(p, i, n);
    }
    return n;
}

Token Make(TokenKind kind, std::size_t start, std::size_t end, const char* what = nullptr)
{
    Token t;
    t.kind = kind;
    t.start = start;
    t.length = end - start;
    t.what = what;
    return t;
}

Token Unterminated(std::string_view text, std::size_t start, const char* what)
{
    return Make(TokenKind::Unterminated, start, text.size(), what);
}

// Bad markup is skipped up to and including the next '>', or up to the
// next '<'.
Token Incorrect(std::string_view text, std::size_t start, const char* what)
{
    Bytes p = BytesOf(text);
    std::size_t i = FindAnyChar<'<', '>'>(p, start + 1, text.size());
    if (i < text.size() && p[i] == '>')
        ++i;
    return Make(TokenKind::Incorrect, start, i, what);
}

// Markup that ends at a fixed sequence, searched from `from`.
Token Delimited(std::string_view text, std::size_t start, std::size_t from, std::string_view end,
                TokenKind kind, const char* what)
{
    std::size_t at = FindSequence(text, from, end);
    if (at == std::string_view::npos)
        return Unterminated(text, start, what);
    return Make(kind, start, at + end.size());
}

// One past the '>' of a markup declaration whose text continues at i,
// quotes honoured; npos when the text ends first.
std::size_t SkipDeclaration(std::string_view text, std::size_t i)
{
    Bytes p = BytesOf(text);
    std::size_t n = text.size();
    while (true) {
        i = FindAnyChar<'"', '\'', '>'>(p, i, n);
        if (i >= n)
            return std::string_view::npos;
        if (p[i] == '>')
            return i + 1;
        std::size_t close = FindChar(text, i + 1, static_cast<char>(p[i]));
        if (close >= n)
            return std::string_view::npos;
        i = close + 1;
    }
}

bool IsDeclarationLetter(unsigned char c)
{
    return c == 'E' || c == 'A' || c == 'N';
}

// "<!D...": ends at the '>' that closes it; declarations inside it are
// passed over and quotes are honoured.
Token Doctype(std::string_view text, std::size_t start)
{
    Bytes p = BytesOf(text);
    std::size_t n = text.size();
    std::size_t i = start + 2;
    while (true) {
        i = FindAnyChar<'"', '\'', '<', '>'>(p, i, n);
        if (i >= n)
            return Unterminated(text, start, "Doctype");
        unsigned char c = p[i];
        if (c == '>')
            return Make(TokenKind::Doctype, start, i + 1);
        if (c == '<') {
            if (i + 2 < n && p[i + 1] == '!' && IsDeclarationLetter(p[i + 2])) {
                i = SkipDeclaration(text, i + 2);
                if (i == std::string_view::npos)
                    return Unterminated(text, start, "Doctype");
            } else {
                ++i;
            }
            continue;
        }
        std::size_t close = FindChar(text, i + 1, static_cast<char>(c));
        if (close >= n)
            return Unterminated(text, start, "Doctype");
        i = close + 1;
    }
}

// The bytes that matter inside a start tag ('>', '=', '"', '\''), found 64
// at a time as bit masks, so that the many short steps from one attribute
// to the next read the text once instead of once per step.
class TagBytes
{
public:
    enum Kind
    {
        kAny,    // any of the four
        kDouble, // '"'
        kSingle, // '\''
    };

    TagBytes(Bytes p, std::size_t n) : m_p(p), m_n(n) {}

    // First position at or after i holding a byte of `kind`; n when none.
    std::size_t Next(std::size_t i, Kind kind)
    {
        if (i >= m_n)
            return m_n;
        if (i - m_base >= kWidth)
            Load(i);
        while (true) {
            std::uint64_t hits = Mask(kind) & (~std::uint64_t{0} << (i - m_base));
            if (hits != 0)
                return m_base + static_cast<std::size_t>(__builtin_ctzll(hits));
            if (m_base + kWidth >= m_n)
                return m_n;
            Load(m_base + kWidth);
            i = m_base;
        }
    }

private:
    static constexpr std::size_t kWidth = 64;

    // A select rather than an array, so that the masks can stay in
    // registers.
    std::uint64_t Mask(Kind kind) const
    {
        if (kind == kAny)
            return m_any;
        return kind == kDouble ? m_double : m_single;
    }

    void Load(std::size_t base)
    {
        m_base = base;
        Bytes q = m_p + base;
        alignas(16) unsigned char tail[kWidth] = {};
        if (m_n - base < kWidth) {
            // Zero bytes match nothing.
            std::memcpy(tail, q, m_n - base);
            q = tail;
        }
        std::uint64_t any = 0;
        std::uint64_t dq = 0;
        std::uint64_t sq = 0;
#ifdef __SSE2__
        for (std::size_t k = 0; k < kWidth; k += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k));
            __m128i d = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
            __m128i s = _mm_cmpeq_epi8(v, _mm_set1_epi8('\''));
            __m128i a = _mm_or_si128(_mm_or_si128(d, s),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')),
                                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('='))));
            any |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(a))} << k;
            dq |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(d))} << k;
            sq |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(s))} << k;
        }
#else
        for (std::size_t k = 0; k < kWidth; ++k) {
            unsigned char c = q[k];
            std::uint64_t bit = std::uint64_t{1} << k;
            if (c == '"')
                dq |= bit;
            if (c == '\'')
                sq |= bit;
            if (c == '"' || c == '\'' || c == '>' || c == '=')
                any |= bit;
        }
#endif
        m_any = any;
        m_double = dq;
        m_single = sq;
    }

    Bytes m_p;
    std::size_t m_n;
    // Unsigned wrap-around makes the first Next load.
    std::size_t m_base = ~std::size_t{0} - kWidth;
    std::uint64_t m_any = 0;
    std::uint64_t m_double = 0;
    std::uint64_t m_single = 0;
};

// Bit i set where the XOR of bits 0..i of x is 1: with x the quotes of a
// stretch, the bytes from an opening quote up to (not including) its
// closing one.
std::uint64_t PrefixXor(std::uint64_t x)
{
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// A start tag ends at the first '>' outside a quoted value; a quote opens a
// value only after '=' (whitespace between allowed).
Token StartTagInSteps(std::string_view text, std::size_t start)
{
    Bytes p = BytesOf(text);
    std::size_t n = text.size();
    std::size_t nameEnd = start + 1 + NameLength(text, start + 1);
    std::size_t i = nameEnd;
    // plainFrom is where the name or the last quoted value ended; the bytes
    // before '>' are looked at only from there. The bytes searched for, '/'
    // and whitespace are never trail bytes, so two-byte characters need no
    // steps of their own.
    std::size_t plainFrom = i;
    std::size_t closingQuote = std::string_view::npos;
    TagBytes bytes(p, n);
    while (true) {
        i = bytes.Next(i, TagBytes::kAny);
        if (i >= n)
            return Unterminated(text, start, "Element tag");
        unsigned char c = p[i];
        if (c == '>') {
            Token t = Make(TokenKind::StartTag, start, i + 1);
            t.nameLength = nameEnd - start - 1;
            std::size_t slash = i - 1;
            t.emptyElement =
                slash >= plainFrom && p[slash] == '/' &&
                (slash == nameEnd || (slash - 1 >= plainFrom && IsWhitespace(p[slash - 1])) ||
                 slash - 1 == closingQuote);
            return t;
        }
        if (c == '=') {
            std::size_t j = i + 1;
            while (j < n && IsWhitespace(p[j]))
                ++j;
            if (j < n && (p[j] == '"' || p[j] == '\'')) {
                std::size_t close =
                    bytes.Next(j + 1, p[j] == '"' ? TagBytes::kDouble : TagBytes::kSingle);
                if (close >= n)
                    return Unterminated(text, start, "Element tag");
                closingQuote = close;
                i = close + 1;
                plainFrom = i;
            } else {
                i = j;
            }
            continue;
        }
        ++i; // a quote that does not follow '='
    }
}

} // namespace

std::size_t FindChar(std::string_view text, std::size_t from, char c)
{
    Bytes p = BytesOf(text);
    std::size_t n = text.size();
    switch (c) {
    case '<':
        return FindAnyChar<'<'>(p, from, n);
    case '>':
        return FindAnyChar<'>'>(p, from, n);
    case '"':
        return FindAnyChar<'"'>(p, from, n);
    case '\'':
        return FindAnyChar<'\''>(p, from, n);
    case '&':
        return FindAnyChar<'&'>(p, from, n);
    case '?':
        return FindAnyChar<'?'>(p, from, n);
    case '-':
        return FindAnyChar<'-'>(p, from, n);
    case ']':
        return FindAnyChar<']'>(p, from, n);
    default:
        return FindAnyCharOf(p, from, n, static_cast<unsigned char>(c));
    }
}

std::size_t FindSequence(std::string_view text, std::size_t from, std::string_view what)
{
    while (true) {
        std::size_t at = FindChar(text, from, what[0]);
        if (at >= text.size())
            return std::string_view::npos;
        if (text.substr(at, what.size()) == what)
            return at;
        from = at + 1;
    }
}

// The bytes that end a name are never trail bytes, so a byte search stops
// where a walk over whole characters would.
std::size_t NameLength(std::string_view text, std::size_t from)
{
    if (from >= text.size())
        return 0;
    return FindBytes<' ', '\t', '\n', '\r', '/', '>'>(BytesOf(text), from, text.size()) - from;
}

std::size_t SkipWhitespaceBeforeMarkup(std::string_view text, std::size_t from)
{
    std::size_t i = from;
    while (i < text.size() && IsWhitespace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == text.size() || text[i] == '<')
        return i;
    return from;
}

Token MarkupScanner::Read(std::size_t offset)
{
    Token t;
    if (QuickStartTag(offset, t))
        return t;
    return ReadPastQuick(offset);
}

Token MarkupScanner::ReadPastQuick(std::size_t offset)
{
    std::string_view text = m_text;
    Bytes p = m_p;
    std::size_t n = m_n;
    if (offset + 1 >= n)
        return Unterminated(text, offset, "tag");
    unsigned char c = p[offset + 1];
    if (c == '/') {
        std::size_t end = FindChar(text, offset + 2, '>');
        if (end >= n)
            return Unterminated(text, offset, "Element end tag");
        Token t = Make(TokenKind::EndTag, offset, end + 1);
        t.nameLength = NameLength(text, offset + 2);
        return t;
    }
    if (c == '?')
        return Delimited(text, offset, offset + 2, "?>", TokenKind::ProcessingInstruction,
                         "Processing instruction");
    if (c == '!') {
        if (offset + 2 >= n)
            return Unterminated(text, offset, "tag");
        unsigned char c2 = p[offset + 2];
        if (c2 == '-' || c2 == '[') {
            if (offset + 3 >= n)
                return Unterminated(text, offset, "tag");
            if (c2 == '-')
                return p[offset + 3] == '-' ? Delimited(text, offset, offset + 4, "-->",
                                                        TokenKind::Comment, "Comment")
                                            : Incorrect(text, offset, "comment tag");
            return p[offset + 3] == 'C' ? Delimited(text, offset, offset + 4, "]]>",
                                                    TokenKind::Cdata, "CDATA Section")
                                        : Incorrect(text, offset, "tag");
        }
        if (c2 == 'D')
            return Doctype(text, offset);
        if (IsDeclarationLetter(c2)) {
            std::size_t end = SkipDeclaration(text, offset + 2);
            if (end == std::string_view::npos)
                return Unterminated(text, offset, "Doctype");
            return Make(TokenKind::Doctype, offset, end);
        }
        return Incorrect(text, offset, "! tag");
    }
    if (IsNameStart(c))
        return StartTagInSteps(text, offset);
    return Incorrect(text, offset, "tag name character");
}

Token ReadMarkup(std::string_view text, std::size_t offset)
{
    return MarkupScanner(text).Read(offset);
}

Token ReadToken(std::string_view text, std::size_t offset)
{
    if (text[offset] == '<')
        return ReadMarkup(text, offset);
    std::size_t ws = SkipWhitespaceBeforeMarkup(text, offset);
    if (ws != offset)
        return Make(TokenKind::Whitespace, offset, ws);
    return Make(TokenKind::Text, offset, FindChar(text, offset, '<'));
}

Token ReadStartTagInSteps(std::string_view text, std::size_t offset)
{
    return StartTagInSteps(text, offset);
}

namespace {

// The four masks of a stretch are alike, and a compiler that packs them
// into one vector register only to take them apart again makes each load
// slower: they are kept apart.
#if defined(__GNUC__) && !defined(__clang__)
#define KORVANEL_APART [[gnu::optimize("no-tree-slp-vectorize")]]
#else
#define KORVANEL_APART
#endif

// The stretch at `base` where 64 bytes can be read; the text's last
// stretch is copied into `tail` first, padded with zero bytes.
Bytes StretchBytes(Bytes p, std::size_t n, std::size_t base, unsigned char* tail)
{
    if (n - base >= 64)
        return p + base;
    std::memset(tail, 0, 64); // zero bytes match nothing
    std::memcpy(tail, p + base, n - base);
    return tail;
}

// The masks of stretch j from its byte masks and the running XOR of its
// quotes (counted from its first byte), and the carry to the next one.
[[gnu::always_inline]] inline void FinishStretch(std::uint64_t stops, std::uint64_t doubleQuote,
                                                 std::uint64_t equals, std::uint64_t ownQuoted,
                                                 MarkupScanner::Carry& carry,
                                                 MarkupScanner::Run& out, std::size_t j)
{
    std::uint64_t quoted = ownQuoted ^ carry.quoted;
    std::uint64_t afterEquals = (equals << 1) | carry.equals;
    std::uint64_t lone = doubleQuote & ~afterEquals;
    // The stops outside a value and the lone quotes opening one (an
    // opening quote is itself counted in `quoted`); no byte is both, so
    // each bit is taken from one or the other.
    std::uint64_t either = stops ^ lone;
    std::uint64_t halts = stops ^ (either & quoted);
    out.quoted[j] = quoted;
    out.halts[0][j] = halts;
    out.halts[1][j] = halts ^ either;
    carry.quoted = std::uint64_t{0} - (quoted >> 63);
    carry.equals = equals >> 63;
}

KORVANEL_APART void ClassifyNarrow(Bytes p, std::size_t n, std::size_t base, std::size_t count,
                                   char* copyTo, MarkupScanner::Carry& carry,
                                   MarkupScanner::Run& out)
{
    for (std::size_t j = 0; j < count; ++j, base += 64) {
        alignas(16) unsigned char tail[64];
        Bytes q = StretchBytes(p, n, base, tail);
        bool whole = q != tail;
        std::uint64_t stops = 0;
        std::uint64_t doubleQuote = 0;
        std::uint64_t equals = 0;
#ifdef __SSE2__
        for (unsigned k = 0; k < 64; k += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k));
            if (copyTo != nullptr && whole)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(copyTo + base + k), v);
            auto bits = [k](__m128i match) {
                return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(match))} << k;
            };
            auto is = [&v](char c) {
                return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
            };
            stops |= bits(_mm_or_si128(is('>'), is('\'')));
            doubleQuote |= bits(is('"'));
            equals |= bits(is('='));
        }
#else
        if (copyTo != nullptr && whole)
            std::memcpy(copyTo + base, q, 64);
        for (std::size_t k = 0; k < 64; ++k) {
            std::uint64_t bit = std::uint64_t{1} << k;
            stops |= q[k] == '>' || q[k] == '\'' ? bit : 0;
            doubleQuote |= q[k] == '"' ? bit : 0;
            equals |= q[k] == '=' ? bit : 0;
        }
#endif
        if (copyTo != nullptr && !whole)
            std::memcpy(copyTo + base, p + base, n - base);
        FinishStretch(stops, doubleQuote, equals, PrefixXor(doubleQuote), carry, out, j);
    }
}

#ifdef KORVANEL_WIDE_LANES
// The bits of the bytes `match` marks in 64 bytes. Plain functions, not
// lambdas: a lambda would not take on the target of the function it is in.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t WideBits(__m256i low, __m256i high)
{
    auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
    auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(high));
    return std::uint64_t{highBits} << 32 | lowBits;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WideIs(__m256i v, char c)
{
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

// The bytes of v that are '>' or '\'', in one look-up by the low four bits:
// the table holds each of them at its own place and 0x80, which no byte
// below 0x80 equals, everywhere else; bytes of 0x80 and above look up 0.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WideStops(__m256i v)
{
    constexpr char x = static_cast<char>(0x80);
    const __m256i table = _mm256_setr_epi8(x, x, x, x, x, x, x, '\'', x, x, x, x, x, x, '>', x, x,
                                           x, x, x, x, x, x, '\'', x, x, x, x, x, x, '>', x);
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v);
}

// One stretch of 64 bytes at q, 32 bytes a step, and the running XOR as
// one carry-less multiply by all ones; stored at copyTo when that is set.
[[gnu::target("avx2,pclmul"), gnu::always_inline]] inline void
WideStretch(Bytes q, char* copyTo, MarkupScanner::Carry& c, MarkupScanner::Run& out, std::size_t j)
{
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
    if (copyTo != nullptr) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(copyTo), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(copyTo + 32), high);
    }
    std::uint64_t doubleQuote = WideBits(WideIs(low, '"'), WideIs(high, '"'));
    __m128i quotes = _mm_set_epi64x(0, static_cast<long long>(doubleQuote));
    auto ownQuoted = static_cast<std::uint64_t>(
        _mm_cvtsi128_si64(_mm_clmulepi64_si128(quotes, _mm_set1_epi8(-1), 0)));
    std::uint64_t stops = WideBits(WideStops(low), WideStops(high));
    FinishStretch(stops, doubleQuote, WideBits(WideIs(low, '='), WideIs(high, '=')), ownQuoted, c,
                  out, j);
}

// The whole stretches in one loop, with or without the copy, then the
// text's last one if it is short.
[[gnu::target("avx2,pclmul")]] KORVANEL_APART void
ClassifyWide(Bytes p, std::size_t n, std::size_t base, std::size_t count, char* copyTo,
             MarkupScanner::Carry& carry, MarkupScanner::Run& out)
{
    MarkupScanner::Carry c = carry; // in registers over the loop
    std::size_t whole = std::min(count, (n - base) / 64);
    if (copyTo != nullptr) {
        for (std::size_t j = 0; j < whole; ++j)
            WideStretch(p + base + 64 * j, copyTo + base + 64 * j, c, out, j);
    } else {
        for (std::size_t j = 0; j < whole; ++j)
            WideStretch(p + base + 64 * j, nullptr, c, out, j);
    }
    if (whole < count) {
        std::size_t last = base + 64 * whole;
        alignas(32) unsigned char tail[64];
        WideStretch(StretchBytes(p, n, last, tail), nullptr, c, out, whole);
        if (copyTo != nullptr)
            std::memcpy(copyTo + last, p + last, n - last);
    }
    carry = c;
}
#endif

} // namespace

bool MarkupScanner::HasWideLanes()
{
#ifdef KORVANEL_WIDE_LANES
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul");
    return wide;
#else
    return false;
#endif
}

MarkupScanner::Classifier MarkupScanner::ClassifierFor(Lanes lanes)
{
#ifdef KORVANEL_WIDE_LANES
    if (lanes == Lanes::Widest && HasWideLanes())
        return ClassifyWide;
#endif
    (void)lanes;
    return ClassifyNarrow;
}

void MarkupScanner::Classify(std::size_t base)
{
    if (base != m_runEnd) {
        // Not where the last run ended: the quotes are counted anew.
        m_carry.quoted = 0;
        m_carry.equals = base != 0 && m_p[base - 1] == '=' ? 1 : 0;
    }
    std::size_t count = std::min(kRun, (m_n - base + kStretchMask) / kStretch);
    if (m_copyTo != nullptr && base > m_copied)
        std::memcpy(m_copyTo + m_copied, m_p + m_copied, base - m_copied);
    m_classify(m_p, m_n, base, count, m_copyTo, m_carry, m_run);
    // The stop past the last stretch sends a tag that goes on past the run
    // to the next one (or past the text's end to the general walk).
    m_run.halts[0][count] = 1;
    m_run.halts[1][count] = 1;
    m_runBase = base;
    m_runEnd = base + count * kStretch;
    if (m_copyTo != nullptr)
        m_copied = std::max(m_copied, std::min(m_runEnd, m_n));
}

void MarkupScanner::FinishCopy()
{
    if (m_copyTo != nullptr && m_copied < m_n)
        std::memcpy(m_copyTo + m_copied, m_p + m_copied, m_n - m_copied);
    m_copied = m_n;
}

AttributeReader::AttributeReader(std::string_view tag)
    : m_tag(tag), m_pos(tag.empty() ? 0 : 1 + NameLength(tag, 1)), m_lastEnd(m_pos)
{
}

namespace {

// Bytes that end an attribute name, and an unquoted value. All lie below
// 0x40, so none is ever the trail byte of a two-byte character and a plain
// byte loop stops where a loop over whole characters would.
struct ByteClasses
{
    bool endsName[256] = {};
    bool endsValue[256] = {};
    constexpr ByteClasses()
    {
        for (unsigned char c : {0x20, 0x09, 0x0A, 0x0D}) // blank, tab, LF, CR
            endsName[c] = endsValue[c] = true;
        for (unsigned char c : {0x3D, 0x2F, 0x3E, 0x3F}) // '=', '/', '>', '?'
            endsName[c] = true;
        endsValue[0x3E] = true; // '>'
    }
};
constexpr ByteClasses kClasses;

std::size_t SkipWhitespace(Bytes p, std::size_t i, std::size_t n)
{
    while (i < n && IsWhitespace(p[i]))
        ++i;
    return i;
}

} // namespace

namespace {

// First byte at or after i that ends a name, n when none does.
std::size_t NameEnd(Bytes p, std::size_t i, std::size_t n)
{
#ifdef __SSE2__
    while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        auto is = [&v](char c) {
            return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
        };
        __m128i ends = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is('\n'), is('\r'))),
            _mm_or_si128(_mm_or_si128(is('='), is('/')), _mm_or_si128(is('>'), is('?'))));
        int mask = _mm_movemask_epi8(ends);
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    while (i < n && !kClasses.endsName[p[i]])
        ++i;
    return i;
}

// One step of the attribute walk from `pos` over the tag p[0, n): the next
// attribute and where the walk goes on; false at the end of the list.
bool NextAttribute(Bytes p, std::size_t n, std::size_t& pos, Attribute& a)
{
    std::size_t i = SkipWhitespace(p, pos, n);
    if (i >= n || p[i] == '/' || p[i] == '>' || p[i] == '?')
        return false;
    a = Attribute{};
    a.nameStart = i;
    i = NameEnd(p, i, n);
    a.nameLength = i - a.nameStart;
    a.end = i;
    std::size_t j = SkipWhitespace(p, i, n);
    if (j < n && p[j] == '=') {
        j = SkipWhitespace(p, j + 1, n);
        a.hasValue = true;
        if (j < n && (p[j] == '"' || p[j] == '\'')) {
            std::size_t close =
                p[j] == '"' ? FindBytes<'"'>(p, j + 1, n) : FindBytes<'\''>(p, j + 1, n);
            std::size_t stop = close < n ? close : (n > j + 1 ? n - 1 : j + 1);
            a.valueStart = j + 1;
            a.valueLength = stop > j + 1 ? stop - (j + 1) : 0;
            a.end = close < n ? close + 1 : stop;
        } else {
            std::size_t k = j;
            while (k < n && !kClasses.endsValue[p[k]])
                ++k;
            a.valueStart = j;
            a.valueLength = k - j;
            a.end = k;
        }
    }
    pos = a.end > pos ? a.end : pos + 1;
    return true;
}

// Bit masks over a start tag of fewer than kMaxBitsTag bytes, 64 bytes a
// word, made for the whole tag at once so that the steps from one
// attribute to the next are bit scans instead of a chain of searches.
// `stops` holds every byte that ends a name and some more (the control
// bytes, '?' and '>'), set from the tag's end on; `quotes` the '"'.
constexpr std::size_t kMaxBitsTag = 512;

struct TagBits
{
    std::size_t words = 0;
    bool ampersand = false; // any '&' in the tag
    std::uint64_t stops[kMaxBitsTag / 64];
    std::uint64_t quotes[kMaxBitsTag / 64];
};

// The stop and quote bits of the 16 bytes at q; `ampersands` collects the
// '&' bytes.
inline void ChunkBits(Bytes q, unsigned& stops, unsigned& quotes, unsigned& ampersands)
{
#ifdef __SSE2__
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    ampersands |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
    // c <= 0x20, c == '/', 0x3D <= c <= 0x3F ('=', '>', '?'), unsigned.
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
    __m128i fromEquals = _mm_sub_epi8(v, _mm_set1_epi8(0x3D));
    __m128i marks = _mm_cmpeq_epi8(_mm_min_epu8(fromEquals, _mm_set1_epi8(2)), fromEquals);
    __m128i slash = _mm_cmpeq_epi8(v, _mm_set1_epi8('/'));
    stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low, marks), slash)));
    quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
#else
    stops = 0;
    quotes = 0;
    for (unsigned j = 0; j < 16; ++j) {
        unsigned char c = q[j];
        bool stop = c <= 0x20 || c == '/' || (c >= 0x3D && c <= 0x3F);
        stops |= unsigned{stop} << j;
        quotes |= unsigned{c == '"'} << j;
        ampersands |= unsigned{c == '&'};
    }
#endif
}

void LoadTagBits(Bytes p, std::size_t n, TagBits& b)
{
    b.words = n / 64 + 1;
    alignas(16) unsigned char small[16] = {}; // zero bytes are stops
    if (n < 16) {
        std::memcpy(small, p, n);
        p = small;
    }
    // The chunk that holds the tag's end is read as the tag's last 16
    // bytes, shifted, so that nothing past the tag is read.
    std::size_t lastFull = n < 16 ? 0 : n - 16;
    unsigned ampersands = 0;
    for (std::size_t w = 0; w < b.words; ++w) {
        std::uint64_t stops = 0;
        std::uint64_t quotes = 0;
        for (std::size_t c = 0; c < 4; ++c) {
            std::size_t k = 64 * w + 16 * c;
            unsigned chunkStops = 0xFFFF;
            unsigned chunkQuotes = 0;
            if (k + 16 <= n || (n < 16 && k == 0)) {
                ChunkBits(p + k, chunkStops, chunkQuotes, ampersands);
            } else if (k < n) {
                ChunkBits(p + lastFull, chunkStops, chunkQuotes, ampersands);
                std::size_t drop = k - lastFull;
                std::size_t past = n - k; // bytes of the tag in this chunk
                chunkStops = ((chunkStops >> drop) | (0xFFFFu << past)) & 0xFFFF;
                chunkQuotes = (chunkQuotes >> drop) & ~(0xFFFFu << past);
            }
            stops |= std::uint64_t{chunkStops} << (16 * c);
            quotes |= std::uint64_t{chunkQuotes} << (16 * c);
        }
        b.stops[w] = stops;
        b.quotes[w] = quotes;
    }
    b.ampersand = ampersands != 0;
}

// First set bit at or after i (i <= 64 * words); 64 * words when none.
[[gnu::always_inline]] inline std::size_t NextBit(const std::uint64_t* bits, std::size_t words,
                                                  std::size_t i)
{
    std::size_t w = i / 64;
    if (w >= words)
        return 64 * words;
    std::uint64_t rest = bits[w] & (~std::uint64_t{0} << (i % 64));
    while (rest == 0) {
        if (++w == words)
            return 64 * words;
        rest = bits[w];
    }
    return 64 * w + static_cast<std::size_t>(__builtin_ctzll(rest));
}

// The step of NextAttribute for the shape nearly every attribute has: one
// blank, a name, '=' and a double-quoted value. False, with nothing
// changed, for any other shape; where it answers, it answers as
// NextAttribute does. The first stop after the blank is the name's end
// when it is the '='; any other stop hands on.
bool NextCommonAttribute(Bytes p, std::size_t n, const TagBits& b, std::size_t& pos,
                         AttributeSpan& a)
{
    std::size_t i = pos + 1;
    if (i >= n || p[pos] != ' ')
        return false;
    std::size_t e = NextBit(b.stops, b.words, i);
    if (e + 1 >= n || p[e] != '=' || p[e + 1] != '"')
        return false;
    std::size_t close = NextBit(b.quotes, b.words, e + 2);
    if (close >= n)
        return false;
    a = {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(e - i),
         static_cast<std::uint32_t>(e + 2), static_cast<std::uint32_t>(close - (e + 2))};
    pos = close + 1;
    return true;
}

// The quote bits of a tag from some position on, one at a time.
class QuoteCursor
{
public:
    QuoteCursor(const TagBits& b, std::size_t from)
        : m_bits(b), m_word(from / 64),
          m_rest(b.quotes[m_word] & (~std::uint64_t{0} << (from % 64)))
    {
    }
    // The next quote; 64 * words (past the tag) when there is none.
    [[gnu::always_inline]] std::size_t Next()
    {
        while (m_rest == 0) {
            if (m_word + 1 >= m_bits.words)
                return 64 * m_bits.words;
            m_rest = m_bits.quotes[++m_word];
        }
        std::size_t at = 64 * m_word + static_cast<std::size_t>(__builtin_ctzll(m_rest));
        m_rest &= m_rest - 1;
        return at;
    }

private:
    const TagBits& m_bits;
    std::size_t m_word;
    std::uint64_t m_rest;
};

// NextCommonAttribute over a run of attributes, led by the quotes: each
// pair of quotes from pos on is the next value when a blank, a name and
// '=' come before it, which is the shape NextCommonAttribute takes. Only
// the quote positions chain one attribute to the next, so the checks of
// neighbouring attributes overlap. Stops, with pos at it, at the first
// attribute of any other shape (NextCommonAttribute may still take one
// whose name holds a quote).
void CommonAttributes(Bytes p, std::size_t n, const TagBits& b, std::size_t& pos,
                      std::vector<AttributeSpan>& out)
{
    QuoteCursor quotes(b, pos);
    while (true) {
        std::size_t open = quotes.Next();
        std::size_t close = quotes.Next();
        // pos <= open < close < n below.
        if (close >= n || p[pos] != ' ' || p[open - 1] != '=' ||
            NextBit(b.stops, b.words, pos + 1) != open - 1)
            return;
        out.push_back(
            {static_cast<std::uint32_t>(pos + 1), static_cast<std::uint32_t>(open - 1 - (pos + 1)),
             static_cast<std::uint32_t>(open + 1), static_cast<std::uint32_t>(close - (open + 1))});
        pos = close + 1;
    }
}

AttributeSpan SpanOf(const Attribute& a)
{
    return {static_cast<std::uint32_t>(a.nameStart), static_cast<std::uint32_t>(a.nameLength),
            static_cast<std::uint32_t>(a.valueStart), static_cast<std::uint32_t>(a.valueLength)};
}

} // namespace

bool AttributeReader::Next(Attribute& a)
{
    if (!NextAttribute(BytesOf(m_tag), m_tag.size(), m_pos, a))
        return false;
    m_lastEnd = a.end;
    return true;
}

bool ReadAttributes(std::string_view tag, std::vector<AttributeSpan>& out)
{
    out.clear();
    if (tag.empty())
        return false;
    Bytes p = BytesOf(tag);
    std::size_t n = tag.size();
    std::size_t pos = 1 + NameLength(tag, 1);
    Attribute a;
    if (n < kMaxBitsTag) {
        TagBits bits;
        LoadTagBits(p, n, bits);
        AttributeSpan span;
        while (true) {
            CommonAttributes(p, n, bits, pos, out);
            if (NextCommonAttribute(p, n, bits, pos, span)) {
                out.push_back(span);
                continue;
            }
            if (!NextAttribute(p, n, pos, a))
                return bits.ampersand;
            out.push_back(SpanOf(a));
        }
    }
    while (NextAttribute(p, n, pos, a))
        out.push_back(SpanOf(a));
    return std::memchr(p, '&', n) != nullptr;
}

void ReadAttributesInSteps(std::string_view tag, std::vector<AttributeSpan>& out)
{
    out.clear();
    AttributeReader reader(tag);
    Attribute a;
    while (reader.Next(a))
        out.push_back(SpanOf(a));
}

namespace {

// True when none of the `length` bytes at p ends a name; `readable` bytes
// from p may be read. Names are mostly letters and '_', all at or above
// 0x40 where no such byte lies: a word at a time tells that, and only a
// name with a lower byte is looked at bytewise.
bool IsPlainName(Bytes p, std::size_t length, std::size_t readable)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    // A borrow only runs towards the higher bytes, from a byte that is
    // itself below 0x40, so the bits of the name's bytes stay exact.
    auto below = [](Bytes at) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return (word - 0x40 * kOnes) & ~word & 0x80 * kOnes;
    };
    std::uint64_t found = 0;
    if (length >= 8) {
        for (std::size_t k = 0; k + 8 < length; k += 8)
            found |= below(p + k);
        found |= below(p + length - 8);
    } else if (readable >= 8) {
        found = below(p) & ((std::uint64_t{1} << (8 * length)) - 1);
    } else {
        found = 1;
    }
    if (found == 0)
        return true;
    for (std::size_t k = 0; k < length; ++k)
        if (kClasses.endsName[p[k]])
            return false;
    return true;
}

} // namespace

bool NextAttributeNamed(std::string_view tag, std::size_t& pos, std::string_view name,
                        ValueSpan& value)
{
    Bytes p = BytesOf(tag);
    const std::size_t n = tag.size();
    const std::size_t length = name.size();
    // The blank, the name, '=', the opening quote and at least the closing
    // one.
    if (length == 0 || pos >= n || n - pos < length + 4 || p[pos] != ' ')
        return false;
    const std::size_t equals = pos + 1 + length;
    if (p[equals] != '=' || p[equals + 1] != '"' || !SameBytes(tag.data() + pos + 1, length, name))
        return false;
    // A name that holds a byte ending names is no name the plain walk
    // reads, though its bytes may stand in the tag.
    if (!IsPlainName(p + pos + 1, length, n - (pos + 1)))
        return false;
    const std::size_t start = equals + 2;
    std::size_t close = FindBytes<'"', '&'>(p, start, n);
    const bool reference = close < n && p[close] == '&';
    if (reference)
        close = FindBytes<'"'>(p, close + 1, n);
    if (close >= n)
        return false;
    value = {start, close - start, reference};
    pos = close + 1;
    return true;
}

bool FindAttribute(std::string_view tag, std::string_view name, Attribute& attribute)
{
    AttributeReader reader(tag);
    while (reader.Next(attribute)) {
        if (tag.substr(attribute.nameStart, attribute.nameLength) == name)
            return true;
    }
    return false;
}

std::string_view DeclaredEncoding(std::string_view text)
{
    std::size_t lt = FindChar(text, 0, '<');
    if (lt + 1 >= text.size() || text[lt + 1] != '?')
        return {};
    std::size_t end = FindSequence(text, lt + 2, "?>");
    if (end == std::string_view::npos)
        return {};
    std::string_view declaration = text.substr(lt, end + 2 - lt);
    Attribute a;
    if (!FindAttribute(declaration, "encoding", a))
        return {};
    return declaration.substr(a.valueStart, a.valueLength);
}

bool IsUtf8Encoding(std::string_view encoding)
{
    if (encoding.empty())
        return true;
    return encoding.size() >= 5 && ::strncasecmp(encoding.data(), "UTF-8", 5) == 0;
}

} // namespace xmlscan
