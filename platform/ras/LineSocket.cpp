#include "platform/ras/LineSocket.h"

#include "platform/ras/LineProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace ras::line {
namespace {

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

using Deadline = std::chrono::steady_clock::time_point;

// Milliseconds left until `deadline`, rounded up; -1 for no deadline.
int RemainingMs(const Deadline* deadline)
{
    if (deadline == nullptr)
        return -1;
    const auto left = *deadline - std::chrono::steady_clock::now();
    if (left <= left.zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// One recv, again after a signal.
ssize_t Receive(int fd, char* out, std::size_t size, int flags)
{
    ssize_t n = 0;
    do {
        n = ::recv(fd, out, size, flags);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Reads what is there, at least one byte, into `out` (`room` bytes) by
// `deadline` (null: without limit), adding the count to `got`.
ReadStatus ReadSome(int fd, char* out, std::size_t room, const Deadline* deadline, std::size_t& got)
{
    for (;;) {
        const ssize_t n = Receive(fd, out, room, deadline != nullptr ? MSG_DONTWAIT : 0);
        if (n == 0)
            return ReadStatus::Closed;
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            return ReadStatus::Ok;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return ReadStatus::Failed;
        if (deadline == nullptr)
            return ReadStatus::TimedOut; // the socket's own receive time-out
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        if (ready == 0)
            return ReadStatus::TimedOut;
        if (ready < 0 && errno != EINTR)
            return ReadStatus::Failed;
    }
}

constexpr std::size_t kFirstAnswerRead = 4096;
constexpr std::size_t kFirstRequestRead = 4096;

// Reads exactly `size` bytes by `deadline` (null: without limit). With a
// deadline it waits only when nothing is there yet: most bytes already are.
ReadStatus ReadExactly(int fd, char* out, std::size_t size, const Deadline* deadline)
{
    std::size_t got = 0;
    while (got < size) {
        const ReadStatus status = ReadSome(fd, out + got, size - got, deadline, got);
        if (status == ReadStatus::Closed)
            return got == 0 ? ReadStatus::Closed : ReadStatus::Failed;
        if (status != ReadStatus::Ok)
            return status;
    }
    return ReadStatus::Ok;
}

std::uint32_t FrameSize(const char* header)
{
    const auto* h = reinterpret_cast<const unsigned char*>(header);
    return std::uint32_t{h[0]} | std::uint32_t{h[1]} << 8 | std::uint32_t{h[2]} << 16 |
           std::uint32_t{h[3]} << 24;
}

// The supplementary groups the peer had when it connected; empty when the
// kernel cannot say.
std::vector<gid_t> PeerGroups(int fd)
{
    std::vector<gid_t> groups(32);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto len = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &len) == 0) {
            groups.resize(len / sizeof(gid_t));
            return groups;
        }
        if (errno != ERANGE)
            break;
        groups.resize(len / sizeof(gid_t) + 1); // the size the kernel asked for
    }
    return {};
}

// The group database's answer for the account of `uid`.
bool AccountIsInGroup(uid_t uid, gid_t group)
{
    std::vector<char> buffer(16384);
    passwd account{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &account, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    if (found->pw_gid == group)
        return true;
    const gid_t primary = found->pw_gid;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(found->pw_name, primary, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, primary, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

} // namespace

sys::UniqueFd ConnectUnix(const std::string& path)
{
    sockaddr_un addr{};
    if (!FillAddress(path, addr))
        return {};
    sys::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return {};
    int rc = 0;
    do {
        rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return {};
    return fd;
}

sys::UniqueFd ListenUnix(const std::string& path)
{
    sockaddr_un addr{};
    if (!FillAddress(path, addr))
        return {};
    sys::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return {};
    ::unlink(path.c_str());
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return {};
    if (::listen(fd.Get(), 64) != 0)
        return {};
    return fd;
}

ReadStatus ReadFrame(int fd, std::size_t maxBytes, std::string& payload, int restTimeoutMs)
{
    payload.clear();
    char header[4];
    // Waits for the frame to begin, taking as much of its header as is there.
    const ssize_t first = Receive(fd, header, sizeof header, 0);
    if (first == 0)
        return ReadStatus::Closed;
    if (first < 0)
        return ReadStatus::Failed;
    // One deadline for the whole frame, however slowly its bytes trickle in.
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(restTimeoutMs, 0));
    const Deadline* rest = restTimeoutMs >= 0 ? &deadline : nullptr;
    const auto have = static_cast<std::size_t>(first);
    ReadStatus status = ReadExactly(fd, header + have, sizeof header - have, rest);
    if (status == ReadStatus::Closed)
        return ReadStatus::Failed;
    if (status != ReadStatus::Ok)
        return status;
    const std::uint32_t size = FrameSize(header);
    if (size == 0)
        return ReadStatus::Failed;
    if (size > maxBytes)
        return ReadStatus::TooBig;
    payload.resize(size);
    status = ReadExactly(fd, payload.data(), size, rest);
    if (status == ReadStatus::Closed)
        return ReadStatus::Failed;
    return status;
}

ReadStatus FrameReader::WaitForFrame(int fd)
{
    m_at = m_end = 0;
    if (m_buffer.size() < kFirstRequestRead)
        m_buffer.resize(kFirstRequestRead);
    const ssize_t n = Receive(fd, m_buffer.data(), m_buffer.size(), 0);
    if (n == 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
        return ReadStatus::Closed;
    if (n < 0)
        return ReadStatus::Failed;
    m_end = static_cast<std::size_t>(n);
    return ReadStatus::Ok;
}

ReadStatus FrameReader::Rest(int fd, std::size_t maxBytes, std::string& payload, int restTimeoutMs)
{
    // One deadline for the whole frame, however slowly its bytes trickle in.
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(restTimeoutMs, 0));
    const Deadline* rest = restTimeoutMs >= 0 ? &deadline : nullptr;
    // Reads until `want` bytes from the frame's start are held, taking
    // whatever more is there.
    const auto fill = [&](std::size_t want) {
        if (m_buffer.size() - m_at < want) {
            m_buffer.erase(0, m_at);
            m_end -= m_at;
            m_at = 0;
            if (m_buffer.size() < want)
                m_buffer.resize(want);
        }
        while (m_end - m_at < want) {
            const ReadStatus status =
                ReadSome(fd, m_buffer.data() + m_end, m_buffer.size() - m_end, rest, m_end);
            if (status != ReadStatus::Ok)
                return status == ReadStatus::Closed ? ReadStatus::Failed : status;
        }
        return ReadStatus::Ok;
    };
    ReadStatus status = fill(4);
    if (status != ReadStatus::Ok)
        return status;
    const std::uint32_t size = FrameSize(m_buffer.data() + m_at);
    if (size == 0)
        return ReadStatus::Failed;
    if (size > maxBytes)
        return ReadStatus::TooBig;
    status = fill(std::size_t{4} + size);
    if (status != ReadStatus::Ok)
        return status;
    payload.assign(m_buffer, m_at + 4, size);
    m_at += std::size_t{4} + size;
    return ReadStatus::Ok;
}

ReadStatus ReadAnswer(int fd, std::size_t maxBytes, std::string& room, std::string_view& payload)
{
    payload = {};
    // A small answer comes whole in the first read.
    if (room.size() < kFirstAnswerRead)
        room.resize(kFirstAnswerRead);
    std::size_t got = 0;
    while (got < 4) {
        const ssize_t n = Receive(fd, room.data() + got, room.size() - got, 0);
        if (n == 0)
            return got == 0 ? ReadStatus::Closed : ReadStatus::Failed;
        if (n < 0)
            return ReadStatus::Failed;
        got += static_cast<std::size_t>(n);
    }
    const std::uint32_t size = FrameSize(room.data());
    if (size == 0 || got - 4 > size) // nothing may follow the answer
        return ReadStatus::Failed;
    if (size > maxBytes)
        return ReadStatus::TooBig;
    const std::size_t whole = std::size_t{4} + size;
    if (room.size() < whole)
        room.resize(whole);
    const ReadStatus status = ReadExactly(fd, room.data() + got, whole - got, nullptr);
    if (status != ReadStatus::Ok)
        return status == ReadStatus::Closed ? ReadStatus::Failed : status;
    payload = std::string_view(room.data() + 4, size);
    return ReadStatus::Ok;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool SendFrame(int fd, std::string_view payload)
{
    return WriteAll(fd, Frame(payload));
}

bool PeerIsThisUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

bool PeerIsRootOrInGroup(int fd, gid_t group)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    if (cred.uid == 0 || cred.gid == group)
        return true;
    const std::vector<gid_t> groups = PeerGroups(fd);
    if (std::find(groups.begin(), groups.end(), group) != groups.end())
        return true;
    return AccountIsInGroup(cred.uid, group);
}

} // namespace ras::line
