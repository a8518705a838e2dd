#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// The line syntax of a profile file, shared by the lookups and the edits so
// that both read a line the same way.
namespace profile {

// The trimmed name of a section header line "[name]", or nothing.
std::optional<std::string_view> SectionName(std::string_view line);

// Splits "key = value" into its trimmed parts; false for comments and
// lines without '='.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value);

// One line as the lookups read it: a header, an entry or anything else
// (blank, comment, text without '='). Names and values are trimmed.
struct ProfileLine
{
    enum Kind
    {
        kOther,
        kHeader,
        kEntry
    };
    Kind kind = kOther;
    std::string_view name;  // the section of a header, the key of an entry
    std::string_view value; // the value of an entry
};

inline bool IsProfileBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A CR or LF in a text to write: it would start a line of its own. One
// walk (find_first_of looks each byte up in the set with a call).
inline bool HasLineBreak(std::string_view text)
{
    for (char c : text)
        if (c == '\r' || c == '\n')
            return true;
    return false;
}

// What SectionName and then SplitEntry make of a line, in one walk over it.
inline ProfileLine ReadLine(std::string_view line)
{
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end && IsProfileBlank(*p))
        ++p;
    if (p == end || *p == ';')
        return {};
    auto trimmed = [](const char* from, const char* to) {
        while (from < to && IsProfileBlank(*from))
            ++from;
        while (to > from && IsProfileBlank(to[-1]))
            --to;
        return std::string_view(from, static_cast<std::size_t>(to - from));
    };
    if (*p == '[') {
        const void* close = std::memchr(p + 1, ']', static_cast<std::size_t>(end - p - 1));
        return {ProfileLine::kHeader,
                trimmed(p + 1, close ? static_cast<const char*>(close) : end),
                {}};
    }
    const char* eq = p; // keys are short: a plain walk beats a call
    while (eq < end && *eq != '=')
        ++eq;
    if (eq == end)
        return {};
    return {ProfileLine::kEntry, trimmed(p, eq), trimmed(eq + 1, end)};
}

// Calls `visit` with every line of `text` in order, split at '\n'.
template <class Visit> void ForEachLine(std::string_view text, Visit&& visit)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* lineEnd = nl ? static_cast<const char*>(nl) : end;
        visit(ReadLine(std::string_view(p, static_cast<std::size_t>(lineEnd - p))));
        p = nl ? lineEnd + 1 : end;
    }
}

// A name with its ASCII letters folded as NamesEqual folds them: two names
// are NamesEqual exactly when their folded forms are equal.
std::string FoldedName(std::string_view name);

} // namespace profile
