#include "platform/ras/LineFolder.h"

#include "platform/system/RuntimeFolder.h"

#include <cstdlib>

namespace ras::line {

std::string ServiceFolder()
{
    const char* own = std::getenv("KORVANEL_LINE_DIR");
    if (!own || !*own)
        return sys::UserRuntimeFolder();
    std::string folder = own;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!sys::EnsurePrivateFolder(folder))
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
