#include "Session.h"

#include "Scripts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <pwd.h>
#include <unistd.h>

extern char** environ;

namespace fakepppd {

namespace {

constexpr std::chrono::milliseconds kTick{100};
// The access concentrator's address in the fake's messages.
constexpr const char* kPeerMac = "02:00:5e:10:00:01";
constexpr int kSessionId = 4711;

const char* SignalName(int signo)
{
    switch (signo) {
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    }
    return "SIG?";
}

std::string LoginName()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? entry->pw_name : std::to_string(::getuid());
}

// The names pppd sets for its scripts: never taken from the fake's own
// environment, so a stale one cannot pass for the link's.
bool IsScriptName(const std::string& assignment)
{
    static const char* const kNames[] = {
        "IFNAME", "DEVICE",   "IPLOCAL",      "IPREMOTE",   "PEERNAME",
        "SPEED",  "ORIG_UID", "PPPLOGNAME",   "PPPD_PID",   "LINKNAME",
        "DNS1",   "DNS2",     "CONNECT_TIME", "BYTES_SENT", "BYTES_RCVD",
    };
    const std::string name = assignment.substr(0, assignment.find('='));
    for (const char* own : kNames) {
        if (name == own)
            return true;
    }
    return false;
}

} // namespace

Session::Session(const World& world, const Options& options, const Record& record)
    : m_world(world), m_options(options), m_record(record), m_nextTick(Clock::now() + kTick)
{
}

Session::~Session()
{
    RemovePidFile();
}

int Session::Run(const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        // A signal that came while a script ran ends the session here.
        if (Wait(Clock::now()) == Woken::Signal)
            return Finish(Terminated());
        if (const std::optional<int> status = Play(step))
            return Finish(*status);
    }
    Wait(std::nullopt);
    return Finish(Terminated());
}

std::optional<int> Session::Play(const Step& step)
{
    switch (step.kind) {
    case Step::Kind::Up:
        return Up(step);
    case Step::Kind::Wait:
        if (Wait(Clock::now() + std::chrono::milliseconds(step.number)) == Woken::Signal)
            return Terminated();
        return std::nullopt;
    case Step::Kind::Stall:
        return Stall();
    case Step::Kind::Padt:
        m_record.Log("PADT: Generic-Error: session closed by the access concentrator");
        m_record.Log("Modem hangup");
        return 16;
    case Step::Kind::NoAc:
        return NoConcentrator();
    case Step::Kind::AuthFail:
        m_record.Log("PAP authentication failed");
        m_record.Log("Modem hangup");
        return 16;
    case Step::Kind::Exit:
        return step.number;
    }
    return std::nullopt;
}

std::optional<int> Session::Up(const Step& step)
{
    if (m_up)
        return std::nullopt;
    if (!m_interface.Create(m_world.root / "sys/class/net", m_options.mtu)) {
        m_record.Error("Couldn't create the ppp interface");
        return 1;
    }
    if (!WritePidFile()) {
        m_record.Error("Couldn't write the pid file");
        return 1;
    }
    const std::string& ifname = m_interface.Name();
    if (m_options.pppoePlugin) {
        m_record.Log("PPP session is " + std::to_string(kSessionId));
        m_record.Log(std::string("Connected to ") + kPeerMac + " via interface " + m_options.nic);
    }
    m_record.Log("Using interface " + ifname);
    m_record.Log("Connect: " + ifname + " <--> " + m_options.nic);
    m_record.Log("PAP authentication succeeded");
    m_record.Log("local  IP address " + step.local);
    m_record.Log("remote IP address " + step.remote);
    if (m_options.usepeerdns && !step.dns1.empty())
        m_record.Log("primary   DNS address " + step.dns1);
    if (m_options.usepeerdns && !step.dns2.empty())
        m_record.Log("secondary DNS address " + step.dns2);
    m_link = step;
    m_up = true;
    m_traffic = true;
    m_upSince = Clock::now();
    m_nextTick = m_upSince + kTick;
    RunHook("ip-up", false);
    return std::nullopt;
}

std::optional<int> Session::Stall()
{
    m_traffic = false;
    const long long seconds =
        static_cast<long long>(m_options.lcpEchoInterval) * m_options.lcpEchoFailure;
    // Without echoes pppd never notices a dead line.
    const std::optional<Clock::time_point> deadline =
        seconds > 0 ? After(seconds) : std::optional<Clock::time_point>();
    if (Wait(deadline) == Woken::Signal)
        return Terminated();
    m_record.Log("No response to " + std::to_string(m_options.lcpEchoFailure) + " echo-requests");
    m_record.Log("Serial link appears to be disconnected.");
    return 15;
}

std::optional<int> Session::NoConcentrator()
{
    const long long seconds =
        static_cast<long long>(m_options.padiTimeout) * m_options.padiAttempts;
    if (Wait(After(seconds)) == Woken::Signal)
        return Terminated();
    m_record.Log("Timeout waiting for PADO packets");
    m_record.Log("Unable to complete PPPoE Discovery");
    return 8;
}

int Session::Terminated() const
{
    if (m_signal == SIGHUP)
        m_record.Log("Hangup (SIGHUP)");
    else
        m_record.Log("Terminating on signal " + std::to_string(m_signal));
    return 5;
}

int Session::Finish(int status)
{
    if (m_up) {
        const long long seconds = ConnectSeconds();
        char minutes[32];
        std::snprintf(minutes, sizeof minutes, "%.1f", static_cast<double>(seconds) / 60.0);
        m_record.Log(std::string("Connect time ") + minutes + " minutes.");
        m_record.Log("Sent " + std::to_string(m_interface.BytesSent()) + " bytes, received " +
                     std::to_string(m_interface.BytesReceived()) + " bytes.");
        RunHook("ip-down", true);
        m_record.Log("Connection terminated.");
        m_up = false;
    }
    m_interface.Remove();
    RemovePidFile();
    return status;
}

Session::Woken Session::Wait(std::optional<Clock::time_point> deadline)
{
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point until = std::max(m_nextTick, now);
        if (deadline && *deadline < until)
            until = *deadline;
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            until > now ? until - now : Clock::duration{});
        const timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                               static_cast<long>(left.count() % 1000000000)};
        const int signo = ::sigtimedwait(&m_world.handled, nullptr, &timeout);
        if (signo > 0) {
            m_signal = signo;
            m_record.AppendLine("signals", SignalName(signo));
            return Woken::Signal;
        }
        const Clock::time_point after = Clock::now();
        Tick(after);
        if (deadline && after >= *deadline)
            return Woken::Deadline;
    }
}

void Session::Tick(Clock::time_point now)
{
    while (m_nextTick <= now) {
        if (m_up && m_traffic)
            m_interface.Advance();
        m_nextTick += kTick;
    }
}

std::optional<Session::Clock::time_point> Session::After(long long pppdSeconds) const
{
    return Clock::now() + std::chrono::milliseconds(pppdSeconds * m_world.secondMs);
}

bool Session::WritePidFile()
{
    if (m_options.linkname.empty())
        return true;
    const std::filesystem::path run = m_world.root / "run";
    std::error_code ec;
    std::filesystem::create_directories(run, ec);
    const std::filesystem::path file = run / ("ppp-" + m_options.linkname + ".pid");
    if (!ReplaceFile(file, std::to_string(::getpid()) + "\n" + m_interface.Name() + "\n"))
        return false;
    m_pidFile = file;
    return true;
}

void Session::RemovePidFile()
{
    if (m_pidFile.empty())
        return;
    ::unlink(m_pidFile.c_str());
    m_pidFile.clear();
}

void Session::RunHook(const char* name, bool down)
{
    const std::filesystem::path program = m_world.root / "etc/ppp" / name;
    if (::access(program.c_str(), X_OK) != 0)
        return;
    std::vector<std::string> args{m_interface.Name(), m_options.nic, "0", m_link.local,
                                  m_link.remote};
    if (!m_options.ipparam.empty())
        args.push_back(m_options.ipparam);
    std::string line = name;
    for (const std::string& arg : args)
        line += "\t" + arg;
    m_record.AppendLine("scripts", line);
    RunScript(program.string(), args, HookEnvironment(down), m_world.scriptMask);
}

std::vector<std::string> Session::HookEnvironment(bool down) const
{
    std::vector<std::string> ours{
        "IFNAME=" + m_interface.Name(),
        "DEVICE=" + m_options.nic,
        "IPLOCAL=" + m_link.local,
        "IPREMOTE=" + m_link.remote,
        "PEERNAME=" + m_options.remotename,
        "SPEED=0",
        "ORIG_UID=" + std::to_string(::getuid()),
        "PPPLOGNAME=" + LoginName(),
        "PPPD_PID=" + std::to_string(::getpid()),
    };
    if (!m_options.linkname.empty())
        ours.push_back("LINKNAME=" + m_options.linkname);
    if (m_options.usepeerdns && !m_link.dns1.empty())
        ours.push_back("DNS1=" + m_link.dns1);
    if (m_options.usepeerdns && !m_link.dns2.empty())
        ours.push_back("DNS2=" + m_link.dns2);
    if (down) {
        ours.push_back("CONNECT_TIME=" + std::to_string(ConnectSeconds()));
        ours.push_back("BYTES_SENT=" + std::to_string(m_interface.BytesSent()));
        ours.push_back("BYTES_RCVD=" + std::to_string(m_interface.BytesReceived()));
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!IsScriptName(*entry))
            environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), ours.begin(), ours.end());
    return environment;
}

long long Session::ConnectSeconds() const
{
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_upSince);
    return elapsed.count() / m_world.secondMs;
}

} // namespace fakepppd
