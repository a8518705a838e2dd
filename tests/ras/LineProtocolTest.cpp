/*
 * Holds the wire format of the line service to its rules: requests, responses, pushes and the
 * frame around them. Most tests encode a value, decode it again and compare; others cut or alter
 * the encoded bytes and expect a refusal. Sample, Same and kAllOps carry the request tests, so an
 * op takes part once it is in the list and has its fields filled in Sample. The listing of
 * connections gets tests of its own, since it can also be written by ListingEncoder, which must
 * give the same bytes as EncodeResponse.
 */
#include "platform/ras/LineProtocol.h"

#include <gtest/gtest.h>

namespace {

using namespace ras;
using namespace ras::line;

// Fills the fields that belong to the op with values other than their defaults, so that a field
// lost on the wire shows up in Same. The switch has no default label: an op without a case would
// go out with nothing but op and id set, and the tests would check little of it.
Request Sample(Op op)
{
    Request r;
    r.op = op;
    // Four different bytes, so an id with bytes swapped or dropped comes back as another number.
    r.id = 0x01020304;
    switch (op) {
    case Op::EnumConnections:
    case Op::SetDialDelay:
    case Op::SetHangUpDelay:
    case Op::SetTrafficRate:
        r.value = 0x1122334455667788ull;
        break;
    case Op::GetProjectionInfo:
    case Op::HangUp:
    case Op::GetConnectStatus:
    case Op::GetConnectionStatistics:
    case Op::DropConnection:
        r.handle = 0xABCDEF0012345678ull;
        break;
    case Op::Dial:
        r.name = "pppoe_quimbel_default_entry";
        r.user = "\xC4\xAC\xC8\xCF user";
        // The length is given because the text holds a zero byte; without it the string would end
        // after "pa" and the test would miss a decoder that stops at zero.
        r.password = std::string("pa\0ss", 5);
        break;
    case Op::ValidateEntryName:
    case Op::GetEntryProperties:
    case Op::RemoveAccount:
    case Op::StallLine:
        r.name = "name";
        break;
    case Op::SetEntryProperties:
        r.name = "e";
        r.entry = {0x210, 4, 1, "pppoe", "WAN Miniport (PPPOE)", 5};
        break;
    case Op::Notify:
        r.value = 99;
        r.token = 7;
        r.handle = kAnyConnection;
        r.flags = kRasCnConnection;
        break;
    case Op::AddAccount:
        r.name = "demo";
        r.password = "demo123";
        break;
    case Op::SetDevices:
        // Two types that differ only in case must come back as they were sent, in the same order.
        r.devices = {{"pppoe", "A"}, {"PPPoE", "B"}};
        break;
    case Op::FailNextDials:
        r.count = 3;
        r.flags = 678;
        r.withHandle = true;
        break;
    case Op::SetEcho:
        r.value = 0x0102030405060708ull;
        r.count = 3;
        break;
    case Op::EnumDevices:
    case Op::Subscribe:
    case Op::Snapshot:
    case Op::Shutdown:
        break;
    }
    return r;
}

bool Same(const Request& a, const Request& b)
{
    // The sizes are compared first, and the loop runs only while devices is true, so b.devices is
    // not read past its end when the lists differ in length.
    bool devices = a.devices.size() == b.devices.size();
    for (std::size_t i = 0; devices && i < a.devices.size(); ++i)
        devices = a.devices[i].deviceType == b.devices[i].deviceType &&
                  a.devices[i].deviceName == b.devices[i].deviceName;
    return a.op == b.op && a.id == b.id && a.handle == b.handle && a.value == b.value &&
           a.token == b.token && a.flags == b.flags && a.count == b.count &&
           a.withHandle == b.withHandle && a.name == b.name && a.user == b.user &&
           a.password == b.password && a.entry.options == b.entry.options &&
           a.entry.netProtocols == b.entry.netProtocols &&
           a.entry.framingProtocol == b.entry.framingProtocol &&
           a.entry.deviceType == b.entry.deviceType && a.entry.deviceName == b.entry.deviceName &&
           a.entry.entryType == b.entry.entryType && devices;
}

// Kept by hand: an op left out here is not noticed by the loops below, which then simply pass
// without it.
const Op kAllOps[] = {Op::EnumConnections,
                      Op::GetProjectionInfo,
                      Op::Dial,
                      Op::HangUp,
                      Op::GetConnectStatus,
                      Op::EnumDevices,
                      Op::ValidateEntryName,
                      Op::SetEntryProperties,
                      Op::GetEntryProperties,
                      Op::GetConnectionStatistics,
                      Op::Subscribe,
                      Op::Notify,
                      Op::AddAccount,
                      Op::RemoveAccount,
                      Op::SetDevices,
                      Op::SetDialDelay,
                      Op::SetHangUpDelay,
                      Op::SetTrafficRate,
                      Op::FailNextDials,
                      Op::DropConnection,
                      Op::Snapshot,
                      Op::Shutdown,
                      Op::SetEcho,
                      Op::StallLine};

TEST(LineProtocol, EveryRequestSurvivesTheWire)
{
    for (Op op : kAllOps) {
        SCOPED_TRACE(static_cast<int>(op));
        const Request sent = Sample(op);
        Request got;
        ASSERT_EQ(DecodeRequest(EncodeRequest(sent), got), DecodeResult::Ok);
        EXPECT_TRUE(Same(sent, got));
    }
}

TEST(LineProtocol, EveryCutOfARequestIsMalformedAndExtraBytesToo)
{
    for (Op op : kAllOps) {
        SCOPED_TRACE(static_cast<int>(op));
        const std::string whole = EncodeRequest(Sample(op));
        Request got;
        // The cuts run from no bytes at all to all but the last one. Whatever the op, a shorter
        // payload must not pass for a whole request with empty fields.
        for (std::size_t n = 0; n < whole.size(); ++n)
            EXPECT_EQ(DecodeRequest(std::string_view(whole).substr(0, n), got),
                      DecodeResult::Malformed)
                << n;
        // One byte too many is damage as well, so the decoder has to check that it has used up the
        // payload.
        EXPECT_EQ(DecodeRequest(whole + '\0', got), DecodeResult::Malformed);
    }
}

TEST(LineProtocol, DamagedRequestsTable)
{
    struct Case
    {
        const char* what;
        std::string payload;
        DecodeResult result;
    };
    std::string badBool = EncodeRequest(Sample(Op::FailNextDials));
    // The last byte of this request is withHandle. Its value 2 is neither false nor true, and it
    // must be refused rather than taken as true.
    badBool.back() = 2;
    std::string hugeCount(1, static_cast<char>(Op::SetDevices));
    // After the tag and a zero id comes a count of 0xFFFFFFFF devices with no bytes behind it. The
    // decoder has to hold the count against what is left before it makes room for that many.
    hugeCount += std::string(4, '\0') + std::string("\xff\xff\xff\xff", 4);
    std::string hugeText(1, static_cast<char>(Op::ValidateEntryName));
    // The length bytes claim far more text than the three bytes that follow.
    hugeText += std::string(4, '\0') + std::string("\xff\xff\xff\x7f", 4) + "abc";
    // A tag without its four id bytes is Malformed, while an unknown tag with a whole id is
    // UnknownOp. The tags 0x83 and 0xff, which mark a response and a push, count as damage and not
    // as unknown ops. The zero bytes need the explicit length 5, or the strings would end early.
    const Case cases[] = {
        {"empty", "", DecodeResult::Malformed},
        {"tag only", std::string(1, '\x03'), DecodeResult::Malformed},
        {"unknown op", std::string("\x63\0\0\0\0", 5), DecodeResult::UnknownOp},
        {"op zero", std::string("\0\0\0\0\0", 5), DecodeResult::UnknownOp},
        {"a response", std::string("\x83\0\0\0\0", 5), DecodeResult::Malformed},
        {"a push", std::string("\xff\0\0\0\0", 5), DecodeResult::Malformed},
        {"bool out of range", badBool, DecodeResult::Malformed},
        {"count beyond the payload", hugeCount, DecodeResult::Malformed},
        {"text beyond the payload", hugeText, DecodeResult::Malformed},
    };
    for (const Case& c : cases) {
        Request got;
        EXPECT_EQ(DecodeRequest(c.payload, got), c.result) << c.what;
    }
}

TEST(LineProtocol, ResponsesSurviveTheWire)
{
    Response sent;
    sent.op = Op::EnumConnections;
    sent.id = 42;
    sent.result = kErrorBufferTooSmall;
    // The count is a field of its own and need not match the listing: 21 is sent with one
    // connection, and both must arrive, even beside an error result.
    sent.count = 21;
    sent.conns = {{5, "e", "pppoe", "dev"}};
    Response got;
    ASSERT_TRUE(DecodeResponse(EncodeResponse(sent), got));
    EXPECT_EQ(got.op, Op::EnumConnections);
    EXPECT_EQ(got.id, 42u);
    EXPECT_EQ(got.result, kErrorBufferTooSmall);
    EXPECT_EQ(got.count, 21u);
    ASSERT_EQ(got.conns.size(), 1u);
    EXPECT_EQ(got.conns[0].deviceName, "dev");

    Response snap;
    snap.op = Op::Snapshot;
    snap.snapshot.accounts = {"demo"};
    snap.snapshot.failNextCount = 2;
    snap.snapshot.echoIntervalMs = 10'000;
    snap.snapshot.echoFailures = 3;
    LineConnectionInfo info;
    info.handle = 9;
    info.listed = true;
    info.stalled = true;
    // This value needs more than 32 bits, so a counter narrowed on the way would come back as 0.
    info.stats.bytesReceived = 1ull << 40;
    snap.snapshot.connections = {info};
    // The response decoded before is used again, so the snapshot has to replace what was in it.
    ASSERT_TRUE(DecodeResponse(EncodeResponse(snap), got));
    ASSERT_EQ(got.snapshot.connections.size(), 1u);
    EXPECT_EQ(got.snapshot.connections[0].stats.bytesReceived, 1ull << 40);
    EXPECT_EQ(got.snapshot.failNextCount, 2);
    EXPECT_EQ(got.snapshot.echoIntervalMs, 10'000u);
    EXPECT_EQ(got.snapshot.echoFailures, 3u);
    EXPECT_TRUE(got.snapshot.connections[0].stalled);
    EXPECT_TRUE(got.snapshot.connections[0].listed);
    EXPECT_EQ(got.snapshot.accounts, std::vector<std::string>{"demo"});

    const std::string whole = EncodeResponse(snap);
    // A cut may decode, but then it must not show the one connection. As got still holds that
    // connection from the decoding above, a decoder that reports success without clearing it fails
    // here.
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(DecodeResponse(std::string_view(whole).substr(0, n), got) &&
                     got.snapshot.connections.size() == 1)
            << n;
}

// A response decoded again reuses its listing's elements: what it holds
// afterwards is the new answer's listing alone, or nothing.
TEST(LineProtocol, ADecodedResponseHoldsOnlyItsOwnListing)
{
    Response longer;
    longer.op = Op::EnumConnections;
    longer.id = 1;
    longer.conns = {{1, "first entry with a long name", "pppoe", "WAN Miniport (PPPOE)"},
                    {2, "second", "pppoe", "eth0"},
                    {3, "third", "pppoe", "eth1"}};
    Response shorter = longer;
    shorter.conns = {{7, "e", "pppoe", "d"}};
    Response sameSizes = longer; // only the bytes differ
    // One byte changes in each text while its length stays: "second" becomes "secon!", "pppoe"
    // becomes "Pppoe" and "eth0" becomes "et#0". A decoder that keeps an old text because the size
    // matches is caught. The texts must not be empty, as back and front need a character.
    for (RasConn& c : sameSizes.conns) {
        std::string entry = c.entryName.str();
        std::string type = c.deviceType.str();
        std::string device = c.deviceName.str();
        entry.back() = '!';
        type.front() = 'P';
        device[device.size() / 2] = '#';
        c = {c.handle, entry, type, device};
    }
    Response refused;
    refused.op = Op::EnumConnections;
    refused.id = 1;
    refused.result = kErrorBufferTooSmall;
    Response other;
    other.op = Op::Dial;
    other.id = 1;
    other.handle = 9;
    // Without its last byte the listing breaks off in the third device name, after two connections
    // that could be read whole; even those must not stay behind.
    std::string damaged = EncodeResponse(longer);
    damaged.pop_back();

    struct Case
    {
        const char* what;
        std::string payload;
        bool decodes;
        std::vector<RasConn> listing;
    };
    const std::vector<Case> cases = {
        {"a shorter listing", EncodeResponse(shorter), true, shorter.conns},
        {"texts of the same sizes", EncodeResponse(sameSizes), true, sameSizes.conns},
        {"the same listing", EncodeResponse(longer), true, longer.conns},
        {"a longer listing", EncodeResponse(longer), true, longer.conns},
        {"a listing refused without a body", EncodeResponse(refused), true, {}},
        {"another operation", EncodeResponse(other), true, {}},
        {"a damaged listing", damaged, false, {}},
    };
    for (const Case& c : cases) {
        Response got;
        // Puts three connections into the response first, so that every case starts with old
        // elements to replace or remove.
        ASSERT_TRUE(DecodeResponse(EncodeResponse(longer), got));
        EXPECT_EQ(DecodeResponse(c.payload, got), c.decodes) << c.what;
        // Stops the test when the sizes differ, as the loop below indexes got.conns by the
        // expected listing.
        ASSERT_EQ(got.conns.size(), c.listing.size()) << c.what;
        for (std::size_t i = 0; i < c.listing.size(); ++i) {
            EXPECT_EQ(got.conns[i].handle, c.listing[i].handle) << c.what;
            EXPECT_EQ(got.conns[i].entryName, c.listing[i].entryName) << c.what;
            EXPECT_EQ(got.conns[i].deviceType, c.listing[i].deviceType) << c.what;
            EXPECT_EQ(got.conns[i].deviceName, c.listing[i].deviceName) << c.what;
        }
    }
}

// The listing's own loop reads the connections: every cut of a listing
// past the result is damage, and so is a text running past the end.
TEST(LineProtocol, EveryCutOfAListingIsDamage)
{
    Response listing;
    listing.op = Op::EnumConnections;
    listing.id = 3;
    listing.count = 2;
    listing.conns = {{1, "home", "pppoe", "WAN Miniport (PPPOE)"}, {2, "", "pppoe", "eth0"}};
    const std::string whole = EncodeResponse(listing);
    // Tag, id and result take 1 + 4 + 4 = 9 bytes. The cuts start at 10, with one byte of the
    // count present, so the bare header is left out of this test.
    for (std::size_t cut = 10; cut < whole.size(); ++cut) {
        Response got;
        EXPECT_FALSE(DecodeResponse(whole.substr(0, cut), got)) << cut;
        EXPECT_TRUE(got.conns.empty()) << cut;
    }
    std::string tooLong = whole;
    // The index comes to 29. With 0x7f there, the name "home" claims at least 127 bytes, more than
    // the listing has left.
    tooLong[1 + 4 + 4 + 8 + 4 + 8] =
        '\x7f'; // tag, id, result, counts, handle: the first name's length
    Response got;
    EXPECT_FALSE(DecodeResponse(tooLong, got));
    // Decodes into the response that has just been refused: a failure must not spoil it for the
    // next answer.
    ASSERT_TRUE(DecodeResponse(whole, got));
    EXPECT_EQ(got.conns.size(), 2u);
    EXPECT_EQ(got.conns[0].deviceName, "WAN Miniport (PPPOE)");
    EXPECT_EQ(got.conns[1].deviceName, "eth0");
}

// The service writes listings straight from its connections; the bytes
// must be those of the plain encoder for the same listing.
TEST(LineProtocol, AListingWrittenAsItIsWalkedIsTheEncodedResponse)
{
    // A length of 256 does not fit into one byte, and the bytes lie outside ASCII.
    const std::string longName(256, '\xb5');
    struct Case
    {
        const char* what;
        std::uint32_t result;
        std::uint64_t count;
        std::vector<RasConn> conns;
    };
    const std::vector<Case> cases = {
        {"nothing listed", kSuccess, 0, {}},
        {"one line", kSuccess, 1, {{0x1234567890abcdefull, "home", "pppoe", "WAN Miniport"}}},
        {"several, empty and long texts",
         kSuccess,
         3,
         {{1, "", "", ""},
          {2, longName, "pppoe", longName},
          {~0ull, "x", "t", std::string(1, '\0')}}},
        {"too many for the capacity", kErrorBufferTooSmall, 40000, {}},
    };
    // Starts with old text because the encoder has to replace what the frame holds, not append to
    // it.
    std::string frame = "left over from an earlier, longer listing of many lines";
    for (const Case& c : cases) {
        Response plain;
        plain.op = Op::EnumConnections;
        plain.id = 0xA1B2C3D4;
        plain.result = c.result;
        plain.count = c.count;
        plain.conns = c.conns;
        // The encoder writes into the caller's frame, which is complete only after Finish.
        ListingEncoder out(frame, plain.id);
        out.Reserve(c.conns.size(), 0); // a short estimate grows as needed
        for (const RasConn& conn : c.conns)
            out.Add(conn.handle, conn.entryName, conn.deviceType, conn.deviceName);
        // Result and count come last, when the connections have been walked, though both stand
        // before them on the wire.
        out.Finish(c.result, c.count);
        // The encoder's output includes the length header, so the plain response has to be framed
        // before the two are compared.
        EXPECT_EQ(frame, Frame(EncodeResponse(plain))) << c.what;
        // The same from records made beforehand, handed over in runs of
        // every length.
        for (std::size_t run = 1; run <= std::max<std::size_t>(c.conns.size(), 1); ++run) {
            // Writes over the frame just checked, which already holds the right bytes; the
            // assertion after it relies on the encoder starting anew.
            ListingEncoder fromRecords(frame, plain.id);
            fromRecords.Reserve(0, 0);
            for (std::size_t at = 0; at < c.conns.size(); at += run) {
                std::string records;
                // The last run may be shorter: with three connections and runs of two, the first
                // takes 0 and 1 and the second ends at min(3, 4) = 3 with one record.
                const std::size_t end = std::min(c.conns.size(), at + run);
                for (std::size_t i = at; i < end; ++i)
                    ListingEncoder::AppendRecord(records, c.conns[i].handle, c.conns[i].entryName,
                                                 c.conns[i].deviceType, c.conns[i].deviceName);
                // The records are bare bytes, so their number is passed along with them.
                fromRecords.AddRecords(records, end - at);
            }
            fromRecords.Finish(c.result, c.count);
            EXPECT_EQ(frame, Frame(EncodeResponse(plain))) << c.what << ", runs of " << run;
        }
    }
    // Connections added and then cleared leave the refusal's bytes.
    Response refused;
    refused.op = Op::EnumConnections;
    refused.id = 5;
    refused.result = kErrorBufferTooSmall;
    refused.count = 2;
    // The id must equal refused.id, as it is part of the bytes compared.
    ListingEncoder out(frame, 5);
    out.Add(1, "a", "b", "c");
    out.Clear();
    out.Finish(kErrorBufferTooSmall, 2);
    EXPECT_EQ(frame, Frame(EncodeResponse(refused)));
}

TEST(LineProtocol, RefusalsCarryTheIdAndResult)
{
    Request r = Sample(Op::Dial);
    r.id = 77;
    std::string damaged = EncodeRequest(r);
    // Only the end of the request is gone. Its tag and id are still readable, so the refusal can
    // name the op and the id the caller waits for.
    damaged.pop_back();
    Response got;
    ASSERT_TRUE(DecodeResponse(EncodeRefusal(damaged, kErrorInvalidParameter), got));
    EXPECT_EQ(got.id, 77u);
    EXPECT_EQ(got.op, Op::Dial);
    EXPECT_EQ(got.result, kErrorInvalidParameter);

    // A payload of one byte has no id to give back, and the refusal carries 0 instead.
    ASSERT_TRUE(DecodeResponse(EncodeRefusal("\x7f", kErrorInvalidFunction), got));
    EXPECT_EQ(got.id, 0u);
    EXPECT_EQ(got.result, kErrorInvalidFunction);
}

TEST(LineProtocol, PushesAndFrames)
{
    std::uint64_t token = 0;
    ASSERT_TRUE(DecodePush(EncodePush(0xFEEDull), token));
    EXPECT_EQ(token, 0xFEEDull);
    // A push has to end with its token; one more byte makes it invalid, and a response is not
    // taken for a push.
    EXPECT_FALSE(DecodePush(EncodePush(1) + "x", token));
    EXPECT_FALSE(DecodePush(EncodeResponse(Response{}), token));
    // The header is the payload's length in four bytes, low byte first, and does not count itself:
    // 3 for "abc", 7 bytes in all.
    EXPECT_EQ(Frame("abc"), std::string("\x03\0\0\0abc", 7));
}

} // namespace
