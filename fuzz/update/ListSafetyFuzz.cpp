// The update list's file names and Dir values on arbitrary text: whatever
// passes the checks stays inside the program folder.
#include "platform/codepage/Codepage.h"
#include "updater/ListSafety.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Fail(const char* what, std::string_view text)
{
    std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

// True when a '/'-separated relative path has no ".." segment and no
// leading '/'.
bool StaysInside(std::string_view path)
{
    if (!path.empty() && path.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The checks on one file URL and Dir value.
void CheckOne(std::string_view url, std::string_view dir)
{
    std::string name = BareFileName(url);
    if (name.find('/') != std::string::npos)
        Fail("a bare name with a '/'", url);
    // An empty name (no file listed) may pass: it names no file, and such a
    // file fails its tries on the normal road.
    if (IsSafeFileName(name)) {
        if (name == "." || name == ".." ||
            name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
            Fail("an unsafe name passed", name);
    }
    std::string local;
    if (ToLocalDir(dir, local)) {
        if (local.find('\\') != std::string::npos || local.find('\0') != std::string::npos ||
            !StaysInside(local))
            Fail("a folder outside passed", dir);
        // The folder and a safe name together never climb out either.
        if (IsSafeFileName(name) && !StaysInside(local + name))
            Fail("a target outside passed", dir);
    } else if (!local.empty()) {
        Fail("a refused folder left a value", dir);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first NUL splits the input into a file URL and a Dir value.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t nul = input.find('\0');
    std::string_view url = input.substr(0, nul);
    std::string_view dir =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    CheckOne(url, dir);
    // The update road checks the name cut from the CP936 URL and the Dir
    // value after both became UTF-8.
    CheckOne("http://h/" + cp936::ToUtf8(BareFileName(url)), cp936::ToUtf8(dir));
    return 0;
}
