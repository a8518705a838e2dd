#include "platform/ras/LineServiceClient.h"

#include "platform/ras/LineFolder.h"
#include "platform/system/ProgramFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ras {

using namespace line;

namespace {

constexpr std::size_t kPoolSize = 8;
// A pooled connection keeps the room of answers up to this size (a listing
// of 10,000 connections takes about 600 KB); a larger room goes.
constexpr std::size_t kPooledRoom = 1024 * 1024;
constexpr auto kReconnectPause = std::chrono::milliseconds(200);

// Requests that may be carried out twice without harm.
bool ChangesNothing(Op op)
{
    switch (op) {
    case Op::EnumConnections:
    case Op::GetProjectionInfo:
    case Op::GetConnectStatus:
    case Op::EnumDevices:
    case Op::ValidateEntryName:
    case Op::GetEntryProperties:
    case Op::GetConnectionStatistics:
    case Op::Snapshot:
        return true;
    default:
        return false;
    }
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The environment of the service: ours, with the folder we talk to.
std::vector<std::string> ServiceEnvironment(const std::string& folder)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "KORVANEL_LINE_DIR=", 18) != 0)
            env.emplace_back(*e);
    env.push_back("KORVANEL_LINE_DIR=" + folder);
    return env;
}

// Holds the starters' lock of the service folder for one start.
class StartLock
{
public:
    StartLock(const std::string& path, std::chrono::milliseconds timeout)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_fd.Valid() && !m_held) {
            m_held = ::flock(m_fd.Get(), LOCK_EX | LOCK_NB) == 0;
            if (m_held || std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~StartLock()
    {
        if (m_held)
            ::flock(m_fd.Get(), LOCK_UN);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;
    bool Held() const { return m_held; }

private:
    sys::UniqueFd m_fd;
    bool m_held = false;
};

} // namespace

LineServiceClient::LineServiceClient() : LineServiceClient(Options{}) {}

LineServiceClient::LineServiceClient(Options options)
    : m_options(std::move(options)),
      m_folder(m_options.folder.empty() ? ServiceFolder() : WithSlash(m_options.folder)),
      m_program(m_options.program.empty() ? sys::ProgramFolder() + kServiceProgram
                                          : m_options.program)
{
}

LineServiceClient::~LineServiceClient()
{
    {
        std::lock_guard lock(m_pushMutex);
        m_stopping = true;
        if (m_push.Valid())
            ::shutdown(m_push.Get(), SHUT_RDWR);
    }
    m_pushChanged.notify_all();
    if (m_pushThread.joinable())
        m_pushThread.join();
}

// ---- calls ---------------------------------------------------------------

LineServiceClient::Line LineServiceClient::Acquire(bool autoStart, bool& pooled)
{
    pooled = false;
    {
        std::lock_guard lock(m_poolMutex);
        if (!m_pool.empty()) {
            Line line = std::move(m_pool.back());
            m_pool.pop_back();
            pooled = true;
            return line;
        }
    }
    return {Connect(autoStart), {}};
}

void LineServiceClient::Release(Line line)
{
    if (line.room.size() > kPooledRoom)
        std::string().swap(line.room);
    std::lock_guard lock(m_poolMutex);
    if (m_pool.size() < kPoolSize)
        m_pool.push_back(std::move(line));
}

sys::UniqueFd LineServiceClient::Connect(bool autoStart)
{
    if (m_folder.empty())
        return {};
    sys::UniqueFd fd = ConnectUnix(SocketPath(m_folder));
    if (fd.Valid() || !autoStart)
        return fd;
    if (!StartService())
        return {};
    return ConnectUnix(SocketPath(m_folder));
}

std::uint32_t LineServiceClient::Call(Request& request, Response& response, bool autoStart)
{
    // A listing's elements are decoded into again (see DecodeResponse).
    std::vector<RasConn> room = std::move(response.conns);
    response = Response{};
    request.id = m_nextId.fetch_add(1);
    const std::string frame = Frame(EncodeRequest(request));
    bool pooled = false;
    Line line;
    // A pooled connection that the service has closed meanwhile (idle too
    // long, room made for a newcomer, the service gone) refuses the request
    // at once, its end being shut: the next one is taken, then a fresh one.
    bool sent = false;
    while (!sent) {
        line = Acquire(autoStart, pooled);
        if (!line.fd.Valid())
            return kErrorRasmanCannotInitialize;
        sent = WriteAll(line.fd.Get(), frame);
        if (!pooled)
            break;
    }
    std::string_view payload;
    bool exchanged = Answer(line, payload);
    if (!exchanged && pooled && ChangesNothing(request.op)) {
        // The service closes connections idle for long, and one may end just
        // as it is used again. Whether it read the request first cannot be
        // told, so only a request that changes nothing goes once more, on a
        // fresh connection (never starting a service that has gone).
        line.fd = Connect(false);
        exchanged = line.fd.Valid() && Exchange(line, frame, payload);
    }
    if (!exchanged)
        return LostCall();
    response.conns = std::move(room);
    if (!DecodeResponse(payload, response))
        return kErrorRasmanCannotInitialize;
    if (response.id != request.id) {
        // A service that turns a newcomer away says why, before any request.
        const std::uint32_t refused = response.id == 0 ? response.result : kSuccess;
        response = Response{};
        return refused != kSuccess ? refused : kErrorRasmanCannotInitialize;
    }
    const std::uint32_t result = response.result;
    const bool answered = response.op == request.op;
    Release(std::move(line));
    if (!answered) {
        response = Response{};
        return result != kSuccess ? result : kErrorInvalidFunction;
    }
    return result;
}

bool LineServiceClient::Exchange(Line& line, const std::string& frame, std::string_view& payload)
{
    // Read even when the request could not be written: a service that turns
    // a newcomer away answers before reading anything and closes. No time
    // limit: a dial takes as long as the line takes, and a service that dies
    // closes the socket, which ends the wait.
    [[maybe_unused]] const bool sent = WriteAll(line.fd.Get(), frame);
    return Answer(line, payload);
}

bool LineServiceClient::Answer(Line& line, std::string_view& payload)
{
    return ReadAnswer(line.fd.Get(), kMaxResponseBytes, line.room, payload) == ReadStatus::Ok;
}

std::uint32_t LineServiceClient::LostCall()
{
    // A running service dropped this call (too slow, too big, full); one
    // that has gone, or is going, answers nothing. A service being killed
    // may still take connections, so the check needs an answer.
    Request ask;
    ask.op = Op::EnumDevices;
    ask.id = m_nextId.fetch_add(1);
    Line probe{ConnectUnix(SocketPath(m_folder)), {}};
    std::string_view payload;
    return probe.fd.Valid() && Exchange(probe, Frame(EncodeRequest(ask)), payload)
               ? kErrorConnectionAborted
               : kErrorRasmanCannotInitialize;
}

// ---- starting the service ----------------------------------------------

bool LineServiceClient::StartService()
{
    const auto deadline = std::chrono::steady_clock::now() + m_options.startTimeout;
    StartLock lock(StartLockPath(m_folder), m_options.startTimeout);
    if (!lock.Held())
        return false;
    // Another starter may have won the race while we waited for the lock.
    if (ConnectUnix(SocketPath(m_folder)).Valid())
        return true;
    if (!SpawnService())
        return false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ConnectUnix(SocketPath(m_folder)).Valid())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool LineServiceClient::SpawnService()
{
    // Everything the children need is prepared here: between fork and exec
    // only async-signal-safe calls are allowed.
    const std::vector<std::string> env = ServiceEnvironment(m_folder);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::string program = m_program;
    char* argv[] = {program.data(), nullptr};

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    sys::UniqueFd readEnd(report[0]);
    sys::UniqueFd writeEnd(report[1]);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Detach twice so that the service is nobody's child and never a
        // zombie of the program that started it.
        ::setsid();
        if (::fork() != 0)
            ::_exit(0);
        // The service must hold nothing of the program that started it (a
        // lock or socket of ours without close-on-exec would outlive us).
        ::dup2(report[1], 3);
        ::fcntl(3, F_SETFD, FD_CLOEXEC);
        ::close_range(4, ~0U, 0);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            if (devNull > 2)
                ::close(devNull);
        }
        ::execve(argv[0], argv, envp.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t n = ::write(3, &error, sizeof error);
        ::_exit(127);
    }
    writeEnd.Reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes at a successful exec; an errno arrives when it failed.
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(readEnd.Get(), &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

std::uint32_t LineServiceClient::EnsureRunning()
{
    bool pooled = false;
    Line line = Acquire(true, pooled);
    if (!line.fd.Valid())
        return kErrorRasmanCannotInitialize;
    Release(std::move(line));
    return kSuccess;
}

// ---- the remote-access operations --------------------------------------

std::uint32_t LineServiceClient::EnumConnections(std::size_t capacity, std::vector<RasConn>& out,
                                                 std::size_t& count)
{
    count = 0;
    Request r;
    r.op = Op::EnumConnections;
    r.value = capacity;
    Response a;
    a.conns.swap(out); // the caller's vector of an earlier listing is filled again
    const std::uint32_t result = Call(r, a);
    count = static_cast<std::size_t>(a.count);
    out.clear();
    if (result == kSuccess && a.conns.size() <= capacity)
        out.swap(a.conns);
    return result;
}

std::uint32_t LineServiceClient::GetProjectionInfo(HRASCONN conn, RasPppIp& out)
{
    Request r;
    r.op = Op::GetProjectionInfo;
    r.handle = conn;
    Response a;
    const std::uint32_t result = Call(r, a);
    out = a.ip;
    return result;
}

std::uint32_t LineServiceClient::Dial(const RasDialParams& params, HRASCONN& handle)
{
    Request r;
    r.op = Op::Dial;
    r.name = params.entryName;
    r.user = params.userName;
    r.password = params.password;
    Response a;
    const std::uint32_t result = Call(r, a);
    handle = a.handle;
    return result;
}

std::uint32_t LineServiceClient::HangUp(HRASCONN conn)
{
    Request r;
    r.op = Op::HangUp;
    r.handle = conn;
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::GetConnectStatus(HRASCONN conn, RasConnStatus& out)
{
    Request r;
    r.op = Op::GetConnectStatus;
    r.handle = conn;
    Response a;
    const std::uint32_t result = Call(r, a);
    out = a.status;
    return result;
}

std::uint32_t LineServiceClient::EnumDevices(std::vector<RasDevInfo>& out)
{
    Request r;
    r.op = Op::EnumDevices;
    Response a;
    const std::uint32_t result = Call(r, a);
    out = std::move(a.devices);
    return result;
}

std::uint32_t LineServiceClient::ValidateEntryName(const std::string& entry)
{
    Request r;
    r.op = Op::ValidateEntryName;
    r.name = entry;
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::SetEntryProperties(const std::string& entry, const RasEntry& props)
{
    Request r;
    r.op = Op::SetEntryProperties;
    r.name = entry;
    r.entry = props;
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::GetEntryProperties(const std::string& entry, RasEntry& props)
{
    Request r;
    r.op = Op::GetEntryProperties;
    r.name = entry;
    Response a;
    const std::uint32_t result = Call(r, a);
    props = a.entry;
    return result;
}

std::uint32_t LineServiceClient::GetConnectionStatistics(HRASCONN conn, RasStats& out)
{
    Request r;
    r.op = Op::GetConnectionStatistics;
    r.handle = conn;
    Response a;
    const std::uint32_t result = Call(r, a);
    out = a.stats;
    return result;
}

// ---- the operator's side -------------------------------------------------

std::uint32_t LineServiceClient::AddAccount(const std::string& user, const std::string& password)
{
    Request r;
    r.op = Op::AddAccount;
    r.name = user;
    r.password = password;
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::RemoveAccount(const std::string& user)
{
    Request r;
    r.op = Op::RemoveAccount;
    r.name = user;
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::SetDevices(const std::vector<RasDevInfo>& devices)
{
    Request r;
    r.op = Op::SetDevices;
    r.devices = devices;
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::SetDialDelay(std::chrono::milliseconds delay)
{
    if (delay.count() < 0)
        return kErrorInvalidParameter;
    Request r;
    r.op = Op::SetDialDelay;
    r.value = static_cast<std::uint64_t>(delay.count());
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::SetHangUpDelay(std::chrono::milliseconds delay)
{
    if (delay.count() < 0)
        return kErrorInvalidParameter;
    Request r;
    r.op = Op::SetHangUpDelay;
    r.value = static_cast<std::uint64_t>(delay.count());
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::SetTrafficRate(std::uint64_t bytesPerSecond)
{
    Request r;
    r.op = Op::SetTrafficRate;
    r.value = bytesPerSecond;
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::FailNextDials(int count, std::uint32_t error, bool withHandle)
{
    Request r;
    r.op = Op::FailNextDials;
    r.count = count;
    r.flags = error;
    r.withHandle = withHandle;
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::DropConnection(HRASCONN conn)
{
    Request r;
    r.op = Op::DropConnection;
    r.handle = conn;
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::SetEcho(std::chrono::milliseconds interval, int failures)
{
    if (interval.count() < 0)
        return kErrorInvalidParameter;
    Request r;
    r.op = Op::SetEcho;
    r.value = static_cast<std::uint64_t>(interval.count());
    r.count = failures;
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::StallLine(const std::string& entry)
{
    Request r;
    r.op = Op::StallLine;
    r.name = entry;
    Response a;
    return Call(r, a);
}

std::uint32_t LineServiceClient::Snapshot(LineSnapshot& out)
{
    Request r;
    r.op = Op::Snapshot;
    Response a;
    const std::uint32_t result = Call(r, a);
    out = std::move(a.snapshot);
    return result;
}

std::uint32_t LineServiceClient::Shutdown()
{
    Request r;
    r.op = Op::Shutdown;
    Response a;
    return Call(r, a, false);
}

// ---- notifications ---------------------------------------------------------

bool LineServiceClient::OpenPushLocked(bool autoStart)
{
    if (m_subscriber != 0)
        return true;
    sys::UniqueFd fd = Connect(autoStart);
    if (!fd.Valid())
        return false;
    Request r;
    r.op = Op::Subscribe;
    r.id = m_nextId.fetch_add(1);
    if (!SendFrame(fd.Get(), EncodeRequest(r)))
        return false;
    std::string payload;
    Response a;
    if (ReadFrame(fd.Get(), kMaxRequestBytes, payload) != ReadStatus::Ok ||
        !DecodeResponse(payload, a) || a.op != Op::Subscribe || a.id != r.id || a.subscriber == 0)
        return false;
    m_push = std::move(fd);
    m_subscriber = a.subscriber;
    if (!m_pushThread.joinable())
        m_pushThread = std::thread([this] { PushLoop(); });
    m_pushChanged.notify_all();
    return true;
}

std::uint32_t LineServiceClient::SendRegistration(std::uint64_t subscriber, std::uint64_t token,
                                                  const Registration& reg, bool autoStart)
{
    Request r;
    r.op = Op::Notify;
    r.value = subscriber;
    r.token = token;
    r.handle = reg.conn;
    r.flags = reg.flags;
    Response a;
    return Call(r, a, autoStart);
}

std::uint32_t LineServiceClient::ConnectionNotification(HRASCONN conn, std::uint32_t flags,
                                                        std::shared_ptr<sys::AutoResetEvent> event)
{
    if (!event)
        return kErrorInvalidParameter;
    std::uint64_t token = 0;
    std::uint64_t subscriber = 0;
    {
        std::lock_guard lock(m_pushMutex);
        if (!OpenPushLocked(m_options.autoStart))
            return kErrorRasmanCannotInitialize;
        // Stored before the service hears of it: the push may come at once.
        token = m_nextToken++;
        m_registrations[token] = {event, conn, flags};
        subscriber = m_subscriber;
    }
    const std::uint32_t result =
        SendRegistration(subscriber, token, {event, conn, flags}, m_options.autoStart);
    if (result != kSuccess) {
        std::lock_guard lock(m_pushMutex);
        m_registrations.erase(token);
    }
    return result;
}

void LineServiceClient::PushLoop()
{
    std::unique_lock lock(m_pushMutex);
    while (!m_stopping) {
        if (m_subscriber == 0) {
            // The service went away: come back when it does, for the
            // registrations that still wait for a connection.
            m_pushChanged.wait_for(lock, kReconnectPause);
            if (m_stopping || m_registrations.empty() || !OpenPushLocked(false))
                continue;
            lock.unlock();
            Reregister();
            lock.lock();
            continue;
        }
        const int fd = m_push.Get();
        lock.unlock();
        std::string payload;
        const ReadStatus status = ReadFrame(fd, kMaxRequestBytes, payload);
        std::uint64_t token = 0;
        if (status == ReadStatus::Ok && DecodePush(payload, token)) {
            std::shared_ptr<sys::AutoResetEvent> event;
            {
                std::lock_guard inner(m_pushMutex);
                if (const auto it = m_registrations.find(token); it != m_registrations.end()) {
                    event = std::move(it->second.event);
                    m_registrations.erase(it);
                }
            }
            if (event)
                event->Set();
            lock.lock();
            continue;
        }
        ChannelLost();
        lock.lock();
    }
}

void LineServiceClient::ChannelLost()
{
    std::vector<std::shared_ptr<sys::AutoResetEvent>> ended;
    {
        std::lock_guard lock(m_pushMutex);
        m_push.Reset();
        m_subscriber = 0;
        if (m_stopping)
            return; // our own shutdown, not the end of any connection
        // The service's connections died with it: whoever waits for the end
        // of one is told; a wait for a particular handle to connect is moot.
        for (auto it = m_registrations.begin(); it != m_registrations.end();) {
            const Registration& r = it->second;
            if ((r.flags & kRasCnDisconnection) != 0) {
                ended.push_back(r.event);
                it = m_registrations.erase(it);
            } else if (r.conn != kAnyConnection) {
                it = m_registrations.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& e : ended)
        e->Set();
}

void LineServiceClient::Reregister()
{
    std::vector<std::pair<std::uint64_t, Registration>> pending;
    std::uint64_t subscriber = 0;
    {
        std::lock_guard lock(m_pushMutex);
        pending.assign(m_registrations.begin(), m_registrations.end());
        subscriber = m_subscriber;
    }
    for (const auto& [token, reg] : pending) {
        if (SendRegistration(subscriber, token, reg, false) == kSuccess)
            continue;
        std::lock_guard lock(m_pushMutex);
        m_registrations.erase(token);
    }
    // A line that came up while we were away came up after the wait began:
    // the new service would never tell of it.
    LineSnapshot now;
    if (Snapshot(now) != kSuccess)
        return;
    const bool anyConnected =
        std::any_of(now.connections.begin(), now.connections.end(),
                    [](const LineConnectionInfo& c) { return c.state == kRasConnStateConnected; });
    if (!anyConnected)
        return;
    std::vector<std::shared_ptr<sys::AutoResetEvent>> told;
    {
        std::lock_guard lock(m_pushMutex);
        for (const auto& [token, reg] : pending) {
            const auto it = m_registrations.find(token);
            if (it == m_registrations.end() || (reg.flags & kRasCnConnection) == 0)
                continue;
            told.push_back(std::move(it->second.event));
            m_registrations.erase(it);
        }
    }
    for (auto& e : told)
        e->Set();
}

} // namespace ras
