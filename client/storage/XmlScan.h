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
