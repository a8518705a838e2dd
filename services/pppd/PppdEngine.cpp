#include "services/pppd/PppdEngine.h"

#include "platform/net/SysfsText.h"
#include "platform/system/AtomicFile.h"
#include "services/LineEntryRules.h"
#include "services/LineStateFile.h"
#include "services/pppd/PppdCommandLine.h"
#include "services/pppd/PppdExitStatus.h"
#include "services/pppd/PppdLaunch.h"
#include "services/pppd/PppoeDevices.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace pppd {

using namespace ras;

namespace {

bool ReadCounter(const std::string& file, std::uint64_t& value)
{
    const std::string text = net::FirstLine(file);
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

bool SameDevice(const RasDevInfo& a, const RasDevInfo& b)
{
    return a.deviceType == b.deviceType && a.deviceName == b.deviceName;
}

std::int64_t SteadyNs(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

} // namespace

PppdEngine::PppdEngine(Options options) : m_options(std::move(options))
{
    // Handles of an earlier run must never name a link of this run.
    std::random_device random;
    m_handleBase = (static_cast<HRASCONN>(random()) & 0xFFFFFF) << 32;
    LoadBook();
}

PppdEngine::~PppdEngine()
{
    Stop();
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    Wake();
    if (m_watch.joinable())
        m_watch.join();
}

bool PppdEngine::Start()
{
    std::lock_guard lock(m_mutex);
    if (m_started || m_stopping)
        return false;
    // pppd outlives a restart of the service, after which nobody reads its
    // output: an ignored SIGPIPE survives exec, so it gets EPIPE instead of
    // dying.
    std::signal(SIGPIPE, SIG_IGN);
    std::error_code ec;
    std::filesystem::create_directories(m_options.runDir, ec);
    m_hookSocket = OpenHookSocket(m_options.hookSocket);
    int wake[2];
    if (!m_hookSocket.Valid() || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_wakeRead = sys::UniqueFd(wake[0]);
    m_wakeWrite = sys::UniqueFd(wake[1]);
    Adopt();
    m_started = true;
    m_watch = std::thread([this] { WatchLoop(); });
    return true;
}

// ---- the phone book ------------------------------------------------------

void PppdEngine::LoadBook()
{
    std::string text;
    if (m_options.stateFile.empty() || !sys::ReadWholeFile(m_options.stateFile, text))
        return;
    lined::LineStateData state;
    if (!ParseLineState(text, state)) {
        std::rename(m_options.stateFile.c_str(), (m_options.stateFile + ".damaged").c_str());
        return;
    }
    m_entries = std::move(state.entries);
}

bool PppdEngine::SaveBookLocked()
{
    if (m_options.stateFile.empty())
        return true;
    lined::LineStateData state;
    state.entries = m_entries;
    return sys::WriteFileAtomically(m_options.stateFile, lined::SerializeLineState(state));
}

std::uint32_t PppdEngine::ValidateEntryName(const std::string& entry)
{
    std::lock_guard lock(m_mutex);
    return lined::ValidateBookName(m_entries, entry);
}

std::uint32_t PppdEngine::SetEntryProperties(const std::string& entry, const RasEntry& props)
{
    std::lock_guard lock(m_mutex);
    return lined::SetBookEntry(m_entries, entry, props, [&] { return SaveBookLocked(); });
}

std::uint32_t PppdEngine::GetEntryProperties(const std::string& entry, RasEntry& props)
{
    std::lock_guard lock(m_mutex);
    return lined::GetBookEntry(m_entries, entry, props);
}

std::uint32_t PppdEngine::EnumDevices(std::vector<RasDevInfo>& out)
{
    out = ListPppoeDevices(m_options.classNetDir);
    return kSuccess;
}

// ---- dialling ------------------------------------------------------------

std::uint32_t PppdEngine::CheckDialLocked(const RasDialParams& params, RasDevInfo& device)
{
    if (m_stopping || !m_started)
        return kErrorRasmanCannotInitialize;
    const auto entry = m_entries.find(params.entryName);
    if (entry == m_entries.end())
        return kErrorCannotFindPhonebookEntry;
    // One line per entry: a second dial must never get hold of the live one.
    for (const auto& [h, link] : m_links)
        if (link.phase != Phase::Failed && link.record.entryName == params.entryName)
            return kErrorPortNotAvailable;
    device = {entry->second.deviceType, entry->second.deviceName};
    const std::vector<RasDevInfo> devices = ListPppoeDevices(m_options.classNetDir);
    if (std::none_of(devices.begin(), devices.end(),
                     [&](const RasDevInfo& d) { return SameDevice(d, device); }))
        return kErrorDeviceDoesNotExist;
    if (m_processes.size() >= kMaxLinks)
        return kErrorNotEnoughMemory;
    return kSuccess;
}

std::uint32_t PppdEngine::Dial(const RasDialParams& params, HRASCONN& handle)
{
    handle = 0;
    if (const std::uint32_t e = lined::CheckDialTexts(params); e != kSuccess)
        return e;
    Fired fired;
    std::unique_lock lock(m_mutex);
    RasDevInfo device;
    HRASCONN h = 0;
    std::uint32_t result = CheckDialLocked(params, device);
    if (result == kSuccess)
        result = LaunchLocked(params, device, h);
    if (result == kSuccess)
        result = AwaitDial(lock, h, handle, fired);
    lock.unlock();
    RunAll(fired);
    return result;
}

std::uint32_t PppdEngine::LaunchLocked(const RasDialParams& params, const RasDevInfo& device,
                                       HRASCONN& handle)
{
    const RasEntry& entry = m_entries.at(params.entryName);
    DialLine line;
    line.handle = NewHandleLocked();
    line.userName = params.userName;
    line.password = params.password;
    line.options = entry.options;
    line.interfaceName = device.deviceName;
    std::vector<std::string> args;
    if (const std::uint32_t e = BuildPppdArguments(line, args); e != kSuccess)
        return e;
    PppdChild child;
    if (!StartPppd(m_options.pppdProgram, args, params.password, child))
        return kErrorRasmanCannotInitialize;
    Link& link = m_links[line.handle];
    link.record.handle = line.handle;
    link.record.entryName = params.entryName;
    link.record.userName = params.userName;
    link.record.device = device;
    link.record.pid = child.pid;
    // Should the service die during the dial, the next one ends this pppd.
    SaveLinkRecord(m_options.runDir, link.record);
    Process& process = m_processes[child.pid];
    process.handle = line.handle;
    process.pidfd = std::move(child.pidfd);
    process.log = std::move(child.log);
    handle = line.handle;
    Wake();
    return kSuccess;
}

std::uint32_t PppdEngine::AwaitDial(std::unique_lock<std::mutex>& lock, HRASCONN handle,
                                    HRASCONN& out, Fired& fired)
{
    const auto deadline = Clock::now() + m_options.backstop;
    const auto settled = [&] {
        const Link* link = FindLocked(handle);
        if (m_stopping || link == nullptr)
            return true;
        if (link->phase == Phase::Connected)
            return link->upRound <= m_roundsDone;
        return link->phase != Phase::Dialling;
    };
    const bool inTime = m_changed.wait_until(lock, deadline, settled);
    Link* link = FindLocked(handle);
    if (link == nullptr) {
        out = handle; // hung up and gone meanwhile; hanging it up again is harmless
        return kErrorUserDisconnection;
    }
    if (link->phase == Phase::Dialling && m_stopping) {
        TerminateLocked(link->record.pid);
        RemoveLocked(handle, fired);
        return kErrorRasmanCannotInitialize;
    }
    out = handle;
    if (link->phase == Phase::Dialling && !inTime) {
        const std::uint32_t error = DialError(DialEnd::Backstop, 0, {});
        TerminateLocked(link->record.pid);
        FailLocked(*link, error, fired);
        return error;
    }
    switch (link->phase) {
    case Phase::Connected:
        return kSuccess;
    case Phase::Failed:
        return link->error;
    case Phase::Dialling:
    case Phase::HangingUp:
        break;
    }
    return kErrorUserDisconnection;
}

HRASCONN PppdEngine::NewHandleLocked()
{
    HRASCONN h = 0;
    do
        h = m_handleBase | (m_nextHandle++ & 0xFFFFFFFF);
    while (h == 0 || m_links.count(h) != 0);
    return h;
}

// SIGTERM, so that pppd ends the session at the operator's end too; SIGKILL
// when it has not ended after killAfter.
void PppdEngine::TerminateLocked(pid_t pid)
{
    const auto it = m_processes.find(pid);
    if (it == m_processes.end())
        return;
    Process& p = it->second;
    SignalPppd(pid, p.pidfd.Get(), p.ourChild, SIGTERM);
    p.killAt = std::min(p.killAt, Clock::now() + m_options.killAfter);
    Wake();
}

void PppdEngine::FailLocked(Link& link, std::uint32_t error, Fired& fired)
{
    link.phase = Phase::Failed;
    link.error = error;
    RemoveLinkRecord(m_options.runDir, link.record.handle);
    m_failed.push_back(link.record.handle);
    ForgetOldFailedLocked(fired);
}

// Handles of failed dials that nobody hangs up must not pile up: the oldest
// go first.
void PppdEngine::ForgetOldFailedLocked(Fired& fired)
{
    while (m_failed.size() > kMaxFailedHandles)
        RemoveLocked(m_failed.front(), fired);
}

void PppdEngine::RemoveLocked(HRASCONN handle, Fired& fired)
{
    const auto it = m_links.find(handle);
    if (it == m_links.end())
        return;
    RemoveLinkRecord(m_options.runDir, handle);
    m_failed.erase(std::remove(m_failed.begin(), m_failed.end(), handle), m_failed.end());
    m_links.erase(it);
    m_notifications.Collect(handle, kRasCnDisconnection, fired);
    m_changed.notify_all();
}

PppdEngine::Link* PppdEngine::FindLocked(HRASCONN handle)
{
    const auto it = m_links.find(handle);
    return it == m_links.end() ? nullptr : &it->second;
}

std::uint32_t PppdEngine::HangUp(HRASCONN conn)
{
    Fired fired;
    {
        std::lock_guard lock(m_mutex);
        Link* link = FindLocked(conn);
        if (link == nullptr)
            return kErrorInvalidHandle;
        switch (link->phase) {
        case Phase::Failed:
            RemoveLocked(conn, fired); // its pppd, if still there, is already ending
            break;
        case Phase::Dialling:
        case Phase::Connected:
            if (m_processes.count(link->record.pid) == 0) {
                RemoveLocked(conn, fired);
                break;
            }
            ReadCountersLocked(*link);
            link->phase = Phase::HangingUp;
            link->frozenAt = Clock::now();
            TerminateLocked(link->record.pid);
            m_changed.notify_all(); // a dial of this handle ends
            break;
        case Phase::HangingUp:
            break;
        }
    }
    RunAll(fired);
    return kSuccess;
}

void PppdEngine::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
}

// ---- state ---------------------------------------------------------------

std::uint32_t PppdEngine::StateOf(const Link& link)
{
    switch (link.phase) {
    case Phase::Dialling:
        return kRasConnStateConnectDevice;
    case Phase::Connected:
        return kRasConnStateConnected;
    case Phase::HangingUp:
    case Phase::Failed:
        break;
    }
    return kRasConnStateDisconnected;
}

std::uint32_t PppdEngine::EnumConnections(std::size_t capacity, std::vector<RasConn>& out,
                                          std::size_t& count)
{
    out.clear();
    std::lock_guard lock(m_mutex);
    count =
        static_cast<std::size_t>(std::count_if(m_links.begin(), m_links.end(), [](const auto& l) {
            return l.second.phase != Phase::Failed;
        }));
    if (count > capacity)
        return kErrorBufferTooSmall;
    for (const auto& [h, link] : m_links)
        if (link.phase != Phase::Failed)
            out.push_back({h, link.record.entryName, link.record.device.deviceType,
                           link.record.device.deviceName});
    return kSuccess;
}

std::uint32_t PppdEngine::GetConnectStatus(HRASCONN conn, RasConnStatus& out)
{
    out = RasConnStatus{};
    std::lock_guard lock(m_mutex);
    const Link* link = FindLocked(conn);
    if (link == nullptr)
        return kErrorInvalidHandle;
    out.state = StateOf(*link);
    out.error = link->error;
    out.deviceType = link->record.device.deviceType;
    out.deviceName = link->record.device.deviceName;
    return kSuccess;
}

std::uint32_t PppdEngine::GetProjectionInfo(HRASCONN conn, RasPppIp& out)
{
    out = RasPppIp{};
    std::lock_guard lock(m_mutex);
    const Link* link = FindLocked(conn);
    if (link == nullptr)
        return kErrorInvalidHandle;
    if (link->phase != Phase::Connected) {
        out.error = kErrorProjectionNotComplete;
        return kErrorProjectionNotComplete;
    }
    out.ipAddress = link->record.local;
    out.serverIpAddress = link->record.remote;
    return kSuccess;
}

// The interface's counters while it is there; when it has gone, the last
// ones read stand.
void PppdEngine::ReadCountersLocked(Link& link) const
{
    if (!link.wasUp || !IsPlainInterfaceName(link.record.ifname))
        return;
    const std::string base = m_options.classNetDir + '/' + link.record.ifname + "/statistics/";
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    if (!ReadCounter(base + "rx_bytes", received) || !ReadCounter(base + "tx_bytes", sent))
        return;
    link.counted.bytesReceived = received;
    link.counted.bytesSent = sent;
}

RasStats PppdEngine::StatsLocked(Link& link) const
{
    if (!link.wasUp)
        return {};
    if (link.phase == Phase::Connected)
        ReadCountersLocked(link);
    RasStats stats = link.counted;
    const auto until = link.phase == Phase::Connected ? Clock::now() : link.frozenAt;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - link.connectedAt);
    stats.connectDurationMs =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms.count(), 0, UINT32_MAX));
    return stats;
}

std::uint32_t PppdEngine::GetConnectionStatistics(HRASCONN conn, RasStats& out)
{
    out = RasStats{};
    std::lock_guard lock(m_mutex);
    Link* link = FindLocked(conn);
    if (link == nullptr)
        return kErrorInvalidHandle;
    out = StatsLocked(*link);
    return kSuccess;
}

LineSnapshot PppdEngine::Snapshot()
{
    LineSnapshot s;
    s.devices = ListPppoeDevices(m_options.classNetDir);
    std::lock_guard lock(m_mutex);
    for (const auto& [name, props] : m_entries)
        s.entries.push_back({name, props});
    for (auto& [h, link] : m_links) {
        LineConnectionInfo info;
        info.handle = h;
        info.entryName = link.record.entryName;
        info.userName = link.record.userName;
        info.state = StateOf(link);
        info.error = link.error;
        info.listed = link.phase != Phase::Failed;
        info.ipAddress = link.wasUp ? link.record.local : std::string();
        info.stats = StatsLocked(link);
        s.connections.push_back(std::move(info));
    }
    return s;
}

// ---- notifications -------------------------------------------------------

std::uint32_t PppdEngine::AddNotification(std::uint64_t owner, std::uint64_t key, HRASCONN conn,
                                          std::uint32_t flags, NotifyFn fire)
{
    Fired fired;
    std::uint32_t result = kSuccess;
    {
        std::lock_guard lock(m_mutex);
        const bool ended = m_links.count(conn) == 0;
        result = m_notifications.Add(owner, key, conn, flags, std::move(fire), ended, fired);
    }
    RunAll(fired);
    return result;
}

void PppdEngine::RemoveNotifications(std::uint64_t owner)
{
    std::vector<NotifyFn> removed; // their callbacks die outside the lock
    std::lock_guard lock(m_mutex);
    removed = m_notifications.RemoveOwner(owner);
}

// ---- links of an earlier run ----------------------------------------------

// A link that was up is taken over when pppd's own pid file still names
// the process the record names and that process is alive; the rest are
// forgotten.
void PppdEngine::Adopt()
{
    for (LinkRecord& record : LoadLinkRecords(m_options.runDir)) {
        const HRASCONN h = record.handle;
        if (record.ifname.empty()) {
            EndOrphanDialLocked(record);
            RemoveLinkRecord(m_options.runDir, h);
            continue;
        }
        sys::UniqueFd pidfd;
        if (PidInPppdPidFile(m_options.pppdRunDir, h) == record.pid)
            pidfd = OpenPidFd(record.pid);
        if (!pidfd.Valid() || m_processes.count(record.pid) != 0) {
            RemoveLinkRecord(m_options.runDir, h);
            continue;
        }
        Process& process = m_processes[record.pid];
        process.handle = h;
        process.ourChild = false;
        process.pidfd = std::move(pidfd);
        Link& link = m_links[h];
        link.phase = Phase::Connected;
        link.wasUp = true;
        link.connectedAt = Clock::time_point(std::chrono::nanoseconds(record.connectedNs));
        link.record = std::move(record);
    }
}

// A dial whose caller went with the service that started it: nobody waits
// for its line any more, so its pppd is ended (and watched until it is).
void PppdEngine::EndOrphanDialLocked(const LinkRecord& record)
{
    if (m_processes.count(record.pid) != 0 || !ProcessRunsLink(record.pid, record.handle))
        return;
    sys::UniqueFd pidfd = OpenPidFd(record.pid);
    // The pid might have been taken by another process in between.
    if (!pidfd.Valid() || !ProcessRunsLink(record.pid, record.handle))
        return;
    Process& process = m_processes[record.pid];
    process.ourChild = false;
    process.pidfd = std::move(pidfd);
    TerminateLocked(record.pid);
}

// ---- the watch thread ----------------------------------------------------

void PppdEngine::Wake()
{
    if (m_wakeWrite.Valid()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite.Get(), &byte, 1);
    }
}

int PppdEngine::PollTimeoutLocked(Clock::time_point now) const
{
    auto next = Clock::time_point::max();
    for (const auto& [pid, p] : m_processes)
        next = std::min(next, p.killAt);
    for (const IncomingReport& r : m_incoming)
        next = std::min(next, r.deadline);
    if (next == Clock::time_point::max())
        return -1;
    if (next <= now)
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::min<std::int64_t>(ms, 60000));
}

void PppdEngine::WatchLoop()
{
    enum class Source
    {
        Wake,
        Hook,
        Incoming,
        Pidfd,
        Log
    };
    struct Watched
    {
        Source source;
        pid_t pid; // Pidfd, Log
    };
    std::vector<pollfd> fds;
    std::vector<Watched> what;
    for (;;) {
        int timeout = -1;
        fds.clear();
        what.clear();
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
            fds.push_back({m_wakeRead.Get(), POLLIN, 0});
            what.push_back({Source::Wake, 0});
            if (m_incoming.size() < kMaxIncomingReports) {
                fds.push_back({m_hookSocket.Get(), POLLIN, 0});
                what.push_back({Source::Hook, 0});
            }
            for (const IncomingReport& r : m_incoming) {
                fds.push_back({r.fd.Get(), POLLIN, 0});
                what.push_back({Source::Incoming, 0});
            }
            for (const auto& [pid, p] : m_processes) {
                if (p.log.Valid()) {
                    fds.push_back({p.log.Get(), POLLIN, 0});
                    what.push_back({Source::Log, pid});
                }
                fds.push_back({p.pidfd.Get(), POLLIN, 0});
                what.push_back({Source::Pidfd, pid});
            }
            timeout = PollTimeoutLocked(Clock::now());
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno != EINTR) // out of memory: try again in a moment, not at once
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        Fired fired;
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
            // The reports and the output first: an exit is judged by what
            // pppd said before it.
            std::vector<IncomingReport> complete;
            std::size_t incoming = 0;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                const bool ready = fds[i].revents != 0;
                switch (what[i].source) {
                case Source::Wake:
                    if (ready) {
                        char buffer[64];
                        while (::read(m_wakeRead.Get(), buffer, sizeof buffer) > 0) {
                        }
                    }
                    break;
                case Source::Hook:
                    if (ready)
                        AcceptReportsLocked();
                    break;
                case Source::Incoming: {
                    IncomingReport& r = m_incoming[incoming++];
                    if (!ready)
                        break;
                    const auto progress = r.Read();
                    if (progress == IncomingReport::Progress::Complete)
                        complete.push_back(std::move(r));
                    else if (progress == IncomingReport::Progress::Broken)
                        r.fd.Reset();
                    break;
                }
                case Source::Log: {
                    Process& p = m_processes.at(what[i].pid);
                    if (ready && !DrainLog(p.log.Get(), p.logText, kMaxLogBytes))
                        p.log.Reset();
                    break;
                }
                case Source::Pidfd:
                    break;
                }
            }
            for (IncomingReport& r : complete) {
                HookReport report;
                if (DecodeHookReport(r.bytes, report))
                    HandleReportLocked(report, fired);
                r.fd.Reset(); // the hook returns once we have heard it
            }
            const auto now = Clock::now();
            m_incoming.erase(std::remove_if(m_incoming.begin(), m_incoming.end(),
                                            [&](const IncomingReport& r) {
                                                return !r.fd.Valid() || r.deadline <= now;
                                            }),
                             m_incoming.end());
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (what[i].source == Source::Pidfd && fds[i].revents != 0)
                    ProcessEndedLocked(what[i].pid, fired);
            DeadlinesLocked(now);
        }
        RunAll(fired);
        {
            std::lock_guard lock(m_mutex);
            ++m_roundsDone;
        }
        m_changed.notify_all();
    }
}

void PppdEngine::AcceptReportsLocked()
{
    while (m_incoming.size() < kMaxIncomingReports) {
        sys::UniqueFd fd(
            ::accept4(m_hookSocket.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.Valid())
            return;
        // Only pppd's scripts, which run as root, may say a line is up.
        if (!PeerIsRoot(fd.Get()))
            continue;
        IncomingReport report;
        report.fd = std::move(fd);
        report.deadline = Clock::now() + IncomingReport::kTimeLimit;
        m_incoming.push_back(std::move(report));
    }
}

void PppdEngine::HandleReportLocked(const HookReport& report, Fired& fired)
{
    const HRASCONN h = HandleOfLinkName(report.ipparam);
    Link* link = h != 0 ? FindLocked(h) : nullptr;
    if (link == nullptr)
        return;
    if (!report.linkname.empty() && report.linkname != LinkName(h))
        return;
    if (report.pppdPid != 0 && report.pppdPid != link->record.pid)
        return;
    if (report.event == HookReport::Event::Up) {
        if (link->phase == Phase::Dialling)
            LinkUpLocked(*link, report, fired);
        return;
    }
    if (link->phase == Phase::Connected) {
        ReadCountersLocked(*link);
        RemoveLocked(h, fired); // the line went down: a drop
    }
}

void PppdEngine::LinkUpLocked(Link& link, const HookReport& report, Fired& fired)
{
    if (!IsPlainInterfaceName(report.ifname))
        return;
    link.record.ifname = report.ifname;
    link.record.local = report.local;
    link.record.remote = report.remote;
    link.connectedAt = Clock::now();
    link.record.connectedNs = SteadyNs(link.connectedAt);
    link.phase = Phase::Connected;
    link.wasUp = true;
    link.upRound = m_roundsDone + 1;
    // Without the record a restarted service would not know this line; it
    // stays up all the same.
    SaveLinkRecord(m_options.runDir, link.record);
    m_notifications.Collect(link.record.handle, kRasCnConnection, fired);
    m_changed.notify_all();
}

void PppdEngine::ProcessEndedLocked(pid_t pid, Fired& fired)
{
    const auto it = m_processes.find(pid);
    if (it == m_processes.end())
        return;
    Process& process = it->second;
    if (process.log.Valid())
        DrainLog(process.log.Get(), process.logText, kMaxLogBytes);
    int status = -1;
    if (process.ourChild) {
        int raw = 0;
        pid_t got = -1;
        do
            got = ::waitpid(pid, &raw, WNOHANG);
        while (got < 0 && errno == EINTR);
        if (got == 0)
            return; // not ended after all
        if (got == pid && WIFEXITED(raw))
            status = WEXITSTATUS(raw);
    }
    Link* link = FindLocked(process.handle);
    if (link != nullptr && link->record.pid == pid) {
        link->record.pid = 0;
        switch (link->phase) {
        case Phase::Dialling:
            FailLocked(*link, DialError(DialEnd::Exited, status, process.logText), fired);
            m_changed.notify_all();
            break;
        case Phase::Connected:
        case Phase::HangingUp:
            if (link->phase == Phase::Connected)
                ReadCountersLocked(*link);
            RemoveLocked(process.handle, fired); // after it was up, every exit is a drop
            break;
        case Phase::Failed:
            break;
        }
    }
    m_processes.erase(it);
}

void PppdEngine::DeadlinesLocked(Clock::time_point now)
{
    for (auto& [pid, p] : m_processes) {
        if (p.killAt > now)
            continue;
        SignalPppd(pid, p.pidfd.Get(), p.ourChild, SIGKILL);
        p.killAt = Clock::time_point::max();
    }
}

} // namespace pppd
