#pragma once

#include "platform/ras/InlineText.h"
#include "platform/system/AutoResetEvent.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The remote-access operations the dial library and the client rely on. One
// interface, several backends: the line-service client (the default), an
// in-process engine for unit tests, and later one that drives pppd. Results
// are Windows error numbers; texts are CP936 bytes.
namespace ras {

using HRASCONN = std::uint64_t;                   // 0 is "no connection"
constexpr HRASCONN kAnyConnection = ~HRASCONN{0}; // INVALID_HANDLE_VALUE for notifications

// Error numbers callers rely on by value.
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorAlreadyExists = 183;
constexpr std::uint32_t kErrorBufferTooSmall = 603;

// The other numbers the layer can return; every one has a text in
// RasGetErrorString.
constexpr std::uint32_t kErrorInvalidFunction = 1;      // unknown request
constexpr std::uint32_t kErrorNotEnoughMemory = 8;      // a limit of the service is reached
constexpr std::uint32_t kErrorNotSupported = 50;        // the service's backend has no such request
constexpr std::uint32_t kErrorRequestNotAccepted = 71;  // the service is full of clients
constexpr std::uint32_t kErrorInvalidParameter = 87;    // malformed or oversized argument
constexpr std::uint32_t kErrorInvalidName = 123;        // entry or user name not allowed
constexpr std::uint32_t kErrorDeviceDoesNotExist = 608; // the entry's device is not installed
constexpr std::uint32_t kErrorCannotFindPhonebookEntry = 623;
constexpr std::uint32_t kErrorCannotWritePhonebook = 624; // the phone book could not be saved
constexpr std::uint32_t kErrorUserDisconnection = 631;    // dial aborted by a hang-up
constexpr std::uint32_t kErrorPortNotAvailable = 633;     // the entry is already dialled
constexpr std::uint32_t kErrorNoAnswer = 678;             // the access concentrator is silent
constexpr std::uint32_t kErrorAuthenticationFailure = 691;
constexpr std::uint32_t kErrorRasmanCannotInitialize = 711; // the line service is unreachable
constexpr std::uint32_t kErrorIpConfiguration = 716;        // the address pool is exhausted
constexpr std::uint32_t kErrorProjectionNotComplete = 730;  // not connected (yet)
constexpr std::uint32_t kErrorConnectionAborted = 1236;     // the running service dropped the call
constexpr std::uint32_t kErrorNoSuchUser = 1317;            // account unknown to the operator

constexpr std::uint32_t kRasConnStateConnectDevice = 2;     // RASCS_ConnectDevice: dialling
constexpr std::uint32_t kRasConnStateConnected = 0x2000;    // RASCS_Connected
constexpr std::uint32_t kRasConnStateDisconnected = 0x2001; // RASCS_Disconnected
constexpr std::uint32_t kRasCnConnection = 1;               // RASCN_Connection
constexpr std::uint32_t kRasCnDisconnection = 2;            // RASCN_Disconnection

// Entry property values of a broadband entry.
constexpr std::uint32_t kRaseoRemoteDefaultGateway = 0x00000010;
constexpr std::uint32_t kRaseoSwCompression = 0x00000200;
constexpr std::uint32_t kRasnpIp = 0x00000004;
constexpr std::uint32_t kRasfpPpp = 0x00000001;
constexpr std::uint32_t kRasetBroadband = 5;

// Its texts are kept in place up to the usual lengths (a device type is at
// most 16 bytes), so that a listing into a new vector takes no heap block
// per connection.
struct RasConn
{
    HRASCONN handle = 0;
    InlineText<31> entryName;
    InlineText<15> deviceType;
    InlineText<31> deviceName;
};

struct RasDevInfo
{
    std::string deviceType; // e.g. "pppoe"
    std::string deviceName;
};

struct RasEntry
{
    std::uint32_t options = 0;
    std::uint32_t netProtocols = 0;
    std::uint32_t framingProtocol = 0;
    std::string deviceType;
    std::string deviceName;
    std::uint32_t entryType = 0;
};

struct RasDialParams
{
    std::string entryName;
    std::string userName;
    std::string password; // never logged, never echoed back
};

struct RasConnStatus
{
    std::uint32_t state = 0;
    std::uint32_t error = 0;
    std::string deviceType;
    std::string deviceName;
};

struct RasPppIp
{
    std::uint32_t error = 0;
    std::string ipAddress;
    std::string serverIpAddress;
};

struct RasStats
{
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;
    std::uint32_t connectDurationMs = 0;
};

class RasService
{
public:
    virtual ~RasService() = default;

    // At most `capacity` connections into `out`; `count` is the number of
    // connections. More than `capacity`: kErrorBufferTooSmall, `out` empty.
    virtual std::uint32_t EnumConnections(std::size_t capacity, std::vector<RasConn>& out,
                                          std::size_t& count) = 0;
    virtual std::uint32_t GetProjectionInfo(HRASCONN conn, RasPppIp& out) = 0;
    // Synchronous. 0 when connected; an error otherwise, with `handle` set
    // when there is a handle to hang up (0 when not).
    virtual std::uint32_t Dial(const RasDialParams& params, HRASCONN& handle) = 0;
    // Starts the hang-up; the handle answers kErrorInvalidHandle once done.
    virtual std::uint32_t HangUp(HRASCONN conn) = 0;
    virtual std::uint32_t GetConnectStatus(HRASCONN conn, RasConnStatus& out) = 0;
    virtual std::uint32_t EnumDevices(std::vector<RasDevInfo>& out) = 0;
    virtual std::uint32_t ValidateEntryName(const std::string& entry) = 0;
    virtual std::uint32_t SetEntryProperties(const std::string& entry, const RasEntry& props) = 0;
    virtual std::uint32_t GetEntryProperties(const std::string& entry, RasEntry& props) = 0;
    // One-shot: `event` is set once, at the next connection (conn ==
    // kAnyConnection, kRasCnConnection) or at the end of `conn`
    // (kRasCnDisconnection; at once if it has already ended).
    virtual std::uint32_t ConnectionNotification(HRASCONN conn, std::uint32_t flags,
                                                 std::shared_ptr<sys::AutoResetEvent> event) = 0;
    virtual std::uint32_t GetConnectionStatistics(HRASCONN conn, RasStats& out) = 0;
};

// A readable reason for any code the layer returns (CP936, < 256 bytes).
std::string RasGetErrorString(std::uint32_t code);

// The process-wide backend. By default the line-service client of the
// program folder's [Line] Backend setting (LineBackend.h).
RasService& Ras();

// Replaces the process-wide backend (tests, or another backend); null
// restores the default.
void SetRasService(std::shared_ptr<RasService> service);

} // namespace ras
