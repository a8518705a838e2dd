#include "ProgramFolder.h"

#include <limits.h>
#include <mutex>
#include <unistd.h>

namespace sys {
namespace {

std::mutex g_mutex;
std::string g_override;

std::string ExecutableFolder()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return "./";
    std::string full(path, static_cast<size_t>(n));
    return full.substr(0, full.rfind('/') + 1);
}

} // namespace

std::string ProgramFolder()
{
    std::lock_guard lock(g_mutex);
    if (!g_override.empty())
        return g_override;
    static const std::string own = ExecutableFolder();
    return own;
}

void SetProgramFolderForTesting(const std::string& folder)
{
    std::lock_guard lock(g_mutex);
    g_override = folder;
    if (!g_override.empty() && g_override.back() != '/')
        g_override += '/';
}

} // namespace sys
