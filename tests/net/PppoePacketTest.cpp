#include "platform/net/PppoePacket.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace net::pppoe;

const Mac kHost = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const Mac kAc = {0x02, 0x00, 0x00, 0x00, 0x00, 0xAC};
const std::vector<std::uint8_t> kUniq = {1, 2, 3, 4, 5, 6, 7, 8};

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
}

void Tag(Bytes& b, std::uint16_t type, const std::string& value)
{
    Put16(b, type);
    Put16(b, value.size());
    b.insert(b.end(), value.begin(), value.end());
}

void UniqTag(Bytes& b, const Bytes& uniq)
{
    Put16(b, kTagHostUniq);
    Put16(b, uniq.size());
    b.insert(b.end(), uniq.begin(), uniq.end());
}

// A frame to `dst` from `src` with `payload`; `length` overrides the
// PPPoE length field when not negative.
Bytes Frame(const Bytes& payload, long length = -1, std::uint8_t code = kCodePado, Mac dst = kHost,
            Mac src = kAc, std::uint16_t session = 0, std::uint16_t etherType = kEtherTypeDiscovery,
            std::uint8_t verType = kVerType)
{
    Bytes f;
    for (const std::uint8_t b : dst)
        f.push_back(b);
    for (const std::uint8_t b : src)
        f.push_back(b);
    Put16(f, etherType);
    f.push_back(verType);
    f.push_back(code);
    Put16(f, session);
    Put16(f, length < 0 ? payload.size() : static_cast<std::size_t>(length));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

Bytes GoodPayload()
{
    Bytes p;
    Tag(p, kTagServiceName, "internet");
    Tag(p, kTagAcName, "BRAS-01");
    Tag(p, kTagServiceName, "iptv");
    Tag(p, 0x0104, "cookie-bytes");
    UniqTag(p, kUniq);
    return p;
}

TEST(PppoePacket, PadiIsABroadcastDiscoveryWithServiceAndHostUniq)
{
    const Bytes padi = BuildPadi(kHost, kUniq, "internet");
    ASSERT_EQ(padi.size(), 14u + 6u + 4u + 8u + 4u + 8u);
    EXPECT_EQ(Bytes(padi.begin(), padi.begin() + 6), Bytes(6, 0xff));
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(padi[6 + i], kHost[i]);
    EXPECT_EQ(padi[12], 0x88);
    EXPECT_EQ(padi[13], 0x63);
    EXPECT_EQ(padi[14], 0x11);
    EXPECT_EQ(padi[15], kCodePadi);
    EXPECT_EQ(padi[16], 0);
    EXPECT_EQ(padi[17], 0);
    EXPECT_EQ((padi[18] << 8) | padi[19], 4 + 8 + 4 + 8);
    EXPECT_EQ((padi[20] << 8) | padi[21], kTagServiceName);
    EXPECT_EQ((padi[22] << 8) | padi[23], 8);
    EXPECT_EQ(std::string(padi.begin() + 24, padi.begin() + 32), "internet");
    EXPECT_EQ((padi[32] << 8) | padi[33], kTagHostUniq);
    EXPECT_EQ(Bytes(padi.begin() + 36, padi.end()), kUniq);

    const Bytes any = BuildPadi(kHost, {}, "");
    ASSERT_EQ(any.size(), 14u + 6u + 4u); // one empty Service-Name: any service
    EXPECT_EQ((any[18] << 8) | any[19], 4);
}

TEST(PppoePacket, ReadsTheOffer)
{
    Rejection why = Rejection::TooShort;
    auto pado = ParsePado(Frame(GoodPayload()), kHost, kUniq, &why);
    ASSERT_TRUE(pado.has_value());
    EXPECT_EQ(why, Rejection::None);
    EXPECT_EQ(pado->acName, "BRAS-01");
    EXPECT_EQ(pado->services, (std::vector<std::string>{"internet", "iptv"}));
    EXPECT_EQ(MacText(pado->concentrator), "02-00-00-00-00-AC");
}

TEST(PppoePacket, EthernetPaddingAfterThePayloadIsIgnored)
{
    Bytes f = Frame(GoodPayload());
    f.resize(f.size() + 30, 0xEE);
    EXPECT_TRUE(ParsePado(f, kHost, kUniq).has_value());
}

TEST(PppoePacket, EndOfListEndsTheTags)
{
    Bytes p = GoodPayload();
    Tag(p, kTagEndOfList, "");
    p.push_back(0x01); // garbage after the end of the list
    EXPECT_TRUE(ParsePado(Frame(p), kHost, kUniq).has_value());
}

struct BadCase
{
    const char* name;
    Bytes frame;
    Rejection why;
};

std::vector<BadCase> BadCases()
{
    std::vector<BadCase> cases;
    const Bytes good = GoodPayload();
    cases.push_back({"Empty", {}, Rejection::TooShort});
    Bytes headersOnly = Frame({});
    headersOnly.pop_back();
    cases.push_back({"CutInTheHeader", headersOnly, Rejection::TooShort});
    cases.push_back({"OtherEtherType", Frame(good, -1, kCodePado, kHost, kAc, 0, 0x8864),
                     Rejection::NotDiscovery});
    cases.push_back({"ToAnotherHost", Frame(good, -1, kCodePado, kAc, kAc), Rejection::NotForUs});
    cases.push_back({"FromAGroupAddress",
                     Frame(good, -1, kCodePado, kHost, {0x01, 0, 0x5e, 0, 0, 1}),
                     Rejection::BadSource});
    cases.push_back({"Version2",
                     Frame(good, -1, kCodePado, kHost, kAc, 0, kEtherTypeDiscovery, 0x21),
                     Rejection::BadVersion});
    cases.push_back({"Padi", Frame(good, -1, kCodePadi), Rejection::NotPado});
    cases.push_back({"Pads", Frame(good, -1, 0x65), Rejection::NotPado});
    cases.push_back(
        {"WithASession", Frame(good, -1, kCodePado, kHost, kAc, 0x1234), Rejection::HasSession});
    cases.push_back({"LengthPastTheEnd", Frame(good, static_cast<long>(good.size()) + 1),
                     Rejection::LengthPastEnd});
    cases.push_back({"LengthAtMost", Frame(good, 0xffff), Rejection::LengthPastEnd});
    Bytes truncatedHeader = good;
    truncatedHeader.push_back(0x01);
    truncatedHeader.push_back(0x02);
    truncatedHeader.push_back(0x00);
    cases.push_back({"TruncatedTagHeader", Frame(truncatedHeader), Rejection::TagPastEnd});
    Bytes pastEnd = good;
    Put16(pastEnd, kTagAcName);
    Put16(pastEnd, 10);
    pastEnd.insert(pastEnd.end(), {'a', 'b', 'c'});
    cases.push_back({"TagLengthPastTheEnd", Frame(pastEnd), Rejection::TagPastEnd});
    // A full-size frame whose one tag claims the 1,500 bytes of a tag list.
    Bytes huge;
    Put16(huge, kTagAcName);
    Put16(huge, 1500);
    huge.resize(kMaxPayload, 'x');
    cases.push_back({"TagListOf1500Bytes", Frame(huge), Rejection::TagPastEnd});
    Bytes wrongUniq;
    Tag(wrongUniq, kTagAcName, "BRAS-01");
    UniqTag(wrongUniq, {9, 9, 9});
    cases.push_back({"AnotherHostUniq", Frame(wrongUniq), Rejection::WrongHostUniq});
    Bytes noUniq;
    Tag(noUniq, kTagAcName, "BRAS-01");
    cases.push_back({"NoHostUniq", Frame(noUniq), Rejection::WrongHostUniq});
    Bytes noName;
    Tag(noName, kTagServiceName, "internet");
    UniqTag(noName, kUniq);
    cases.push_back({"NoAcName", Frame(noName), Rejection::NoAcName});
    Bytes error = good;
    Tag(error, kTagGenericError, "out of sessions");
    cases.push_back({"GenericError", Frame(error), Rejection::ErrorTag});
    return cases;
}

class PppoeBadPacket : public testing::TestWithParam<BadCase>
{
};

TEST_P(PppoeBadPacket, IsRejectedWithItsReason)
{
    Rejection why = Rejection::None;
    EXPECT_FALSE(ParsePado(GetParam().frame, kHost, kUniq, &why).has_value());
    EXPECT_EQ(why, GetParam().why);
}

INSTANTIATE_TEST_SUITE_P(Frames, PppoeBadPacket, testing::ValuesIn(BadCases()),
                         [](const testing::TestParamInfo<BadCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(PppoePacket, EveryCutOfAGoodOfferIsRejectedWithoutReadingPastIt)
{
    const Bytes f = Frame(GoodPayload());
    for (std::size_t size = 0; size < f.size(); ++size) {
        // A copy of exactly `size` bytes, so that a read past it is a fault
        // under the address sanitizer.
        const Bytes cut(f.begin(), f.begin() + static_cast<long>(size));
        EXPECT_FALSE(ParsePado(cut, kHost, kUniq).has_value()) << size;
    }
}

} // namespace
