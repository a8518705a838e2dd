// korvanel-lined - the line service: the remote-access service of this
// machine together with the subscriber's PPPoE line and the operator's
// access concentrator. Started by the first remote-access call of any
// program; one per user.
#include "platform/ras/LineFolder.h"
#include "services/LineServer.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

const char kUsage[] = "usage: korvanel-lined [--help]\n"
                      "\n"
                      "The line service. It serves the phone book, the PPPoE devices, the\n"
                      "operator's accounts and every connection over a Unix-domain socket in\n"
                      "its private folder ($KORVANEL_LINE_DIR, else the user's runtime folder),\n"
                      "and keeps its state there. Programs start it on first use; korvanel-line\n"
                      "controls it. A second copy finds the first running and exits with 3.\n"
                      "SIGTERM or 'korvanel-line stop' end it.\n";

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

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    // Signals go to one waiting thread, so the server stops in order.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    ::umask(077); // state, log and socket are this user's alone
    RaiseDescriptorLimit();

    lined::LineServer server(ras::line::ServiceFolder());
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
