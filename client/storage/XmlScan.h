#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// Byte-level scanning of CP936 XML text. Every scan steps over whole
// characters: a lead byte (0x81..0xFE) followed by a trail byte
// (0x40..0xFE except 0x7F) is one character, so a trail byte is never taken
// for markup. A lead byte that is not followed by a trail byte is a
// character of its own; that way a dangling lead byte can never swallow the
// quote or '>' after it and a written value always reads back the same.
namespace xmlscan {

constexpr bool IsTrailByte(unsigned char c)
{
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

constexpr bool IsWhitespace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A character that may follow '<' to open a start tag: a letter, '_', ':',
// anything from 'a' up to 0x7F, or any byte of 0x80 and above.
constexpr bool IsNameStart(unsigned char c)
{
    return c >= 'a' || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

// Length of the character at `i` (1 or 2).
inline std::size_t CharLength(std::string_view text, std::size_t i)
{
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x81 || c == 0xFF || i + 1 >= text.size())
        return 1;
    return IsTrailByte(static_cast<unsigned char>(text[i + 1])) ? 2 : 1;
}

// Names are a few bytes long: a word or two at a time, the last word
// overlapping the one before, beats a byte loop or a library call.
[[gnu::always_inline]] inline bool SameBytes(const char* at, std::size_t length,
                                             std::string_view name)
{
    auto word64 = [](const char* p) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    };
    auto word32 = [](const char* p) {
        std::uint32_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    };
    if (length != name.size())
        return false;
    const char* other = name.data();
    if (length >= 8) {
        for (std::size_t k = 0; k + 8 < length; k += 8) {
            if (word64(at + k) != word64(other + k))
                return false;
        }
        return word64(at + length - 8) == word64(other + length - 8);
    }
    if (length >= 4)
        return word32(at) == word32(other) && word32(at + length - 4) == word32(other + length - 4);
    for (std::size_t k = 0; k < length; ++k) {
        if (at[k] != other[k])
            return false;
    }
    return true;
}

// First position at or after `from` where the ASCII character `c` starts as
// a whole character; text.size() when there is none.
std::size_t FindChar(std::string_view text, std::size_t from, char c);

// First position at or after `from` where the ASCII sequence `what` starts
// as whole characters; npos when there is none.
std::size_t FindSequence(std::string_view text, std::size_t from, std::string_view what);

// Length of a tag name starting at `from`: up to the first space, tab, LF,
// CR, '/' or '>'.
std::size_t NameLength(std::string_view text, std::size_t from);

// End of the whitespace starting at `from` when it runs up to a '<' or to
// the end of the text; `from` itself otherwise.
std::size_t SkipWhitespaceBeforeMarkup(std::string_view text, std::size_t from);

enum class TokenKind
{
    StartTag,
    EndTag,
    ProcessingInstruction,
    Comment,
    Cdata,
    Doctype,    // also a markup declaration met outside a document type
    Whitespace, // whitespace up to a '<' or the end
    Text,
    Incorrect,   // bad markup: "Incorrect %s at offset %d"
    Unterminated // the text ends inside it: "%s at offset %d unterminated"
};

struct Token
{
    TokenKind kind = TokenKind::Text;
    std::size_t start = 0;
    std::size_t length = 0;
    bool emptyElement = false;  // start tag ending with "/>" after name, whitespace or a quote
    std::size_t nameLength = 0; // start and end tags
    const char* what = nullptr; // Incorrect / Unterminated: the word of the message
};

// The token at `offset` (offset < text.size()).
Token ReadToken(std::string_view text, std::size_t offset);

// The markup token starting with the '<' at `offset`.
Token ReadMarkup(std::string_view text, std::size_t offset);

// The start tag at `offset` read by the general walk alone, without the
// quick path for common tags; tests hold the two against each other.
Token ReadStartTagInSteps(std::string_view text, std::size_t offset);

// Reads the markup of one text from front to back. The bytes that decide
// where a start tag ends ('>', the quotes, '=') are classified 64 at a time
// as bit masks, 32 such stretches in one go, with the running XOR of
// the quotes carried from stretch to stretch; neighbouring tags share the
// stretches instead of reading the bytes again. Reads give the tokens
// ReadMarkup gives, in any order; going forward is what makes them cheap.
//
// The scanner can copy the text as it classifies it, so that a parse that
// fills its own buffer reads the bytes once: every byte up to where the
// scanner has looked is copied, and FinishCopy copies the rest.
class MarkupScanner
{
public:
    // How the masks are made: with the widest vector steps the processor
    // has, or with 16-byte steps only (tests hold the two to the same).
    enum class Lanes
    {
        Widest,
        Narrow
    };

    explicit MarkupScanner(std::string_view text, Lanes lanes = Lanes::Widest,
                           char* copyTo = nullptr)
        : m_p(reinterpret_cast<const unsigned char*>(text.data())), m_n(text.size()), m_text(text),
          m_copyTo(copyTo), m_classify(ClassifierFor(lanes))
    {
    }

    // First '<' at or after `from`; the text's size when there is none. The
    // bytes between are text or whitespace, which a walk passes over.
    std::size_t NextOpen(std::size_t from) const
    {
        // Mostly the CR LF the client writes between two elements.
        if (m_n - from >= 4) {
            std::uint32_t word;
            std::memcpy(&word, m_p + from, sizeof word);
            constexpr std::uint32_t kLineEndOpen = '\r' | '\n' << 8 | '<' << 16;
            if ((word & 0xFFFFFF) == kLineEndOpen)
                return from + 2;
        }
        constexpr std::uint64_t kBlanks = std::uint64_t{1} << ' ' | std::uint64_t{1} << '\t' |
                                          std::uint64_t{1} << '\n' | std::uint64_t{1} << '\r';
        while (from < m_n && m_p[from] <= ' ' && ((kBlanks >> m_p[from]) & 1) != 0)
            ++from;
        if (from >= m_n || m_p[from] == '<')
            return from;
        return FindChar(m_text, from, '<');
    }

    // The markup token starting with the '<' at `offset`, as ReadMarkup.
    Token Read(std::size_t offset);
    // As Read, for markup QuickStartTag has just turned down: a start tag
    // goes straight to the general walk instead of the quick step again,
    // which for a tag the text ends inside would run to the end twice.
    Token ReadPastQuick(std::size_t offset);

    // The start tag at the '<' at `offset` when it has the shape nearly
    // every tag has (see the definition), as Read gives it; false, with `t`
    // unchanged, for any other markup, which ReadPastQuick then reads.
    bool QuickStartTag(std::size_t offset, Token& t);

    // Copies what the scanner has not copied yet (with a copy given).
    void FinishCopy();

    // True when this processor has the wide steps.
    static bool HasWideLanes();

    static constexpr std::size_t kStretch = 64;
    static constexpr std::size_t kRun = 32; // stretches classified in one go

    // A run of stretches of 64 bytes from a multiple of 64; bit k of a
    // stretch's mask stands for the byte at its base + k, and bytes past
    // the text match nothing.
    struct Run
    {
        // Set where an odd number of '"' lie between where the scanner
        // began a run of stretches and the byte, that included: inside a
        // value, for a tag with an even number of them before it.
        std::uint64_t quoted[kRun];
        // Where the quick step stops, for a tag whose name ends where
        // `quoted` reads 0 (halts[0]) or 1 (halts[1]): a '>' or '\'' outside
        // the values, or a '"' that opens a value not right after '='. The
        // byte tells which: only a '>' ends the tag. One more stretch past
        // the last one classified stops at its first byte.
        std::uint64_t halts[2][kRun + 1];
    };
    // The running state from one stretch to the next.
    struct Carry
    {
        std::uint64_t quoted; // all ones inside a value at the last byte
        std::uint64_t equals; // 1 when the last byte is '='
    };
    // Classifies `count` stretches of p[0, n) from `base` into `out`,
    // copying them to copyTo + base when copyTo is set.
    using Classifier = void (*)(const unsigned char* p, std::size_t n, std::size_t base,
                                std::size_t count, char* copyTo, Carry& carry, Run& out);

private:
    static constexpr std::size_t kStretchMask = kStretch - 1;

    static Classifier ClassifierFor(Lanes lanes);

    // Index in m_run of the stretch holding byte i, classifying its run
    // first when it is not the current one.
    std::size_t StretchOf(std::size_t i)
    {
        std::size_t k = (i - m_runBase) / kStretch; // wraps around below the run
        if (k >= kRun) {
            Classify(i & ~kStretchMask);
            k = 0;
        }
        return k;
    }
    void Classify(std::size_t base);
    // The start tag at `start` whose name ends at nameEnd, as QuickStartTag.
    bool QuickTagEnd(std::size_t start, std::size_t nameEnd, Token& t);

    // First byte at or after i that ends a tag name (blank, tab, LF, CR,
    // '/', '>'); the text's size when none does. None of them is a trail
    // byte, so bytes can be looked at one by one, or eight at once.
    std::size_t TagNameEnd(std::size_t i) const
    {
        constexpr std::uint64_t kEnds = std::uint64_t{1} << ' ' | std::uint64_t{1} << '\t' |
                                        std::uint64_t{1} << '\n' | std::uint64_t{1} << '\r' |
                                        std::uint64_t{1} << '/' | std::uint64_t{1} << '>';
        auto ends = [](unsigned char c) {
            return c < 64 && ((kEnds >> c) & 1) != 0;
        };
        if (m_n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, m_p + i, sizeof word);
            // The high bit of each byte below 0x21, or equal to '/' or '>';
            // exact up to the first such byte, which is all that is used.
            constexpr std::uint64_t kOnes = 0x0101010101010101u;
            constexpr std::uint64_t kHigh = 0x8080808080808080u;
            auto zero = [](std::uint64_t x) {
                return (x - kOnes) & ~x & kHigh;
            };
            std::uint64_t hits = ((word - 0x21 * kOnes) & ~word & kHigh) |
                                 zero(word ^ ('/' * kOnes)) | zero(word ^ ('>' * kOnes));
            if (hits != 0) {
                std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(hits)) / 8;
                if (ends(m_p[at]))
                    return at;
                i = at; // a control byte: one by one from there
            } else {
                i += 8;
            }
        }
        while (i < m_n && !ends(m_p[i]))
            ++i;
        return i;
    }

    const unsigned char* m_p;
    std::size_t m_n;
    std::string_view m_text;
    char* m_copyTo;
    std::size_t m_copied = 0; // bytes [0, m_copied) are copied
    Classifier m_classify;
    std::size_t m_runBase = ~std::size_t{0} - kRun * kStretch; // no run yet
    std::size_t m_runEnd = ~std::size_t{0};
    Carry m_carry{};
    Run m_run;
    // The last name the quick step found, as the 8 bytes from its '<' under
    // a mask that keeps the '<', the name and the byte that ended it; a tag
    // whose bytes match has the same name without looking for its end. No
    // tag matches the mask at first, as every tag starts with '<'.
    std::uint64_t m_lastTag = 0;
    std::uint64_t m_lastTagMask = 0xFF;
    std::size_t m_lastNameEnd = 0; // from the '<'
};

// The start tag as record entries and nearly every real tag are written:
// every quote after the name opens a double-quoted value right after '=',
// or closes one, and no single quote outside them comes before the end.
// Its end is then the first '>' outside the values, found for 64 bytes at
// once through the quotes' running XOR, instead of in a step per
// attribute. False for any other tag (and for one the text ends inside),
// which the general walk then reads; both give the same token wherever
// this one answers. Inline, as the walk over a document spends most of its
// time here.
[[gnu::always_inline]] inline bool MarkupScanner::QuickStartTag(std::size_t start, Token& t)
{
    // Siblings mostly repeat the name before them, and the byte after it.
    if (m_n - start >= 8) {
        std::uint64_t word;
        std::memcpy(&word, m_p + start, sizeof word);
        if (((word ^ m_lastTag) & m_lastTagMask) == 0)
            return QuickTagEnd(start, start + m_lastNameEnd, t);
    }
    std::size_t nameEnd = start + 1;
    if (nameEnd >= m_n || !IsNameStart(m_p[nameEnd]))
        return false;
    nameEnd = TagNameEnd(nameEnd + 1);
    if (nameEnd >= m_n)
        return false;
    // Kept when the '<', the name and its end fit in 8 bytes.
    std::size_t kept = nameEnd + 1 - start;
    if (kept <= 8 && m_n - start >= 8) {
        m_lastTagMask = kept == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * kept)) - 1;
        std::memcpy(&m_lastTag, m_p + start, sizeof m_lastTag);
        m_lastNameEnd = kept - 1;
    }
    return QuickTagEnd(start, nameEnd, t);
}

[[gnu::always_inline]] inline bool MarkupScanner::QuickTagEnd(std::size_t start,
                                                              std::size_t nameEnd, Token& t)
{
    std::size_t k = StretchOf(nameEnd);
    // The quotes before the name's end decide which bytes lie inside the
    // tag's values; the byte at the name's end is no quote, so it tells.
    std::size_t parity = (m_run.quoted[k] >> (nameEnd & kStretchMask)) & 1;
    const std::uint64_t* halts = m_run.halts[parity];
    std::uint64_t at = halts[k] & (~std::uint64_t{0} << (nameEnd & kStretchMask));
    std::size_t i;
    while (true) {
        while (at == 0)
            at = halts[++k];
        i = m_runBase + k * kStretch + static_cast<std::size_t>(__builtin_ctzll(at));
        if (i < m_runEnd)
            break;
        // The stop past the run: the tag goes on into the next one.
        if (m_runEnd >= m_n)
            return false;
        Classify(m_runEnd);
        k = 0;
        at = halts[0];
    }
    if (m_p[i] != '>')
        return false; // a quote not after '=', or a single quote
    t.kind = TokenKind::StartTag;
    t.start = start;
    t.length = i + 1 - start;
    t.nameLength = nameEnd - start - 1;
    t.what = nullptr;
    // The bytes before '>' lie outside the values, so a quote right before
    // "/>" closes a value. No name holds a '/', so one before '>' comes
    // after the name, and the two bytes before '>' lie inside the tag.
    std::uint16_t last;
    std::memcpy(&last, m_p + i - 2, sizeof last);
    constexpr std::uint16_t kQuoteSlash = '"' | '/' << 8;
    t.emptyElement = last == kQuoteSlash ||
                     ((last >> 8) == '/' &&
                      (i - 1 == nameEnd || IsWhitespace(static_cast<unsigned char>(last))));
    return true;
}

// One attribute of a start tag, as offsets into the text it was read from.
struct Attribute
{
    std::size_t nameStart = 0;
    std::size_t nameLength = 0;
    bool hasValue = false;       // an '=' followed
    std::size_t valueStart = 0;  // first byte of the value (inside the quotes)
    std::size_t valueLength = 0; // without the quotes
    std::size_t end = 0;         // one past the value (its closing quote included)
};

// An attribute as 32-bit offsets into its start tag (a tag is never longer
// than the index's 32-bit lengths), for lists kept of many attributes.
struct AttributeSpan
{
    std::uint32_t nameStart;
    std::uint32_t nameLength;
    std::uint32_t valueStart;
    std::uint32_t valueLength;
};

// Walks the attribute list of a start tag: from the character after '<',
// the tag name, then names each followed by an optional '=' and a quoted or
// unquoted value; stops at '/', '>' or '?'.
class AttributeReader
{
public:
    // `tag` is the start tag from its '<'.
    explicit AttributeReader(std::string_view tag);

    // The next attribute; false at the end of the list.
    bool Next(Attribute& attribute);
    // Where the list stopped (one past the last attribute, or past the tag
    // name when there is none); valid once Next returned false.
    std::size_t EndOfList() const { return m_lastEnd; }

private:
    std::string_view m_tag;
    std::size_t m_pos;
    std::size_t m_lastEnd;
};

// Every attribute of a start tag (from its '<'), as AttributeReader reads
// them, into `out`; the common shape of an attribute is read in one quick
// step. True when the tag holds a '&', so that some value may need
// unescaping.
bool ReadAttributes(std::string_view tag, std::vector<AttributeSpan>& out);

// The same by AttributeReader alone; tests hold the two against each other.
void ReadAttributesInSteps(std::string_view tag, std::vector<AttributeSpan>& out);

// Where the attribute list of a start tag (from its '<') begins.
inline std::size_t FirstAttributeAt(std::string_view tag)
{
    return tag.empty() ? 0 : 1 + NameLength(tag, 1);
}

// A value's place in its start tag, and whether it holds a '&'.
struct ValueSpan
{
    std::size_t start = 0;
    std::size_t length = 0;
    bool reference = false;
};

// The attribute at `pos` when it has the common shape ` name="value"` and
// the given name; pos then moves past it. False, with nothing changed, for
// any other shape or name. Taken one after the other from
// FirstAttributeAt, the attributes are those ReadAttributes lists, in its
// order, with the same values.
bool NextAttributeNamed(std::string_view tag, std::size_t& pos, std::string_view name,
                        ValueSpan& value);

// Value of the attribute `name` in a start tag, still escaped; false when
// absent.
bool FindAttribute(std::string_view tag, std::string_view name, Attribute& attribute);

// The declared encoding: the value of `encoding` in the declaration that
// the first '<' of the text starts when a '?' follows it; empty otherwise.
std::string_view DeclaredEncoding(std::string_view text);

// True when a declared encoding asks for UTF-8 on disk (empty, or starting
// with "UTF-8" in any case).
bool IsUtf8Encoding(std::string_view encoding);

} // namespace xmlscan
