#include "services/pppd/PppdHookSocket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pppd {

sys::UniqueFd OpenHookSocket(const std::string& path)
{
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return {};
    struct stat existing
    {
    };
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || ::unlink(path.c_str()) != 0)
            return {};
    }
    sys::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    // A caller that connects in the moment before the mode is set is still
    // turned away by its credentials.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.Get(), 16) != 0) {
        ::unlink(path.c_str());
        return {};
    }
    return fd;
}

IncomingReport::Progress IncomingReport::Read()
{
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n == 0)
            return Progress::Complete;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN ? Progress::More : Progress::Broken;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxHookReportBytes)
            return Progress::Broken;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace pppd
