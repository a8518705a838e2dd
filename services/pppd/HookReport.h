#pragma once

// What pppd's ip-up and ip-down hooks tell the line service about a link,
// and how that report travels over the service's root-only hook socket.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pppd {

inline constexpr const char* kDefaultHookSocket = "/run/korvanel/hook.sock";
// The hook program uses $KORVANEL_PPPD_HOOK_SOCKET when set (tests), else the default.
inline constexpr const char* kHookSocketVariable = "KORVANEL_PPPD_HOOK_SOCKET";
// Only links whose ipparam starts so are ours.
inline constexpr std::string_view kOurIpparamPrefix = "korvanel-";

// Limits a decoder holds the bytes to; an encoded report never exceeds
// kMaxHookReportBytes when every text is within kMaxHookFieldBytes.
inline constexpr std::size_t kMaxHookFieldBytes = 255;
inline constexpr std::size_t kMaxHookReportBytes = 4096;

struct HookReport
{
    enum class Event
    {
        Up,
        Down
    };
    Event event = Event::Up;
    std::string ifname, local, remote, ipparam, linkname, dns1, dns2;
    std::uint64_t connectSeconds = 0, bytesSent = 0, bytesReceived = 0; // ip-down only
    int pppdPid = 0;

    bool operator==(const HookReport&) const = default;
};

// True when `ipparam` names a link this service started.
bool IsOurIpparam(std::string_view ipparam);

// NUL-terminated items: a version mark, "key=value" pairs, an end mark.
std::string EncodeHookReport(const HookReport& report);

// False for damage: unknown event, missing ifname/ipparam, a field too long,
// an ifname no interface can have, an unknown or repeated key, a malformed
// number, bytes missing or following the end mark. `report` is only
// written on success.
bool DecodeHookReport(std::string_view bytes, HookReport& report);

// The receiving side, for the service: reads `connectedFd` to end of file
// (at most kMaxHookReportBytes, all within `limit`) and decodes it. False
// when the bytes come too slowly, are too many or do not decode.
bool ReadHookReport(int connectedFd, HookReport& report, std::chrono::milliseconds limit);

// True when the peer of a Unix socket runs as root (SO_PEERCRED).
bool PeerIsRoot(int fd);

enum class HookSendStatus
{
    Heard,     // written, and the service closed its end within the limit
    NoService, // nothing listens at the path (or the path is unusable)
    TimedOut,  // connect, write or the service's close took longer than the limit
    Failed,    // the connection broke
};

// The sending side, for the hook program: connects to `socketPath`, writes
// the encoded report, shuts its write side and waits for the service to
// close. Everything within `limit`, so pppd is never held up for long.
HookSendStatus SendHookReport(const std::string& socketPath, const HookReport& report,
                              std::chrono::milliseconds limit);

} // namespace pppd
