#include "SingleInstance.h"

#include "RuntimeFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sys {
namespace {

constexpr char kActivate[] = "activate\n";

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

SingleInstance::SingleInstance(std::string name)
{
    std::string folder = UserRuntimeFolder();
    if (folder.empty())
        return;
    m_lockPath = folder + name + ".lock";
    m_socketPath = folder + name + ".sock";
}

SingleInstance::~SingleInstance()
{
    if (m_listener.joinable()) {
        char wake = 1;
        (void)::write(m_wakePipe[1], &wake, 1);
        m_listener.join();
    }
    if (m_listenFd >= 0)
        ::unlink(m_socketPath.c_str());
    CloseFd(m_listenFd);
    CloseFd(m_wakePipe[0]);
    CloseFd(m_wakePipe[1]);
    CloseFd(m_lockFd); // releases the lock
}

bool SingleInstance::Acquire(std::function<void()> onActivate)
{
    if (m_lockPath.empty())
        return true; // no private folder: never refuse to start
    m_lockFd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        return true;
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        CloseFd(m_lockFd);
        return false;
    }
    m_onActivate = std::move(onActivate);

    // The lock is ours, so a socket file left by a crashed holder is stale.
    ::unlink(m_socketPath.c_str());
    sockaddr_un addr{};
    if (!FillAddress(m_socketPath, addr))
        return true;
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0 ||
        ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(m_listenFd, 4) != 0 || ::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        CloseFd(m_listenFd);
        return true;
    }
    m_listener = std::thread([this] { Listen(); });
    return true;
}

void SingleInstance::Listen()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // A peer that connects and sends nothing must not stall the listener.
        pollfd in{client, POLLIN, 0};
        char buffer[sizeof(kActivate)] = {};
        ssize_t n = ::poll(&in, 1, 1000) > 0 ? ::read(client, buffer, sizeof(buffer) - 1) : 0;
        ::close(client);
        if (n == static_cast<ssize_t>(sizeof(kActivate) - 1) &&
            std::memcmp(buffer, kActivate, sizeof(kActivate) - 1) == 0 && m_onActivate)
            m_onActivate();
    }
}

bool SingleInstance::ActivateFirst() const
{
    sockaddr_un addr{};
    if (m_socketPath.empty() || !FillAddress(m_socketPath, addr))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
              ::write(fd, kActivate, sizeof(kActivate) - 1) ==
                  static_cast<ssize_t>(sizeof(kActivate) - 1);
    ::close(fd);
    return ok;
}

} // namespace sys
