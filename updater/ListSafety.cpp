#include "ListSafety.h"

namespace {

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
    if (name == "." || name == "..")
        return false;
    for (char c : name)
        if (IsSeparator(c) || c == '\0')
            return false;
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
