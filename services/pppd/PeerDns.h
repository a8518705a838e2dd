#pragma once

// Hands the name servers pppd learnt from the peer (usepeerdns) to the
// system's resolver manager for the ppp interface, and takes them back.

#include "services/pppd/HookReport.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pppd {

// Where the resolver managers are looked for. Tests point both elsewhere
// through KORVANEL_PPPD_RESOLVER_DIR (the only folder to look in) and
// KORVANEL_PPPD_RESOLVED_DIR (its existence means systemd-resolved runs).
struct ResolverPlaces
{
    std::vector<std::string> programDirs = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};
    std::string resolvedDir = "/run/systemd/resolve";
};

ResolverPlaces ResolverPlacesFromEnvironment();

// True for a dotted-quad IPv4 address and nothing else.
bool IsPlainIpv4(std::string_view text);

// One run of a resolver manager: a full program path, its arguments
// (without the program) and what it reads on standard input.
struct ResolverCall
{
    std::string program;
    std::vector<std::string> args;
    std::string input;
};

// The call that applies (up) or takes back (down) `report`'s name servers,
// or nothing when there is nothing to do or no manager is installed; why
// not (and which values were refused) goes to `notes`. `report.ifname`
// must already be a plain interface name; one that begins with '-' is
// refused.
std::optional<ResolverCall> PeerDnsCall(const HookReport& report, const ResolverPlaces& places,
                                        std::vector<std::string>& notes);

// Runs `call` directly (never through a shell), waiting at most `limit`
// before killing it. Its exit status, or -1 when it could not be run or
// was killed. The caller must ignore SIGPIPE.
int RunResolver(const ResolverCall& call, std::chrono::milliseconds limit);

} // namespace pppd
