#include "client/storage/XmlEscape.h"

#include "client/storage/XmlScan.h"
#include "platform/codepage/Codepage.h"
#include "platform/codepage/HexDigit.h"

#include <algorithm>
#include <cstdint>

namespace xmlescape {
namespace {

// Reserves the input length plus a tenth plus 7 bytes, and quadruples the
// buffer when that is not enough.
void Append(std::string& out, std::string_view piece)
{
    if (out.size() + piece.size() > out.capacity())
        out.reserve(out.capacity() * 4 + piece.size());
    out.append(piece);
}

std::string Escape(std::string_view value, bool attribute)
{
    std::string out;
    out.reserve(value.size() + value.size() / 10 + 7);
    std::size_t plain = 0;
    std::size_t i = 0;
    while (i < value.size()) {
        std::string_view entity;
        switch (value[i]) {
        case '<':
            entity = "&lt;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '\'':
            entity = attribute ? "&apos;" : "";
            break;
        case '"':
            entity = attribute ? "&quot;" : "";
            break;
        default:
            break;
        }
        if (entity.empty()) {
            i += xmlscan::CharLength(value, i);
            continue;
        }
        Append(out, value.substr(plain, i - plain));
        Append(out, entity);
        plain = ++i;
    }
    Append(out, value.substr(plain));
    return out;
}

bool IsDigit(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return true;
    return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

std::string EncodeUtf8(std::uint32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The code point in CP936, or "" when it has no CP936 form.
std::string ToLocal(std::uint32_t cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    if (cp < 0x80)
        return std::string(1, static_cast<char>(cp));
    std::string local = cp936::FromUtf8(EncodeUtf8(cp));
    if (local.find('?') != std::string::npos)
        return {};
    return local;
}

// A character reference at `at` ("&#..." or "&#x..."): its CP936 form and
// its length, or false.
bool CharacterReference(std::string_view text, std::size_t at, std::string& local,
                        std::size_t& length)
{
    bool hex = at + 2 < text.size() && text[at + 2] == 'x';
    std::size_t i = at + (hex ? 3 : 2);
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (digits < 6 && i < text.size() && IsDigit(text[i], hex)) {
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(cp936::HexDigitValue(text[i]));
        ++i;
        ++digits;
    }
    if (i >= text.size() || text[i] != ';')
        return false;
    local = ToLocal(value);
    length = i + 1 - at;
    return !local.empty();
}

// The replacement for the entity at `at`, and its length; false to leave
// the '&' in place.
bool Entity(std::string_view text, std::size_t at, std::string& replacement, std::size_t& length)
{
    static constexpr struct
    {
        std::string_view name;
        char value;
    } kNamed[] = {{"&lt;", '<'}, {"&amp;", '&'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    std::string_view rest = text.substr(at);
    for (const auto& named : kNamed) {
        if (rest.substr(0, named.name.size()) == named.name) {
            replacement.assign(1, named.value);
            length = named.name.size();
            return true;
        }
    }
    if (rest.size() > 1 && rest[1] == '#')
        return CharacterReference(text, at, replacement, length);
    return false;
}

} // namespace

std::string EscapeText(std::string_view value)
{
    return Escape(value, false);
}

std::string EscapeAttribute(std::string_view value)
{
    return Escape(value, true);
}

void AppendUnescaped(std::string& out, std::string_view text)
{
    std::size_t plain = 0;
    std::string replacement;
    while (true) {
        std::size_t amp = xmlscan::FindChar(text, plain, '&');
        if (amp >= text.size())
            break;
        std::size_t length = 0;
        if (!Entity(text, amp, replacement, length)) {
            out.append(text.substr(plain, amp + 1 - plain));
            plain = amp + 1;
            continue;
        }
        out.append(text.substr(plain, amp - plain));
        out.append(replacement);
        plain = amp + length;
    }
    out.append(text.substr(plain));
}

std::string Unescape(std::string_view text)
{
    // Most values are short and hold no reference at all: a plain loop
    // finds that sooner than a library search would.
    if (std::find(text.begin(), text.end(), '&') == text.end())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    AppendUnescaped(out, text);
    return out;
}

} // namespace xmlescape
