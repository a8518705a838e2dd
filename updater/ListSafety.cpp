#include "ListSafety.h"

#include "platform/codepage/HexDigit.h"

namespace {

// %-decoding until nothing changes, so that "%252F" cannot hide a '/'.
std::string Decode(std::string_view text)
{
    std::string current(text);
    for (int round = 0; round < 8; ++round) {
        std::string next;
        for (std::size_t i = 0; i < current.size(); ++i) {
            int hi = i + 2 < current.size() && current[i] == '%'
                         ? cp936::HexDigitValue(current[i + 1])
                         : -1;
            int lo = hi >= 0 ? cp936::HexDigitValue(current[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                next += static_cast<char>(hi * 16 + lo);
                i += 2;
            } else {
                next += current[i];
            }
        }
        if (next == current)
            break;
        current = std::move(next);
    }
    return current;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

std::string BareFileName(std::string_view url)
{
    std::size_t slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

bool IsSafeFileName(std::string_view name)
{
    for (const std::string& form : {std::string(name), Decode(name)}) {
        if (form.empty() || form == "." || form == "..")
            return false;
        for (char c : form)
            if (IsSeparator(c) || c == '\0')
                return false;
    }
    return true;
}

bool ToLocalDir(std::string_view dir, std::string& local)
{
    local.clear();
    if (dir.empty())
        return true;
    if (IsSeparator(dir.front()) || dir.find(':') != std::string_view::npos ||
        dir.find('\0') != std::string_view::npos)
        return false;
    std::string result;
    std::size_t start = 0;
    while (start <= dir.size()) {
        std::size_t end = start;
        while (end < dir.size() && !IsSeparator(dir[end]))
            ++end;
        std::string_view segment = dir.substr(start, end - start);
        if (segment == "..")
            return false;
        result += segment;
        if (end < dir.size())
            result += '/';
        start = end + 1;
    }
    local = std::move(result);
    return true;
}
