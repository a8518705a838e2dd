#include "Codepage.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace cp936 {
namespace {

struct IconvCloser
{
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle Open(const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    return IconvHandle(cd);
}

// Converts with iconv; on an invalid or unconvertible sequence writes
// `replacement` and skips `skip(in, left)` input bytes.
template <typename Skip>
std::string Convert(const char* to, const char* from, std::string_view in,
                    std::string_view replacement, Skip skip)
{
    std::string out;
    if (in.empty())
        return out;
    IconvHandle cd = Open(to, from);
    if (!cd)
        return std::string(in);
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    while (srcLeft > 0) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        size_t rc = iconv(static_cast<iconv_t>(cd.get()), &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: an invalid, unconvertible or truncated sequence.
        size_t n = skip(reinterpret_cast<const unsigned char*>(src), srcLeft);
        src += n;
        srcLeft -= n;
        if (out.size() - used < replacement.size())
            out.resize(out.size() * 2 + replacement.size());
        out.replace(used, replacement.size(), replacement);
        used += replacement.size();
        iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
}

// Length of the UTF-8 sequence starting at s, or 1 when it is invalid.
size_t Utf8SequenceLength(const unsigned char* s, size_t left)
{
    unsigned char c = s[0];
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || n > left)
        return 1;
    for (size_t i = 1; i < n; ++i)
        if ((s[i] & 0xC0) != 0x80)
            return 1;
    return n;
}

} // namespace

std::string FromUtf8(std::string_view utf8)
{
    return Convert("CP936", "UTF-8", utf8, "?", Utf8SequenceLength);
}

std::string ToUtf8(std::string_view gbk)
{
    return Convert("UTF-8", "CP936", gbk, "\xEF\xBF\xBD",
                   [](const unsigned char* s, size_t left) -> size_t {
                       // Only a real trail byte belongs to the bad character;
                       // anything else (markup after a stray lead byte) is kept.
                       bool trail = left >= 2 && s[1] >= 0x40 && s[1] != 0x7F && s[1] != 0xFF;
                       return IsLeadByte(s[0]) && trail ? 2 : 1;
                   });
}

bool IsValidUtf8(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        size_t n = Utf8SequenceLength(s, left);
        if (n == 1 && s[0] >= 0x80)
            return false;
        s += n;
        left -= n;
    }
    return true;
}

std::string_view CutToBytes(std::string_view gbk, std::size_t maxBytes)
{
    if (gbk.size() <= maxBytes)
        return gbk;
    size_t i = 0;
    while (i < maxBytes) {
        size_t step = IsLeadByte(static_cast<unsigned char>(gbk[i])) && i + 1 < gbk.size() ? 2 : 1;
        if (i + step > maxBytes)
            break;
        i += step;
    }
    return gbk.substr(0, i);
}

inline namespace literals {
std::string operator""_gbk(const char* utf8, std::size_t size)
{
    return FromUtf8(std::string_view(utf8, size));
}
} // namespace literals

} // namespace cp936
