// korvanel-pppoe-probe - asks the line whether an access concentrator
// answers: broadcasts a PPPoE discovery (PADI) on each interface and reports
// every offer (PADO) that comes within the time-out, with the concentrator's
// name, services, address and response time. No session is started (no
// PADR). Needs CAP_NET_RAW (the install step gives it to this program).

#include "client/diagnosis/ProbeLines.h"
#include "platform/net/PppoeDiscovery.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Usage(std::FILE* out)
{
    std::fputs("usage: korvanel-pppoe-probe [--timeout MS] [--service NAME] [INTERFACE...]\n"
               "  --timeout MS    wait this long for offers (default 3000)\n"
               "  --service NAME  ask for this service (default: any)\n"
               "  without interfaces, every Ethernet interface that is up\n",
               out);
}

void Print(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

bool PlainName(const std::string& name)
{
    return !name.empty() && name.size() < 16 && name.find('/') == std::string::npos &&
           name != "." && name != "..";
}

} // namespace

int main(int argc, char** argv)
{
    long timeout = 3000;
    std::string service;
    std::vector<std::string> interfaces;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--timeout" && i + 1 < argc) {
            const std::string value = argv[++i];
            const auto [end, bad] =
                std::from_chars(value.data(), value.data() + value.size(), timeout);
            if (bad != std::errc() || end != value.data() + value.size() || timeout < 0 ||
                timeout > 60000) {
                Usage(stderr);
                return 64;
            }
        } else if (arg == "--service" && i + 1 < argc) {
            service = argv[++i];
            if (service.size() > 255) {
                Usage(stderr);
                return 64;
            }
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (!arg.starts_with("-") && PlainName(arg)) {
            interfaces.push_back(arg);
        } else {
            Usage(stderr);
            return 64;
        }
    }
    if (interfaces.empty())
        interfaces = net::pppoe::UpEthernetInterfaces();
    const net::pppoe::Discovery found = net::pppoe::Discover(
        interfaces, std::chrono::milliseconds(timeout), service,
        [](const net::pppoe::Answer& answer) { Print(diagnosis::AnswerLine(answer)); });
    for (const std::string& error : found.errors)
        Print(diagnosis::ErrorLine(error));
    if (interfaces.empty())
        Print(diagnosis::ErrorLine("no Ethernet interface is up"));
    Print(diagnosis::DoneLine(found.answers.size()));
    return found.ran ? 0 : diagnosis::kProbeCouldNotRun;
}
