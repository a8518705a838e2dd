#include "RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

// A folder of another user in /tmp must never be trusted.
bool EnsurePrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st
    {
    };
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

std::string UserRuntimeFolder()
{
    std::string folder;
    if (const char* own = std::getenv("KORVANEL_RUNTIME_DIR"); own && *own)
        folder = own;
    else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        folder = std::string(xdg) + "/korvanel";
    else
        folder = "/tmp/korvanel-" + std::to_string(::getuid());
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!EnsurePrivateFolder(folder))
        return {};
    return folder + '/';
}

} // namespace sys
