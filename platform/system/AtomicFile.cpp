#include "AtomicFile.h"

#include "platform/system/UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

std::atomic<long> g_failAfter{-1};

bool WriteWithTestHook(int fd, std::string_view bytes)
{
    long failAfter = g_failAfter.exchange(-1);
    if (failAfter >= 0 && static_cast<size_t>(failAfter) < bytes.size()) {
        WriteAll(fd, bytes.substr(0, static_cast<size_t>(failAfter)));
        errno = ENOSPC;
        return false;
    }
    return WriteAll(fd, bytes);
}

// The mode a plain open() would give a new file: 0666 less the umask. The
// umask is read from /proc, since setting it to learn it races other threads.
mode_t NewFileMode()
{
    std::string status;
    mode_t umask = 022;
    if (ReadWholeFile("/proc/self/status", status)) {
        size_t at = status.find("\nUmask:");
        if (at != std::string::npos)
            umask = static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8));
    }
    return 0666 & ~umask;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

void SyncFolder(const std::string& folder)
{
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

} // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes)
{
    std::string folder = FolderOf(path);
    std::string temp = path + ".tmpXXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        return false;

    mode_t mode = NewFileMode();
    struct stat old
    {
    };
    if (::stat(path.c_str(), &old) == 0)
        mode = old.st_mode & 07777;

    bool ok = WriteWithTestHook(fd.Get(), bytes) && ::fchmod(fd.Get(), mode) == 0 &&
              ::fsync(fd.Get()) == 0 && fd.Close() && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st
    {
    };
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    bytes.clear();
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

void FailNextWriteAfterForTesting(long bytes)
{
    g_failAfter = bytes;
}

} // namespace sys
