#pragma once

#include <cstring>
#include <string>
#include <string_view>

// The rules of the three add dialogs, without their windows. Texts are CP936;
// an error is the message the dialog shows before it stays open, empty when
// the input is accepted.
namespace adddialogs {

// Leading and trailing blanks removed (a group name).
std::string TrimBlanks(std::string_view text);

// "添加组": the trimmed name may not be empty.
std::string GroupNameError(std::string_view trimmedName);

// "增加文件": a path must have been chosen.
std::string FilePathError(std::string_view path);

// "增加网页": a name and an address are needed.
std::string WebPageError(std::string_view name, std::string_view address);

// A web address rather than a path: it starts with "http://" or "https://"
// (compared byte for byte). Inline: a load asks it for every item.
inline bool IsWebAddress(std::string_view text)
{
    // Compares of known sizes, which the compiler makes a word compare or two.
    if (text.size() < 7 || std::memcmp(text.data(), "http", 4) != 0)
        return false;
    return std::memcmp(text.data() + 4, "://", 3) == 0 ||
           (text.size() >= 8 && std::memcmp(text.data() + 4, "s://", 4) == 0);
}

// The address as stored: unchanged when it is a web address, else with
// "http://" in front.
std::string WebAddress(std::string_view address);

} // namespace adddialogs
