#pragma once

#include "platform/ras/LineSnapshot.h"
#include "platform/ras/RasApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The line service's wire format. Every message is a frame: a 32-bit
// little-endian length, then that many payload bytes. A payload starts with
// a tag byte: a request carries its operation, a response the operation with
// the top bit set, a notification 0xFF. Integers are little-endian; a text is
// a 32-bit length and its bytes.
namespace ras::line {

constexpr std::size_t kMaxRequestBytes = 64 * 1024;        // requests are small
constexpr std::size_t kMaxResponseBytes = 8 * 1024 * 1024; // a full state listing
constexpr std::uint8_t kResponseBit = 0x80;
constexpr std::uint8_t kPushTag = 0xFF;

enum class Op : std::uint8_t
{
    // The remote-access operations.
    EnumConnections = 1,
    GetProjectionInfo = 2,
    Dial = 3,
    HangUp = 4,
    GetConnectStatus = 5,
    EnumDevices = 6,
    ValidateEntryName = 7,
    SetEntryProperties = 8,
    GetEntryProperties = 9,
    GetConnectionStatistics = 10,
    // Notifications: Subscribe turns the connection into a push channel and
    // answers its id; Notify registers an event for that channel.
    Subscribe = 11,
    Notify = 12,
    // The operator's side and the service itself.
    AddAccount = 32,
    RemoveAccount = 33,
    SetDevices = 34,
    SetDialDelay = 35,
    SetHangUpDelay = 36,
    SetTrafficRate = 37,
    FailNextDials = 38,
    DropConnection = 39,
    Snapshot = 40,
    Shutdown = 41,
    SetEcho = 42,
    StallLine = 43,
};

// True for the numbers above.
bool IsKnownOp(std::uint8_t op);

struct Request
{
    Op op = Op::EnumDevices;
    std::uint32_t id = 0;
    HRASCONN handle = 0;             // connection operations, Notify
    std::uint64_t value = 0;         // capacity, delay or echo interval in ms, traffic rate,
                                     // subscriber (Notify)
    std::uint64_t token = 0;         // Notify: the client's name for the registration
    std::uint32_t flags = 0;         // Notify flags, FailNextDials error
    std::int32_t count = 0;          // FailNextDials, SetEcho failures
    bool withHandle = false;         // FailNextDials
    std::string name;                // entry (also StallLine) or user name
    std::string user;                // Dial
    std::string password;            // Dial, AddAccount
    RasEntry entry;                  // SetEntryProperties
    std::vector<RasDevInfo> devices; // SetDevices
};

struct Response
{
    Op op = Op::EnumDevices;
    std::uint32_t id = 0;
    std::uint32_t result = 0;
    std::uint64_t count = 0;         // EnumConnections
    std::vector<RasConn> conns;      // EnumConnections
    RasPppIp ip;                     // GetProjectionInfo
    HRASCONN handle = 0;             // Dial
    RasConnStatus status;            // GetConnectStatus
    std::vector<RasDevInfo> devices; // EnumDevices
    RasEntry entry;                  // GetEntryProperties
    RasStats stats;                  // GetConnectionStatistics
    std::uint64_t subscriber = 0;    // Subscribe
    LineSnapshot snapshot;           // Snapshot
};

enum class DecodeResult
{
    Ok,
    UnknownOp, // a well-framed request of an operation this service lacks
    Malformed, // truncated, trailing bytes, bad values
};

std::string EncodeRequest(const Request& request);
DecodeResult DecodeRequest(std::string_view payload, Request& request);

std::string EncodeResponse(const Response& response);
bool DecodeResponse(std::string_view payload, Response& response);

std::string EncodePush(std::uint64_t token);
bool DecodePush(std::string_view payload, std::uint64_t& token);

// The answer to a request that could not be decoded: its tag and id when
// they could be read, so the caller's wait ends.
std::string EncodeRefusal(std::string_view payload, std::uint32_t result);

// Length prefix + payload.
std::string Frame(std::string_view payload);

// An EnumConnections answer, framed, written while the service walks its
// connections: the bytes of Frame(EncodeResponse()) of a Response holding
// them, without a vector of connections in between.
class ListingEncoder
{
public:
    // `frame` is overwritten; the room it has from an earlier listing is
    // used again.
    ListingEncoder(std::string& frame, std::uint32_t id);

    // Room for `connections` more whose texts take `textBytes` together.
    void Reserve(std::size_t connections, std::size_t textBytes);
    void Add(HRASCONN handle, std::string_view entryName, std::string_view deviceType,
             std::string_view deviceName);
    // `connections` records made by AppendRecord, one after another.
    void AddRecords(std::string_view records, std::size_t connections);

    // One connection's record as a listing carries it, appended to `to`: a
    // service that keeps its lines in this form lists them by copying.
    static void AppendRecord(std::string& to, HRASCONN handle, std::string_view entryName,
                             std::string_view deviceType, std::string_view deviceName);
    // The bytes AppendRecord appends for texts of these sizes.
    static std::size_t RecordBytes(std::size_t textBytes);
    // Where the entry name begins in a record.
    static constexpr std::size_t kEntryNameAt = 8 + 4;
    // Forgets the connections added (the answer becomes a refusal).
    void Clear();
    // Completes the frame: the result, the number of connections and the
    // number added.
    void Finish(std::uint32_t result, std::uint64_t count);

private:
    std::string& m_frame;
    std::uint32_t m_added = 0;
};

} // namespace ras::line
