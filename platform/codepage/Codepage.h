#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every text of the system is a byte string in code page 936 (GBK). These
// are the only conversions between it and UTF-8; UTF-8 appears only at the
// edges (widgets, terminal, file names handed to the operating system).
namespace cp936 {

// Lead byte of a two-byte GBK character (0x81..0xFE).
constexpr bool IsLeadByte(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

// UTF-8 -> CP936. Characters CP936 cannot hold become '?'; invalid UTF-8
// bytes become '?' as well, so the result is always usable.
std::string FromUtf8(std::string_view utf8);

// CP936 -> UTF-8. Invalid or truncated sequences become U+FFFD.
std::string ToUtf8(std::string_view gbk);

// True when the bytes are valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Length of a CP936 text in bytes (a Chinese character counts two); the same
// as size(), named for the places where a limit is counted in bytes.
constexpr std::size_t ByteLength(std::string_view gbk)
{
    return gbk.size();
}

// The longest prefix of at most maxBytes bytes that does not cut a
// two-byte character in half.
std::string_view CutToBytes(std::string_view gbk, std::size_t maxBytes);

// Source files are UTF-8; a text of the system is written in the source as
// "连接错误!"_gbk, which yields its CP936 bytes. This is the one way a literal
// becomes a system text. The conversion runs once per call, so hot paths keep
// the result in a static.
inline namespace literals {
std::string operator""_gbk(const char* utf8, std::size_t size);
} // namespace literals

} // namespace cp936
