#include "platform/ras/LineFolder.h"

#include "platform/system/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ras::line {
namespace {

bool EnsurePrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st
    {
    };
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return (st.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

} // namespace

std::string ServiceFolder()
{
    const char* own = std::getenv("KORVANEL_LINE_DIR");
    if (!own || !*own)
        return sys::UserRuntimeFolder();
    std::string folder = own;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!EnsurePrivateFolder(folder))
        return {};
    return folder + '/';
}

std::string SocketPath(const std::string& folder)
{
    return folder + "line.sock";
}

std::string StatePath(const std::string& folder)
{
    return folder + "line-state";
}

std::string ServiceLockPath(const std::string& folder)
{
    return folder + "line.lock";
}

std::string StartLockPath(const std::string& folder)
{
    return folder + "start.lock";
}

std::string LogPath(const std::string& folder)
{
    return folder + "line.log";
}

} // namespace ras::line
