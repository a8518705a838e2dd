#pragma once

#include <string>
#include <string_view>

// Escaping of written text and attribute values, and unescaping of what is
// read back. Only the named characters change; multibyte characters are
// copied whole.
namespace xmlescape {

// '<', '&', '>' become "&lt;", "&amp;", "&gt;".
std::string EscapeText(std::string_view value);

// As EscapeText, and in addition '\'' becomes "&apos;" and '"' "&quot;".
std::string EscapeAttribute(std::string_view value);

// Replaces the five named entities and decimal / hexadecimal character
// references (up to six digits and a ';') converted to CP936. A reference
// that is 0, does not convert or is not closed in time, and any other
// entity, is left as it is.
std::string Unescape(std::string_view text);

// Appends the unescaped form of `text` to `out`.
void AppendUnescaped(std::string& out, std::string_view text);

} // namespace xmlescape
