#include "services/pppd/PeerDns.h"

#include "platform/system/UniqueFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pppd {

namespace {

constexpr const char* kResolverDirVariable = "KORVANEL_PPPD_RESOLVER_DIR";
constexpr const char* kResolvedDirVariable = "KORVANEL_PPPD_RESOLVED_DIR";
// Our record among resolvconf's, one per ppp interface.
constexpr std::string_view kResolvconfRecordSuffix = ".korvanel";

bool IsFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first executable regular file called `name` in `dirs`; empty if none.
std::string FindProgram(const std::vector<std::string>& dirs, const char* name)
{
    for (const std::string& dir : dirs) {
        const std::string path = dir + "/" + name;
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

// The report's name servers that are plain IPv4 addresses; the others are
// named in `notes` and left out.
std::vector<std::string> PlainServers(const HookReport& report, std::vector<std::string>& notes)
{
    std::vector<std::string> servers;
    for (const std::string* dns : {&report.dns1, &report.dns2}) {
        if (dns->empty())
            continue;
        if (IsPlainIpv4(*dns))
            servers.push_back(*dns);
        else
            notes.push_back("refusing name server address \"" + *dns + "\"");
    }
    return servers;
}

std::optional<ResolverCall> ResolvectlCall(const HookReport& report,
                                           const std::vector<std::string>& servers,
                                           const std::string& program)
{
    ResolverCall call{program, {}, {}};
    if (report.event == HookReport::Event::Up) {
        call.args = {"dns", report.ifname};
        call.args.insert(call.args.end(), servers.begin(), servers.end());
    } else {
        call.args = {"revert", report.ifname};
    }
    return call;
}

std::optional<ResolverCall> ResolvconfCall(const HookReport& report,
                                           const std::vector<std::string>& servers,
                                           const std::string& program)
{
    const std::string record = report.ifname + std::string(kResolvconfRecordSuffix);
    if (report.event == HookReport::Event::Down)
        return ResolverCall{program, {"-d", record}, {}};
    ResolverCall call{program, {"-a", record}, {}};
    for (const std::string& server : servers)
        call.input += "nameserver " + server + "\n";
    return call;
}

bool WaitForExit(pid_t pid, std::chrono::milliseconds limit, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

ResolverPlaces ResolverPlacesFromEnvironment()
{
    ResolverPlaces places;
    if (const char* dir = std::getenv(kResolverDirVariable); dir != nullptr && *dir != '\0')
        places.programDirs = {dir};
    if (const char* dir = std::getenv(kResolvedDirVariable); dir != nullptr && *dir != '\0')
        places.resolvedDir = dir;
    return places;
}

bool IsPlainIpv4(std::string_view text)
{
    // inet_pton takes exactly four decimal parts of 0 to 255, nothing else.
    if (text.empty() || text.size() > 15)
        return false;
    const std::string copy(text);
    in_addr addr{};
    return ::inet_pton(AF_INET, copy.c_str(), &addr) == 1;
}

std::optional<ResolverCall> PeerDnsCall(const HookReport& report, const ResolverPlaces& places,
                                        std::vector<std::string>& notes)
{
    // The kernel takes such a name, but the managers would read it as an option.
    if (report.ifname.starts_with('-')) {
        notes.push_back("refusing to hand name servers for interface \"" + report.ifname + "\"");
        return std::nullopt;
    }
    std::vector<std::string> servers;
    if (report.event == HookReport::Event::Up) {
        servers = PlainServers(report, notes);
        if (servers.empty())
            return std::nullopt;
    }
    if (IsFolder(places.resolvedDir)) {
        const std::string program = FindProgram(places.programDirs, "resolvectl");
        if (!program.empty())
            return ResolvectlCall(report, servers, program);
        notes.push_back("systemd-resolved runs but resolvectl was not found");
        return std::nullopt;
    }
    const std::string program = FindProgram(places.programDirs, "resolvconf");
    if (!program.empty())
        return ResolvconfCall(report, servers, program);
    notes.push_back("neither systemd-resolved nor resolvconf: peer name servers left to pppd");
    return std::nullopt;
}

int RunResolver(const ResolverCall& call, std::chrono::milliseconds limit)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    sys::UniqueFd readEnd(pipeFds[0]);
    sys::UniqueFd writeEnd(pipeFds[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(call.program.c_str()));
    for (const std::string& arg : call.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readEnd.Get(), 0);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, call.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    readEnd.Reset();
    if (spawned != 0)
        return -1;
    // A few dozen bytes: far below a pipe's buffer, so this never blocks.
    sys::WriteAll(writeEnd.Get(), call.input);
    writeEnd.Reset();
    int status = 0;
    if (!WaitForExit(pid, limit, status)) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace pppd
