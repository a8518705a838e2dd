#include "services/LineServer.h"

#include "platform/ras/LineFolder.h"
#include "services/LineEngine.h"
#include "services/LineRequestHandler.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace lined {

using namespace ras;
using namespace ras::line;

namespace {

std::uint64_t RandomId()
{
    std::random_device random;
    std::uint64_t id = 0;
    while (id == 0)
        id = (std::uint64_t{random()} << 32) | random();
    return id;
}

std::string Hex(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

// A name from a client as the log shows it: control bytes could forge
// lines, so they become '?'.
std::string Printable(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

// What the log says about a request; names only, never a password.
std::string Describe(const Request& r, const Response& out)
{
    const std::string result = " -> " + std::to_string(out.result);
    switch (r.op) {
    case Op::Dial:
        return "dial entry=" + Printable(r.name) + " user=" + Printable(r.user) +
               " handle=" + Hex(out.handle) + result;
    case Op::HangUp:
        return "hang-up " + Hex(r.handle) + result;
    case Op::DropConnection:
        return "operator drop " + Hex(r.handle) + result;
    case Op::SetEntryProperties:
        return "entry written " + Printable(r.name) + result;
    case Op::AddAccount:
        return "account set " + Printable(r.name) + result;
    case Op::RemoveAccount:
        return "account removed " + Printable(r.name) + result;
    case Op::SetDevices:
        return "devices set (" + std::to_string(r.devices.size()) + ")" + result;
    case Op::SetDialDelay:
        return "dial delay " + std::to_string(r.value) + " ms" + result;
    case Op::SetHangUpDelay:
        return "hang-up delay " + std::to_string(r.value) + " ms" + result;
    case Op::SetTrafficRate:
        return "traffic rate " + std::to_string(r.value) + " B/s" + result;
    case Op::FailNextDials:
        return "fail next " + std::to_string(r.count) + " dials with " + std::to_string(r.flags) +
               (r.withHandle ? " (with handle)" : " (no handle)") + result;
    default:
        return {};
    }
}

// Makes `folder` (without its trailing '/') when missing; true when it is a
// folder of this user that only this user may change, with `mode`.
bool EnsureOwnFolder(std::string folder, mode_t mode)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
        return false;
    struct stat st
    {
    };
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 07777) == mode || ::chmod(folder.c_str(), mode) == 0;
}

} // namespace

void LineServer::Subscriber::Push(std::uint64_t token)
{
    std::lock_guard lock(writeMutex);
    if (dead)
        return;
    const std::string frame = Frame(EncodePush(token));
    // Never block the engine on a client that does not read: drop it.
    const ssize_t n = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n != static_cast<ssize_t>(frame.size())) {
        dead = true;
        ::shutdown(fd, SHUT_RDWR);
    }
}

LineServer::LineServer(std::string folder) : LineServer(std::move(folder), Limits{}) {}

LineServer::LineServer(std::string folder, Limits limits)
    : LineServer(Options{std::move(folder), {}, limits, std::nullopt, {}})
{
}

LineServer::LineServer(Options options)
    : m_options(std::move(options)), m_folder(m_options.folder),
      m_stateFolder(m_options.stateFolder.empty() ? m_folder : m_options.stateFolder),
      m_limits(m_options.limits),
      m_log(m_stateFolder.empty() ? std::string() : LogPath(m_stateFolder))
{
}

LineServer::~LineServer()
{
    Stop();
}

LineServer::StartResult LineServer::Start()
{
    if (m_folder.empty() || m_stateFolder.empty() || !PrepareFolders())
        return StartResult::Failed;
    m_lock = sys::UniqueFd(
        ::open(ServiceLockPath(m_folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!m_lock.Valid())
        return StartResult::Failed;
    if (::flock(m_lock.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? StartResult::AlreadyRunning : StartResult::Failed;
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(m_lock.Get(), 0) != 0 || ::write(m_lock.Get(), pid.data(), pid.size()) < 0)
        return StartResult::Failed;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return StartResult::Failed;
    m_wakeRead = sys::UniqueFd(pipeFds[0]);
    m_wakeWrite = sys::UniqueFd(pipeFds[1]);

    // Only the lock holder loads and writes the state.
    m_engine = m_options.engine ? m_options.engine() : MakeSimulation();
    if (!m_engine) {
        m_log.Write("the line engine could not start");
        return StartResult::Failed;
    }
    if (!OpenSocket())
        return StartResult::Failed;
    m_log.Write("started, pid " + std::to_string(::getpid()));
    return StartResult::Started;
}

bool LineServer::PrepareFolders() const
{
    // The system service makes its folders, root's alone to change; the
    // user's service folder was made private by whoever named it.
    if (!m_options.group)
        return true;
    return EnsureOwnFolder(m_folder, 0755) && EnsureOwnFolder(m_stateFolder, 0700);
}

bool LineServer::OpenSocket()
{
    const std::string socketPath = SocketPath(m_folder);
    m_listen = ListenUnix(socketPath);
    if (!m_listen.Valid())
        return false;
    if (!m_options.group)
        return ::chmod(socketPath.c_str(), 0600) == 0;
    // Group and mode are set before anyone of the group could connect: the
    // socket was made under this process's mask, which the service keeps
    // closed.
    if (::chown(socketPath.c_str(), ::geteuid(), *m_options.group) != 0 ||
        ::chmod(socketPath.c_str(), 0660) != 0) {
        m_log.Write("cannot give the socket to the service's group");
        m_listen.Reset();
        ::unlink(socketPath.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<ILineEngine> LineServer::MakeSimulation()
{
    auto simulation = std::make_unique<LineEngine>(StatePath(m_stateFolder));
    if (simulation->StateWasMissing())
        FirstStartDefaults(*simulation);
    return simulation;
}

bool LineServer::PeerMayUse(int fd) const
{
    return m_options.group ? PeerIsRootOrInGroup(fd, *m_options.group) : PeerIsThisUser(fd);
}

void LineServer::FirstStartDefaults(ILineSimulation& line)
{
    // A line as a subscriber meets it: a second to dial, a moment to hang up,
    // 2 Mbit/s of traffic; and the operator's demo account.
    line.SetDialDelay(std::chrono::milliseconds(1000));
    line.SetHangUpDelay(std::chrono::milliseconds(300));
    line.SetTrafficRate(256 * 1024);
    line.AddAccount(kDemoUser, kDemoPassword);
    m_log.Write("first start: default settings and the demo account created");
}

void LineServer::Stop()
{
    if (m_stopping.exchange(true))
        return;
    if (m_engine)
        m_engine->Stop();
    if (m_wakeWrite.Valid()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite.Get(), &byte, 1);
    }
}

void LineServer::Run()
{
    while (!m_stopping) {
        pollfd fds[2] = {{m_listen.Get(), POLLIN, 0}, {m_wakeRead.Get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            break;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        sys::UniqueFd client(::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.Valid()) {
            // Out of descriptors: the pending connection stays readable, so
            // pause instead of spinning until a client leaves.
            if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (!Admit(client.Get())) {
            m_log.Write("too many clients, one refused");
            // Told why, so that it does not take the service for gone.
            const std::string refusal = Frame(EncodeRefusal({}, kErrorRequestNotAccepted));
            [[maybe_unused]] const ssize_t n =
                ::send(client.Get(), refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            continue; // closes it
        }
        std::thread([this, fd = std::move(client)]() mutable { Serve(std::move(fd)); }).detach();
    }
    m_stopping = true;
    if (m_engine)
        m_engine->Stop();
    ::unlink(SocketPath(m_folder).c_str());
    m_listen.Reset();
    std::unique_lock lock(m_mutex);
    for (const auto& [fd, present] : m_clients)
        ::shutdown(fd, SHUT_RDWR);
    m_clientsDone.wait(lock, [this] { return m_clients.empty(); });
    m_log.Write("stopped");
}

bool LineServer::Admit(int fd)
{
    std::lock_guard lock(m_mutex);
    const auto limit = static_cast<std::size_t>(m_limits.maxClients);
    if (m_clients.size() - m_closing >= limit)
        MakeRoomLocked();
    if (m_clients.size() - m_closing >= limit)
        return false;
    m_clients[fd] = Client{};
    return true;
}

void LineServer::MakeRoomLocked()
{
    // The oldest idle connection, else the request that has been arriving
    // longest; never one being answered or a notification channel.
    auto victim = m_clients.end();
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        const Client& c = it->second;
        if (c.closing || (c.state != Client::State::Idle && c.state != Client::State::Reading))
            continue;
        if (victim == m_clients.end()) {
            victim = it;
            continue;
        }
        const Client& v = victim->second;
        if (c.state == v.state ? c.since < v.since : c.state == Client::State::Idle)
            victim = it;
    }
    if (victim == m_clients.end())
        return;
    victim->second.closing = true;
    ++m_closing;
    ::shutdown(victim->first, SHUT_RDWR);
    m_log.Write(victim->second.state == Client::State::Idle
                    ? "service full: the longest idle client closed"
                    : "service full: the slowest client closed");
}

bool LineServer::SetState(int fd, Client::State state)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_clients.find(fd);
    if (it == m_clients.end() || it->second.closing)
        return false;
    it->second.state = state;
    it->second.since = Clock::now();
    return true;
}

void LineServer::ClientEnded(int fd)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_clients.find(fd);
    if (it != m_clients.end()) {
        if (it->second.closing)
            --m_closing;
        m_clients.erase(it);
    }
    m_clientsDone.notify_all();
}

// The wait for a next request ends after the idle time: a blocking read
// of the connection times out (no poll before each request). A time of 0 or
// less: no limit.
bool LineServer::LimitIdleWait(int fd, int idleMs)
{
    timeval limit{};
    if (idleMs > 0) {
        limit.tv_sec = idleMs / 1000;
        limit.tv_usec = static_cast<suseconds_t>(idleMs % 1000) * 1000;
    }
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
}

void LineServer::Serve(sys::UniqueFd fd)
{
    const int raw = fd.Get();
    if (PeerMayUse(raw)) {
        bool keep = LimitIdleWait(raw, m_limits.idleTimeoutMs);
        std::string listing;
        std::string payload;
        FrameReader requests;
        while (keep && !m_stopping && SetState(raw, Client::State::Idle)) {
            const ReadStatus status =
                requests.Next(raw, kMaxRequestBytes, payload, m_limits.frameTimeoutMs,
                              [&] { return SetState(raw, Client::State::Reading); });
            if (status == ReadStatus::Ok) {
                if (SetState(raw, Client::State::Serving))
                    ServeOne(raw, payload, listing, keep, requests.Holds());
                continue;
            }
            if (status != ReadStatus::Closed && !m_stopping)
                m_log.Write(status == ReadStatus::TooBig     ? "client dropped: message too big"
                            : status == ReadStatus::TimedOut ? "client dropped: message too slow"
                                                             : "client dropped: broken message");
            keep = false;
        }
    } else {
        m_log.Write(m_options.group ? "client outside the service's group refused"
                                    : "client of another user refused");
    }
    ::shutdown(raw, SHUT_RDWR);
    // Forgotten before the descriptor is closed: a newcomer may get its number.
    ClientEnded(raw);
    fd.Reset();
}

bool LineServer::ServeOne(int fd, const std::string& payload, std::string& listing, bool& keep,
                          bool sentMore)
{
    Request request;
    const DecodeResult decoded = DecodeRequest(payload, request);
    if (decoded != DecodeResult::Ok) {
        m_log.Write(decoded == DecodeResult::UnknownOp ? "unknown request refused"
                                                       : "malformed request refused");
        keep = SendFrame(fd, Refusal(payload, decoded));
        return keep;
    }
    Response out;
    out.op = request.op;
    out.id = request.id;
    switch (request.op) {
    case Op::Subscribe:
        SetState(fd, Client::State::Push);
        ServePush(fd, request.id, sentMore);
        keep = false;
        return false;
    case Op::Notify:
        out.result = Register(request);
        break;
    case Op::EnumConnections:
        AnswerListing(*m_engine, request, listing);
        keep = WriteAll(fd, listing);
        return keep;
    case Op::Shutdown:
        // The system service is everyone's: the group may use it, only its
        // own user (root) may end it.
        if (m_options.group && !PeerIsThisUser(fd)) {
            m_log.Write("shutdown refused: the group may not end the system service");
            out.result = kErrorNotSupported;
            break;
        }
        m_log.Write("shutdown requested");
        out.result = kSuccess;
        keep = SendFrame(fd, EncodeResponse(out));
        Stop();
        return keep;
    default:
        out = HandleRequest(*m_engine, request);
        if (const std::string what = Describe(request, out); !what.empty())
            m_log.Write(what);
        break;
    }
    keep = SendFrame(fd, EncodeResponse(out));
    return keep;
}

std::uint32_t LineServer::Register(const Request& request)
{
    std::shared_ptr<Subscriber> subscriber;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_subscribers.find(request.value);
        if (it == m_subscribers.end())
            return kErrorInvalidParameter;
        subscriber = it->second;
    }
    std::weak_ptr<Subscriber> weak = subscriber;
    const std::uint64_t token = request.token;
    return m_engine->AddNotification(subscriber->id, token, request.handle, request.flags,
                                     [weak, token] {
                                         if (auto s = weak.lock())
                                             s->Push(token);
                                     });
}

void LineServer::ServePush(int fd, std::uint32_t requestId, bool sentMore)
{
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->id = RandomId();
    subscriber->fd = fd;
    Response out;
    out.op = Op::Subscribe;
    out.id = requestId;
    out.subscriber = subscriber->id;
    {
        std::lock_guard lock(m_mutex);
        m_subscribers[subscriber->id] = subscriber;
    }
    {
        std::lock_guard lock(subscriber->writeMutex);
        if (!SendFrame(fd, EncodeResponse(out)))
            subscriber->dead = true;
    }
    // The channel only carries pushes; anything the client sends or its
    // going away ends it. It is never idle for too long.
    char byte = 0;
    if (sentMore || !LimitIdleWait(fd, 0))
        subscriber->dead = true;
    while (!subscriber->dead && !m_stopping) {
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    m_engine->RemoveNotifications(subscriber->id);
    {
        std::lock_guard lock(m_mutex);
        m_subscribers.erase(subscriber->id);
    }
    std::lock_guard lock(subscriber->writeMutex);
    subscriber->dead = true;
}

} // namespace lined
