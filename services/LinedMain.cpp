// korvanel-lined - the line service: the remote-access service of this
// machine together with the subscriber's PPPoE line and the operator's
// access concentrator. Started by the first remote-access call of any
// program; one per user. With --pppd it is the system's service instead,
// run as root by systemd, and dials real lines with pppd.
#include "platform/ras/LineFolder.h"
#include "services/LineServer.h"
#include "services/pppd/PppdEngine.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] =
    "usage: korvanel-lined [--help]\n"
    "       korvanel-lined --pppd [--group NAME]\n"
    "\n"
    "The line service. It serves the phone book, the PPPoE devices, the\n"
    "operator's accounts and every connection over a Unix-domain socket in\n"
    "its private folder ($KORVANEL_LINE_DIR, else the user's runtime folder),\n"
    "and keeps its state there. Programs start it on first use; korvanel-line\n"
    "controls it. A second copy finds the first running and exits with 3.\n"
    "SIGTERM or 'korvanel-line stop' end it.\n"
    "\n"
    "--pppd       the system's service instead (root only; systemd starts it):\n"
    "             it dials real lines with pppd, for root and the members of\n"
    "             the group, over /run/korvanel/line.sock (mode 0660), and keeps\n"
    "             its phone book and log in /var/lib/korvanel/. The operator's\n"
    "             requests (accounts, faults, delays) answer \"not supported\".\n"
    "--group NAME the group it serves besides root (default netdev).\n";

struct Arguments
{
    bool help = false;
    bool pppd = false;
    std::optional<std::string> group;
};

bool Parse(int argc, char** argv, Arguments& out)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h")
            out.help = true;
        else if (word == "--pppd")
            out.pppd = true;
        else if (word == "--group" && i + 1 < argc && *argv[i + 1] != '\0')
            out.group = argv[++i];
        else
            return false;
    }
    return out.pppd || !out.group;
}

// Room for every client the service takes, and its own files besides.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted = lined::LineServer::kMaxClients + 64;
    if (limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The group's id; none when the system has no such group.
std::optional<gid_t> GroupId(const std::string& name)
{
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->gr_gid;
}

std::unique_ptr<lined::ILineEngine> StartPppdEngine()
{
    auto engine = std::make_unique<pppd::PppdEngine>(pppd::PppdEngine::Options{});
    if (!engine->Start())
        return nullptr;
    return engine;
}

// The service's settings, or the exit status when it must not start.
std::optional<lined::LineServer::Options> ServiceOptions(const Arguments& args, int& status)
{
    lined::LineServer::Options options;
    if (!args.pppd) {
        ::umask(077); // state, log and socket are this user's alone
        options.folder = ras::line::ServiceFolder();
        return options;
    }
    if (::geteuid() != 0) {
        std::fputs("korvanel-lined: --pppd runs as root only: pppd takes the options of a\n"
                   "PPPoE line (plugin, noauth, linkname) only from root\n",
                   stderr);
        status = 2;
        return std::nullopt;
    }
    const std::string name = args.group.value_or(ras::line::kSystemGroup);
    const std::optional<gid_t> gid = GroupId(name);
    if (!gid) {
        std::fprintf(stderr,
                     "korvanel-lined: there is no group '%s' to serve (make it with "
                     "'groupadd --system %s' or name another with --group)\n",
                     name.c_str(), name.c_str());
        status = 1;
        return std::nullopt;
    }
    // pppd and its scripts inherit the mask, and the name-server files they
    // write must stay readable to all; the service's own files have modes
    // of their own.
    ::umask(022);
    options.folder = ras::line::kSystemRunFolder;
    options.stateFolder = ras::line::kSystemStateFolder;
    options.group = *gid;
    options.engine = StartPppdEngine;
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    if (!Parse(argc, argv, args) || args.help) {
        std::fputs(kUsage, args.help ? stdout : stderr);
        return args.help ? 0 : 2;
    }
    int status = 0;
    std::optional<lined::LineServer::Options> options = ServiceOptions(args, status);
    if (!options)
        return status;
    // Signals go to one waiting thread, so the server stops in order.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();

    lined::LineServer server(std::move(*options));
    switch (server.Start()) {
    case lined::LineServer::StartResult::Started:
        break;
    case lined::LineServer::StartResult::AlreadyRunning:
        return 3;
    case lined::LineServer::StartResult::Failed:
        std::fputs("korvanel-lined: cannot set up the service folder or socket\n", stderr);
        return 1;
    }
    std::thread([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    }).detach();
    server.Run();
    return 0;
}
