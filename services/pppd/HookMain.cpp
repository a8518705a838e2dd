// korvanel-pppd-hook up|down IFNAME TTY SPEED LOCAL REMOTE IPPARAM
//
// Run by pppd's ip-up and ip-down (through the hook scripts) as root: tells
// the line service that one of its links came up or went down, and hands
// the peer's name servers to the resolver manager. pppd waits for ip-up, so
// every wait here is bounded and a missing service does not fail the line.

#include "services/pppd/HookReport.h"
#include "services/pppd/PeerDns.h"
#include "services/pppd/PppdCommandLine.h"

#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace std::chrono_literals;

constexpr auto kServiceLimit = 2s;
constexpr auto kResolverLimit = 3s;

constexpr int kExitUsage = 2;
constexpr int kExitRefused = 1;

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// pppd's counters and ids are plain decimal; anything else counts as 0.
std::uint64_t EnvironmentNumber(const char* name)
{
    const std::string text = Environment(name);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

void Say(const std::string& text)
{
    std::fprintf(stderr, "korvanel-pppd-hook: %s\n", text.c_str());
}

pppd::HookReport ReportFromHook(pppd::HookReport::Event event, char** argv)
{
    pppd::HookReport report;
    report.event = event;
    report.ifname = argv[2];
    report.local = argv[5];
    report.remote = argv[6];
    report.ipparam = argv[7];
    report.linkname = Environment("LINKNAME");
    report.dns1 = Environment("DNS1");
    report.dns2 = Environment("DNS2");
    const std::uint64_t pid = EnvironmentNumber("PPPD_PID");
    report.pppdPid = pid <= static_cast<std::uint64_t>(INT_MAX) ? static_cast<int>(pid) : 0;
    if (event == pppd::HookReport::Event::Down) {
        report.connectSeconds = EnvironmentNumber("CONNECT_TIME");
        report.bytesSent = EnvironmentNumber("BYTES_SENT");
        report.bytesReceived = EnvironmentNumber("BYTES_RCVD");
    }
    return report;
}

void HandPeerDns(const pppd::HookReport& report)
{
    std::vector<std::string> notes;
    const auto call = pppd::PeerDnsCall(report, pppd::ResolverPlacesFromEnvironment(), notes);
    for (const std::string& note : notes)
        Say(note);
    if (!call)
        return;
    const int status = pppd::RunResolver(*call, kResolverLimit);
    if (status != 0)
        Say(call->program + " failed (" + std::to_string(status) + ")");
}

void TellService(const pppd::HookReport& report)
{
    const std::string env = Environment(pppd::kHookSocketVariable);
    const std::string path = env.empty() ? pppd::kDefaultHookSocket : env;
    switch (pppd::SendHookReport(path, report, kServiceLimit)) {
    case pppd::HookSendStatus::Heard:
        return;
    case pppd::HookSendStatus::NoService:
        Say("no line service at " + path);
        return;
    case pppd::HookSendStatus::TimedOut:
        Say("the line service at " + path + " did not answer in time");
        return;
    case pppd::HookSendStatus::Failed:
        Say("the connection to the line service at " + path + " broke");
        return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 8) {
        Say("usage: korvanel-pppd-hook up|down IFNAME TTY SPEED LOCAL REMOTE IPPARAM");
        return kExitUsage;
    }
    const std::string_view event = argv[1];
    if (event != "up" && event != "down") {
        Say("the first argument must be up or down");
        return kExitUsage;
    }
    if (!pppd::IsOurIpparam(argv[7]))
        return 0; // another program's link
    if (!pppd::IsPlainInterfaceName(argv[2])) {
        Say("refusing interface name \"" + std::string(argv[2]) + "\"");
        return kExitRefused;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const pppd::HookReport report = ReportFromHook(
        event == "up" ? pppd::HookReport::Event::Up : pppd::HookReport::Event::Down, argv);
    pppd::HookReport decodable;
    if (!pppd::DecodeHookReport(pppd::EncodeHookReport(report), decodable)) {
        Say("refusing a report with a field over " + std::to_string(pppd::kMaxHookFieldBytes) +
            " bytes");
        return kExitRefused;
    }
    // Name servers before the up report, so that they are in place when the
    // client hears the line is up; the down report first, so that the
    // service hears of the drop at once.
    if (report.event == pppd::HookReport::Event::Up) {
        HandPeerDns(report);
        TellService(report);
    } else {
        TellService(report);
        HandPeerDns(report);
    }
    return 0;
}
