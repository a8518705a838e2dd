#include "services/pppd/HookReport.h"

#include "platform/system/UniqueFd.h"
#include "services/pppd/PppdCommandLine.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace pppd {

namespace {

constexpr std::string_view kVersionMark = "korvanel-hook-1";
constexpr std::string_view kEndMark = "end";
constexpr std::size_t kMaxNumberDigits = 20; // UINT64_MAX has 20

using Clock = std::chrono::steady_clock;

enum class Key
{
    Event,
    Ifname,
    Local,
    Remote,
    Ipparam,
    Linkname,
    Dns1,
    Dns2,
    Pid,
    Connect,
    Sent,
    Received,
    Count
};

constexpr std::array<std::string_view, static_cast<std::size_t>(Key::Count)> kKeyNames = {
    "event", "ifname", "local", "remote",  "ipparam", "linkname",
    "dns1",  "dns2",   "pid",   "connect", "sent",    "received"};

std::optional<Key> KeyNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
        if (kKeyNames[i] == name)
            return static_cast<Key>(i);
    }
    return std::nullopt;
}

void AppendItem(std::string& out, Key key, std::string_view value)
{
    out += kKeyNames[static_cast<std::size_t>(key)];
    out += '=';
    out += value;
    out += '\0';
}

bool ParseNumber(std::string_view text, std::uint64_t& value)
{
    if (text.empty() || text.size() > kMaxNumberDigits)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseEvent(std::string_view text, HookReport::Event& event)
{
    if (text == "up")
        event = HookReport::Event::Up;
    else if (text == "down")
        event = HookReport::Event::Down;
    else
        return false;
    return true;
}

std::string* TextField(HookReport& report, Key key)
{
    switch (key) {
    case Key::Ifname:
        return &report.ifname;
    case Key::Local:
        return &report.local;
    case Key::Remote:
        return &report.remote;
    case Key::Ipparam:
        return &report.ipparam;
    case Key::Linkname:
        return &report.linkname;
    case Key::Dns1:
        return &report.dns1;
    case Key::Dns2:
        return &report.dns2;
    default:
        return nullptr;
    }
}

std::uint64_t* CounterField(HookReport& report, Key key)
{
    switch (key) {
    case Key::Connect:
        return &report.connectSeconds;
    case Key::Sent:
        return &report.bytesSent;
    case Key::Received:
        return &report.bytesReceived;
    default:
        return nullptr;
    }
}

bool ApplyItem(HookReport& report, Key key, std::string_view value)
{
    if (value.size() > kMaxHookFieldBytes)
        return false;
    if (key == Key::Event)
        return ParseEvent(value, report.event);
    if (std::string* text = TextField(report, key)) {
        text->assign(value);
        return true;
    }
    std::uint64_t number = 0;
    if (!ParseNumber(value, number))
        return false;
    if (std::uint64_t* counter = CounterField(report, key)) {
        *counter = number;
        return true;
    }
    if (number > static_cast<std::uint64_t>(INT_MAX))
        return false;
    report.pppdPid = static_cast<int>(number);
    return true;
}

// Cuts the next NUL-terminated item off `bytes`; false when no NUL ends it.
bool NextItem(std::string_view& bytes, std::string_view& item)
{
    const std::size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos)
        return false;
    item = bytes.substr(0, nul);
    bytes.remove_prefix(nul + 1);
    return true;
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= left.zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Waits for `events` on `fd` until `deadline`; false on time-out or error.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

enum class ConnectResult
{
    Connected,
    NoService,
    TimedOut,
};

ConnectResult ConnectBefore(int fd, const sockaddr_un& addr, Clock::time_point deadline)
{
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            return ConnectResult::Connected;
        if (errno == EINTR)
            continue;
        // A full backlog: the service is there but busy; try again shortly.
        if (errno != EAGAIN)
            return ConnectResult::NoService;
        if (Clock::now() >= deadline)
            return ConnectResult::TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

HookSendStatus WriteBefore(int fd, std::string_view bytes, Clock::time_point deadline)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return HookSendStatus::Failed;
        if (!WaitFor(fd, POLLOUT, deadline))
            return HookSendStatus::TimedOut;
    }
    return HookSendStatus::Heard;
}

HookSendStatus AwaitClose(int fd, Clock::time_point deadline)
{
    std::array<char, 256> discard{};
    for (;;) {
        const ssize_t n = ::recv(fd, discard.data(), discard.size(), 0);
        if (n == 0)
            return HookSendStatus::Heard;
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        if (errno != EAGAIN)
            return HookSendStatus::Failed;
        if (!WaitFor(fd, POLLIN, deadline))
            return HookSendStatus::TimedOut;
    }
}

} // namespace

bool IsOurIpparam(std::string_view ipparam)
{
    return ipparam.starts_with(kOurIpparamPrefix);
}

std::string EncodeHookReport(const HookReport& report)
{
    // Every key is always written, so a NUL smuggled into a text shows up
    // as a repeated key or a broken item and the whole report is refused.
    std::string out;
    out += kVersionMark;
    out += '\0';
    AppendItem(out, Key::Event, report.event == HookReport::Event::Up ? "up" : "down");
    AppendItem(out, Key::Ifname, report.ifname);
    AppendItem(out, Key::Local, report.local);
    AppendItem(out, Key::Remote, report.remote);
    AppendItem(out, Key::Ipparam, report.ipparam);
    AppendItem(out, Key::Linkname, report.linkname);
    AppendItem(out, Key::Dns1, report.dns1);
    AppendItem(out, Key::Dns2, report.dns2);
    AppendItem(out, Key::Pid, std::to_string(report.pppdPid));
    AppendItem(out, Key::Connect, std::to_string(report.connectSeconds));
    AppendItem(out, Key::Sent, std::to_string(report.bytesSent));
    AppendItem(out, Key::Received, std::to_string(report.bytesReceived));
    out += kEndMark;
    out += '\0';
    return out;
}

bool DecodeHookReport(std::string_view bytes, HookReport& report)
{
    if (bytes.size() > kMaxHookReportBytes)
        return false;
    std::string_view item;
    if (!NextItem(bytes, item) || item != kVersionMark)
        return false;
    HookReport decoded;
    std::array<bool, static_cast<std::size_t>(Key::Count)> seen{};
    for (;;) {
        if (!NextItem(bytes, item))
            return false; // cut short before the end mark
        if (item == kEndMark)
            break;
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            return false;
        const std::optional<Key> key = KeyNamed(item.substr(0, equals));
        if (!key || seen[static_cast<std::size_t>(*key)])
            return false;
        seen[static_cast<std::size_t>(*key)] = true;
        if (!ApplyItem(decoded, *key, item.substr(equals + 1)))
            return false;
    }
    if (!bytes.empty())
        return false;
    if (!seen[static_cast<std::size_t>(Key::Event)] || decoded.ipparam.empty() ||
        !IsPlainInterfaceName(decoded.ifname))
        return false;
    report = std::move(decoded);
    return true;
}

bool ReadHookReport(int connectedFd, HookReport& report, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    std::string bytes;
    std::array<char, 1024> buffer{};
    for (;;) {
        if (!WaitFor(connectedFd, POLLIN, deadline))
            return false;
        const ssize_t n = ::recv(connectedFd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
        if (bytes.size() > kMaxHookReportBytes)
            return false;
    }
    return DecodeHookReport(bytes, report);
}

bool PeerIsRoot(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == 0;
}

HookSendStatus SendHookReport(const std::string& socketPath, const HookReport& report,
                              std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path)
        return HookSendStatus::NoService;
    std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
    sys::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.Valid())
        return HookSendStatus::Failed;
    switch (ConnectBefore(fd.Get(), addr, deadline)) {
    case ConnectResult::NoService:
        return HookSendStatus::NoService;
    case ConnectResult::TimedOut:
        return HookSendStatus::TimedOut;
    case ConnectResult::Connected:
        break;
    }
    const HookSendStatus written = WriteBefore(fd.Get(), EncodeHookReport(report), deadline);
    if (written != HookSendStatus::Heard)
        return written;
    if (::shutdown(fd.Get(), SHUT_WR) != 0)
        return HookSendStatus::Failed;
    return AwaitClose(fd.Get(), deadline);
}

} // namespace pppd
