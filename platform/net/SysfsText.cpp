#include "platform/net/SysfsText.h"

#include "platform/system/AtomicFile.h"

#include <charconv>

namespace net {

bool ParseHex(std::string_view text, unsigned long& value)
{
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    return ec == std::errc() && ptr == end;
}

std::string FirstLine(const std::string& path)
{
    std::string bytes;
    if (!sys::ReadWholeFile(path, bytes))
        return {};
    std::size_t end = bytes.find_first_of("\r\n");
    return end == std::string::npos ? bytes : bytes.substr(0, end);
}

} // namespace net
