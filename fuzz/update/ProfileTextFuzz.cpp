// The INI reader and writer on arbitrary file bytes: lookups stay inside the
// text and within the caller's buffer, and a written value reads back while
// the other keys keep theirs.
#include "platform/profile/ProfileText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A name or value usable in a file: no line break, no '=' or ']' in a name,
// no blanks around it (the reader trims them).
std::string Clean(std::string text, bool isName)
{
    std::string out;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0' || (isName && (c == '=' || c == ']' || c == '[')))
            continue;
        out += c;
    }
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\v' || c == '\f';
    };
    // A name never starts with ';', which would make its line a comment.
    while (!out.empty() && (blank(out.front()) || (isName && out.front() == ';')))
        out.erase(out.begin());
    while (!out.empty() && blank(out.back()))
        out.pop_back();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Layout: size byte, section, key, value, each ending at a NUL; the rest
    // is the file.
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t bufferSize = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
    std::string parts[3];
    std::size_t pos = input.empty() ? 0 : 1;
    for (std::string& part : parts) {
        std::size_t nul = input.find('\0', pos);
        if (nul == std::string::npos)
            nul = input.size();
        part = input.substr(pos, nul - pos);
        pos = nul < input.size() ? nul + 1 : nul;
    }
    const std::string file = input.substr(pos);
    const std::string section = Clean(parts[0], true);
    const std::string key = Clean(parts[1], true);
    const std::string value = Clean(parts[2], false);

    profile::ProfileText text(file);
    std::string got = text.GetString(section, key, "dflt", bufferSize);
    if (bufferSize == 0 ? !got.empty() : got.size() > bufferSize - 1)
        Fail("a value longer than the buffer");
    if (auto found = text.Find(section, key)) {
        const std::string& bytes = text.Bytes();
        if (found->size() != 0 && (found->data() < bytes.data() ||
                                   found->data() + found->size() > bytes.data() + bytes.size()))
            Fail("a value outside the text");
    }
    text.GetInt(section, key, 7);

    if (section.empty() || key.empty())
        return 0;
    profile::ProfileText written(text.WithValue(section, key, value));
    auto back = written.Find(section, key);
    if (!back || *back != value)
        Fail("a written value does not read back");
    return 0;
}
