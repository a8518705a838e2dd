#include "platform/ras/LineProtocol.h"

#include <bit>
#include <cstring>

namespace ras::line {
namespace {

// Integers on the wire, least significant byte first: one load or store on
// a little-endian machine.
template <int Bytes> void StoreLittle(char* at, std::uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &v, Bytes);
    } else {
        for (int i = 0; i < Bytes; ++i)
            at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

template <int Bytes> std::uint64_t LoadLittle(const char* at)
{
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, at, Bytes);
    } else {
        for (int i = 0; i < Bytes; ++i)
            v |= std::uint64_t{static_cast<std::uint8_t>(at[i])} << (8 * i);
    }
    return v;
}

class Writer
{
public:
    explicit Writer(std::uint8_t tag) { m_out.push_back(static_cast<char>(tag)); }

    Writer& U8(std::uint8_t v)
    {
        m_out.push_back(static_cast<char>(v));
        return *this;
    }
    Writer& U32(std::uint32_t v) { return Little<4>(v); }
    Writer& U64(std::uint64_t v) { return Little<8>(v); }
    Writer& Str(std::string_view s)
    {
        U32(static_cast<std::uint32_t>(s.size()));
        m_out.append(s);
        return *this;
    }
    Writer& Entry(const RasEntry& e)
    {
        U32(e.options).U32(e.netProtocols).U32(e.framingProtocol);
        Str(e.deviceType).Str(e.deviceName);
        return U32(e.entryType);
    }
    Writer& Devices(const std::vector<RasDevInfo>& devices)
    {
        U32(static_cast<std::uint32_t>(devices.size()));
        for (const auto& d : devices)
            Str(d.deviceType).Str(d.deviceName);
        return *this;
    }
    // Room for `bytes` more, so that a long listing is not copied as it grows.
    void Reserve(std::size_t bytes) { m_out.reserve(m_out.size() + bytes); }
    std::string Take() { return std::move(m_out); }

private:
    // Least significant byte first, appended in one step.
    template <int Bytes> Writer& Little(std::uint64_t v)
    {
        char bytes[Bytes];
        StoreLittle<Bytes>(bytes, v);
        m_out.append(bytes, Bytes);
        return *this;
    }

    std::string m_out;
};

// Reads fields front to back; any shortage makes it fail for good, so the
// callers check once at the end.
class Reader
{
public:
    explicit Reader(std::string_view in) : m_in(in) {}

    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_ok && m_in.empty(); }

    std::uint8_t U8()
    {
        if (!Need(1))
            return 0;
        const auto v = static_cast<std::uint8_t>(m_in[0]);
        m_in.remove_prefix(1);
        return v;
    }
    std::uint32_t U32()
    {
        if (!Need(4))
            return 0;
        const auto v = static_cast<std::uint32_t>(LoadLittle<4>(m_in.data()));
        m_in.remove_prefix(4);
        return v;
    }
    std::uint64_t U64()
    {
        if (!Need(8))
            return 0;
        const std::uint64_t v = LoadLittle<8>(m_in.data());
        m_in.remove_prefix(8);
        return v;
    }
    bool Bool()
    {
        const std::uint8_t v = U8();
        if (v > 1)
            m_ok = false;
        return v == 1;
    }
    std::string Str()
    {
        const std::uint32_t size = U32();
        if (!Need(size))
            return {};
        std::string s(m_in.substr(0, size));
        m_in.remove_prefix(size);
        return s;
    }
    // A listing's connections, the bulk of a long answer: one bounds check
    // per field. Into an empty vector each connection is made from its
    // bytes; into one that holds a listing already, each text is copied
    // into the room it has.
    void Listing(std::vector<RasConn>& conns)
    {
        const std::uint32_t n = Count(20);
        const char* p = m_in.data();
        const char* const end = p + m_in.size();
        const bool ok =
            conns.empty() ? NewListing(p, end, n, conns) : ListingAgain(p, end, n, conns);
        if (!ok) {
            m_ok = false;
            return;
        }
        m_in.remove_prefix(static_cast<std::size_t>(p - m_in.data()));
    }
    // A count of elements that each take at least `minBytes`: a count that
    // cannot fit in what is left is damage, not a reason to allocate.
    std::uint32_t Count(std::size_t minBytes)
    {
        const std::uint32_t n = U32();
        if (m_ok && n > m_in.size() / minBytes)
            m_ok = false;
        return m_ok ? n : 0;
    }
    RasEntry Entry()
    {
        RasEntry e;
        e.options = U32();
        e.netProtocols = U32();
        e.framingProtocol = U32();
        e.deviceType = Str();
        e.deviceName = Str();
        e.entryType = U32();
        return e;
    }
    std::vector<RasDevInfo> Devices()
    {
        std::vector<RasDevInfo> devices(Count(8));
        for (auto& d : devices) {
            d.deviceType = Str();
            d.deviceName = Str();
        }
        return devices;
    }

private:
    static bool Handle(const char*& p, const char* end, HRASCONN& handle)
    {
        if (end - p < 8)
            return false;
        handle = LoadLittle<8>(p);
        p += 8;
        return true;
    }
    static bool Text(const char*& p, const char* end, std::string_view& text)
    {
        if (end - p < 4)
            return false;
        const auto size = static_cast<std::size_t>(LoadLittle<4>(p));
        p += 4;
        if (static_cast<std::size_t>(end - p) < size)
            return false;
        text = std::string_view(p, size);
        p += size;
        return true;
    }
    static bool NewListing(const char*& p, const char* end, std::uint32_t n,
                           std::vector<RasConn>& conns)
    {
        conns.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            HRASCONN handle = 0;
            std::string_view entry, type, device;
            if (!Handle(p, end, handle) || !Text(p, end, entry) || !Text(p, end, type) ||
                !Text(p, end, device))
                return false;
            RasConn& conn = conns.emplace_back();
            conn.handle = handle;
            conn.entryName = entry;
            conn.deviceType = type;
            conn.deviceName = device;
        }
        return true;
    }
    static bool ListingAgain(const char*& p, const char* end, std::uint32_t n,
                             std::vector<RasConn>& conns)
    {
        conns.resize(n);
        for (auto& c : conns) {
            if (!Handle(p, end, c.handle) || !TextAgain(p, end, c.entryName) ||
                !TextAgain(p, end, c.deviceType) || !TextAgain(p, end, c.deviceName))
                return false;
        }
        return true;
    }
    // A listing decoded again is mostly the same: what has not changed is
    // only read.
    template <typename Held> static bool TextAgain(const char*& p, const char* end, Held& s)
    {
        std::string_view text;
        if (!Text(p, end, text))
            return false;
        if (s != text)
            s.assign(text);
        return true;
    }

    bool Need(std::size_t n)
    {
        if (m_ok && m_in.size() < n)
            m_ok = false;
        return m_ok;
    }

    std::string_view m_in;
    bool m_ok = true;
};

bool HasHandleOnly(Op op)
{
    return op == Op::GetProjectionInfo || op == Op::HangUp || op == Op::GetConnectStatus ||
           op == Op::GetConnectionStatistics || op == Op::DropConnection;
}

bool HasNameOnly(Op op)
{
    return op == Op::ValidateEntryName || op == Op::GetEntryProperties || op == Op::RemoveAccount ||
           op == Op::StallLine;
}

bool HasValueOnly(Op op)
{
    return op == Op::EnumConnections || op == Op::SetDialDelay || op == Op::SetHangUpDelay ||
           op == Op::SetTrafficRate;
}

void WriteRequestBody(Writer& w, const Request& r)
{
    if (HasHandleOnly(r.op)) {
        w.U64(r.handle);
        return;
    }
    if (HasNameOnly(r.op)) {
        w.Str(r.name);
        return;
    }
    if (HasValueOnly(r.op)) {
        w.U64(r.value);
        return;
    }
    switch (r.op) {
    case Op::Dial:
        w.Str(r.name).Str(r.user).Str(r.password);
        break;
    case Op::SetEntryProperties:
        w.Str(r.name).Entry(r.entry);
        break;
    case Op::Notify:
        w.U64(r.value).U64(r.token).U64(r.handle).U32(r.flags);
        break;
    case Op::AddAccount:
        w.Str(r.name).Str(r.password);
        break;
    case Op::SetDevices:
        w.Devices(r.devices);
        break;
    case Op::FailNextDials:
        w.U32(static_cast<std::uint32_t>(r.count)).U32(r.flags).U8(r.withHandle ? 1 : 0);
        break;
    case Op::SetEcho:
        w.U64(r.value).U32(static_cast<std::uint32_t>(r.count));
        break;
    default: // EnumDevices, Subscribe, Snapshot, Shutdown: no body
        break;
    }
}

void ReadRequestBody(Reader& in, Request& r)
{
    if (HasHandleOnly(r.op)) {
        r.handle = in.U64();
        return;
    }
    if (HasNameOnly(r.op)) {
        r.name = in.Str();
        return;
    }
    if (HasValueOnly(r.op)) {
        r.value = in.U64();
        return;
    }
    switch (r.op) {
    case Op::Dial:
        r.name = in.Str();
        r.user = in.Str();
        r.password = in.Str();
        break;
    case Op::SetEntryProperties:
        r.name = in.Str();
        r.entry = in.Entry();
        break;
    case Op::Notify:
        r.value = in.U64();
        r.token = in.U64();
        r.handle = in.U64();
        r.flags = in.U32();
        break;
    case Op::AddAccount:
        r.name = in.Str();
        r.password = in.Str();
        break;
    case Op::SetDevices:
        r.devices = in.Devices();
        break;
    case Op::FailNextDials:
        r.count = static_cast<std::int32_t>(in.U32());
        r.flags = in.U32();
        r.withHandle = in.Bool();
        break;
    case Op::SetEcho:
        r.value = in.U64();
        r.count = static_cast<std::int32_t>(in.U32());
        break;
    default:
        break;
    }
}

void WriteSnapshot(Writer& w, const LineSnapshot& s)
{
    w.Devices(s.devices);
    w.U32(static_cast<std::uint32_t>(s.entries.size()));
    for (const auto& e : s.entries)
        w.Str(e.name).Entry(e.properties);
    w.U32(static_cast<std::uint32_t>(s.accounts.size()));
    for (const auto& a : s.accounts)
        w.Str(a);
    w.U32(s.dialDelayMs).U32(s.hangUpDelayMs).U64(s.trafficRate);
    w.U32(s.echoIntervalMs).U32(s.echoFailures);
    w.U32(static_cast<std::uint32_t>(s.failNextCount)).U32(s.failNextError);
    w.U8(s.failNextWithHandle ? 1 : 0);
    w.U32(static_cast<std::uint32_t>(s.connections.size()));
    for (const auto& c : s.connections) {
        w.U64(c.handle).Str(c.entryName).Str(c.userName).U32(c.state).U32(c.error);
        w.U8(c.listed ? 1 : 0).U8(c.stalled ? 1 : 0).Str(c.ipAddress);
        w.U64(c.stats.bytesSent).U64(c.stats.bytesReceived).U32(c.stats.connectDurationMs);
    }
}

void ReadSnapshot(Reader& in, LineSnapshot& s)
{
    s.devices = in.Devices();
    s.entries.resize(in.Count(4));
    for (auto& e : s.entries) {
        e.name = in.Str();
        e.properties = in.Entry();
    }
    s.accounts.resize(in.Count(4));
    for (auto& a : s.accounts)
        a = in.Str();
    s.dialDelayMs = in.U32();
    s.hangUpDelayMs = in.U32();
    s.trafficRate = in.U64();
    s.echoIntervalMs = in.U32();
    s.echoFailures = in.U32();
    s.failNextCount = static_cast<std::int32_t>(in.U32());
    s.failNextError = in.U32();
    s.failNextWithHandle = in.Bool();
    s.connections.resize(in.Count(8));
    for (auto& c : s.connections) {
        c.handle = in.U64();
        c.entryName = in.Str();
        c.userName = in.Str();
        c.state = in.U32();
        c.error = in.U32();
        c.listed = in.Bool();
        c.stalled = in.Bool();
        c.ipAddress = in.Str();
        c.stats.bytesSent = in.U64();
        c.stats.bytesReceived = in.U64();
        c.stats.connectDurationMs = in.U32();
    }
}

void WriteResponseBody(Writer& w, const Response& r)
{
    switch (r.op) {
    case Op::EnumConnections: {
        std::size_t bytes = 12;
        for (const auto& c : r.conns)
            bytes += 20 + c.entryName.size() + c.deviceType.size() + c.deviceName.size();
        w.Reserve(bytes);
        w.U64(r.count).U32(static_cast<std::uint32_t>(r.conns.size()));
        for (const auto& c : r.conns)
            w.U64(c.handle).Str(c.entryName).Str(c.deviceType).Str(c.deviceName);
        break;
    }
    case Op::GetProjectionInfo:
        w.U32(r.ip.error).Str(r.ip.ipAddress).Str(r.ip.serverIpAddress);
        break;
    case Op::Dial:
        w.U64(r.handle);
        break;
    case Op::GetConnectStatus:
        w.U32(r.status.state).U32(r.status.error);
        w.Str(r.status.deviceType).Str(r.status.deviceName);
        break;
    case Op::EnumDevices:
        w.Devices(r.devices);
        break;
    case Op::GetEntryProperties:
        w.Entry(r.entry);
        break;
    case Op::GetConnectionStatistics:
        w.U64(r.stats.bytesSent).U64(r.stats.bytesReceived).U32(r.stats.connectDurationMs);
        break;
    case Op::Subscribe:
        w.U64(r.subscriber);
        break;
    case Op::Snapshot:
        WriteSnapshot(w, r.snapshot);
        break;
    default:
        break;
    }
}

void ReadResponseBody(Reader& in, Response& r)
{
    switch (r.op) {
    case Op::EnumConnections:
        r.count = in.U64();
        in.Listing(r.conns);
        break;
    case Op::GetProjectionInfo:
        r.ip.error = in.U32();
        r.ip.ipAddress = in.Str();
        r.ip.serverIpAddress = in.Str();
        break;
    case Op::Dial:
        r.handle = in.U64();
        break;
    case Op::GetConnectStatus:
        r.status.state = in.U32();
        r.status.error = in.U32();
        r.status.deviceType = in.Str();
        r.status.deviceName = in.Str();
        break;
    case Op::EnumDevices:
        r.devices = in.Devices();
        break;
    case Op::GetEntryProperties:
        r.entry = in.Entry();
        break;
    case Op::GetConnectionStatistics:
        r.stats.bytesSent = in.U64();
        r.stats.bytesReceived = in.U64();
        r.stats.connectDurationMs = in.U32();
        break;
    case Op::Subscribe:
        r.subscriber = in.U64();
        break;
    case Op::Snapshot:
        ReadSnapshot(in, r.snapshot);
        break;
    default:
        break;
    }
}

} // namespace

bool IsKnownOp(std::uint8_t op)
{
    return (op >= 1 && op <= 12) || (op >= 32 && op <= 43);
}

std::string EncodeRequest(const Request& request)
{
    Writer w(static_cast<std::uint8_t>(request.op));
    w.U32(request.id);
    WriteRequestBody(w, request);
    return w.Take();
}

DecodeResult DecodeRequest(std::string_view payload, Request& request)
{
    request = Request{};
    Reader in(payload);
    const std::uint8_t tag = in.U8();
    request.id = in.U32();
    if (!in.Ok())
        return DecodeResult::Malformed;
    if (!IsKnownOp(tag))
        return (tag & kResponseBit) != 0 ? DecodeResult::Malformed : DecodeResult::UnknownOp;
    request.op = static_cast<Op>(tag);
    ReadRequestBody(in, request);
    return in.AtEnd() ? DecodeResult::Ok : DecodeResult::Malformed;
}

std::string EncodeResponse(const Response& response)
{
    Writer w(static_cast<std::uint8_t>(static_cast<std::uint8_t>(response.op) | kResponseBit));
    w.U32(response.id).U32(response.result);
    WriteResponseBody(w, response);
    return w.Take();
}

namespace {

bool DecodeResponseFields(std::string_view payload, Response& response)
{
    Reader in(payload);
    const std::uint8_t tag = in.U8();
    response.id = in.U32();
    response.result = in.U32();
    if (!in.Ok() || tag == kPushTag || (tag & kResponseBit) == 0)
        return false;
    const auto op = static_cast<std::uint8_t>(tag & ~kResponseBit);
    if (!IsKnownOp(op)) {
        // A refusal of something we did not ask: readable, but no body.
        response.op = Op{};
        return in.AtEnd();
    }
    response.op = static_cast<Op>(op);
    // A refusal carries no body: the caller sees the result alone.
    if (in.AtEnd()) {
        response.conns.clear();
        return true;
    }
    ReadResponseBody(in, response);
    return in.AtEnd();
}

} // namespace

bool DecodeResponse(std::string_view payload, Response& response)
{
    // A listing decoded again into the same response reuses its elements
    // and the room their strings have.
    std::vector<RasConn> conns = std::move(response.conns);
    response = Response{};
    conns.swap(response.conns);
    const bool ok = DecodeResponseFields(payload, response);
    if (!ok || response.op != Op::EnumConnections)
        response.conns.clear();
    return ok;
}

std::string EncodePush(std::uint64_t token)
{
    Writer w(kPushTag);
    w.U64(token);
    return w.Take();
}

bool DecodePush(std::string_view payload, std::uint64_t& token)
{
    Reader in(payload);
    const std::uint8_t tag = in.U8();
    token = in.U64();
    return tag == kPushTag && in.AtEnd();
}

std::string EncodeRefusal(std::string_view payload, std::uint32_t result)
{
    Reader in(payload);
    const std::uint8_t tag = in.U8();
    const std::uint32_t id = in.U32();
    Writer w(static_cast<std::uint8_t>((tag | kResponseBit) == kPushTag ? kResponseBit
                                                                        : (tag | kResponseBit)));
    w.U32(in.Ok() ? id : 0).U32(result);
    return w.Take();
}

namespace {

constexpr std::size_t kListingHead = 4 + 1 + 4 + 4 + 8 + 4; // length, tag, id, result, count, n
constexpr std::size_t kListingFixed = 8 + 3 * 4;            // handle and three text lengths

template <int Bytes> char* PutLittle(char* at, std::uint64_t v)
{
    StoreLittle<Bytes>(at, v);
    return at + Bytes;
}

char* PutText(char* at, std::string_view text)
{
    at = PutLittle<4>(at, text.size());
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

} // namespace

ListingEncoder::ListingEncoder(std::string& frame, std::uint32_t id) : m_frame(frame)
{
    m_frame.resize(kListingHead);
    char* at = m_frame.data() + 4;
    *at++ = static_cast<char>(static_cast<std::uint8_t>(Op::EnumConnections) | kResponseBit);
    PutLittle<4>(at, id);
}

void ListingEncoder::Reserve(std::size_t connections, std::size_t textBytes)
{
    m_frame.reserve(m_frame.size() + connections * kListingFixed + textBytes);
}

void ListingEncoder::Add(HRASCONN handle, std::string_view entryName, std::string_view deviceType,
                         std::string_view deviceName)
{
    AppendRecord(m_frame, handle, entryName, deviceType, deviceName);
    ++m_added;
}

void ListingEncoder::AddRecords(std::string_view records, std::size_t connections)
{
    m_frame.append(records);
    m_added += static_cast<std::uint32_t>(connections);
}

void ListingEncoder::AppendRecord(std::string& to, HRASCONN handle, std::string_view entryName,
                                  std::string_view deviceType, std::string_view deviceName)
{
    const std::size_t at = to.size();
    to.resize(at + RecordBytes(entryName.size() + deviceType.size() + deviceName.size()));
    char* p = PutLittle<8>(to.data() + at, handle);
    p = PutText(p, entryName);
    p = PutText(p, deviceType);
    PutText(p, deviceName);
}

std::size_t ListingEncoder::RecordBytes(std::size_t textBytes)
{
    return kListingFixed + textBytes;
}

void ListingEncoder::Clear()
{
    m_frame.resize(kListingHead);
    m_added = 0;
}

void ListingEncoder::Finish(std::uint32_t result, std::uint64_t count)
{
    char* at = m_frame.data();
    at = PutLittle<4>(at, m_frame.size() - 4);
    at += 1 + 4; // tag, id
    at = PutLittle<4>(at, result);
    at = PutLittle<8>(at, count);
    PutLittle<4>(at, m_added);
}

std::string Frame(std::string_view payload)
{
    std::string out;
    out.reserve(payload.size() + 4);
    const auto n = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    out.append(payload);
    return out;
}

} // namespace ras::line
