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

LineServer::LineServer(std::string folder, int frameTimeoutMs)
    : m_folder(std::move(folder)), m_frameTimeoutMs(frameTimeoutMs),
      m_log(m_folder.empty() ? std::string() : LogPath(m_folder))
{
}

LineServer::~LineServer()
{
    Stop();
}

LineServer::StartResult LineServer::Start()
{
    if (m_folder.empty())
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
    auto simulation = std::make_unique<LineEngine>(StatePath(m_folder));
    if (simulation->StateWasMissing())
        FirstStartDefaults(*simulation);
    m_engine = std::move(simulation);

    const std::string socketPath = SocketPath(m_folder);
    m_listen = ListenUnix(socketPath);
    if (!m_listen.Valid())
        return StartResult::Failed;
    ::chmod(socketPath.c_str(), 0600);
    m_log.Write("started, pid " + std::to_string(::getpid()));
    return StartResult::Started;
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
        {
            std::lock_guard lock(m_mutex);
            if (m_clients.size() >= static_cast<std::size_t>(kMaxClients)) {
                m_log.Write("too many clients, one refused");
                continue; // closes it
            }
            m_clients[client.Get()] = true;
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

void LineServer::ClientEnded(int fd)
{
    std::lock_guard lock(m_mutex);
    m_clients.erase(fd);
    m_clientsDone.notify_all();
}

void LineServer::Serve(sys::UniqueFd fd)
{
    const int raw = fd.Get();
    if (PeerIsThisUser(raw)) {
        bool keep = true;
        while (keep && !m_stopping) {
            std::string payload;
            const ReadStatus status = ReadFrame(raw, kMaxRequestBytes, payload, m_frameTimeoutMs);
            if (status == ReadStatus::Ok) {
                ServeOne(raw, payload, keep);
                continue;
            }
            if (status != ReadStatus::Closed && !m_stopping)
                m_log.Write(status == ReadStatus::TooBig ? "client dropped: message too big"
                                                         : "client dropped: broken message");
            keep = false;
        }
    } else {
        m_log.Write("client of another user refused");
    }
    ::shutdown(raw, SHUT_RDWR);
    fd.Reset();
    ClientEnded(raw);
}

bool LineServer::ServeOne(int fd, const std::string& payload, bool& keep)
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
        ServePush(fd, request.id);
        keep = false;
        return false;
    case Op::Notify:
        out.result = Register(request);
        break;
    case Op::Shutdown:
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

void LineServer::ServePush(int fd, std::uint32_t requestId)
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
    // going away ends it.
    char byte = 0;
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
