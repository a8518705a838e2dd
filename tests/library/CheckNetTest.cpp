#include "HalvexTestSupport.h"

#include <gmock/gmock.h>

using testing::ElementsAreArray;

namespace halvextest {
namespace {

class CheckNet : public HalvexTest
{
protected:
    void SetUp() override
    {
        HalvexTest::SetUp();
        CreateDefaultEntry();
        AddEntry("office_vpn");
    }

    // Labels as a previous refresh left them.
    void PresetLabels()
    {
        m_sink.SetText(IStatusSink::kIpAddress, "1.2.3.4");
        m_sink.SetText(IStatusSink::kConnectionName, "old");
        m_sink.SetText(IStatusSink::kNetworkState, "old state");
        m_sink.ClearEvents();
    }
};

TEST_F(CheckNet, NoConnectionAtAllEmptiesAddressAndName)
{
    PresetLabels();
    EXPECT_EQ(CDial::CheckNet(), kNetworkNone);
    EXPECT_THAT(m_sink.Events(),
                ElementsAreArray({"text 1013=", "text 1014=", "text 1015=网络未连接"}));
}

TEST_F(CheckNet, OnlyOtherEntriesLeaveAddressAndNameAlone)
{
    DialOutside("office_vpn");
    PresetLabels();
    EXPECT_EQ(CDial::CheckNet(), kNetworkDialUp);
    EXPECT_THAT(m_sink.Events(), ElementsAreArray({"text 1015=采用RAS拨号连接上网"}));
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kIpAddress), "1.2.3.4");
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kConnectionName), "old");
}

TEST_F(CheckNet, OneMatchingConnectionAmongOthersShowsItsAddress)
{
    DialOutside("office_vpn");
    const ras::HRASCONN own = DialOutside(kDefaultEntryName);
    ras::RasPppIp ip;
    ASSERT_EQ(m_engine->GetProjectionInfo(own, ip), ras::kSuccess);
    PresetLabels();

    EXPECT_EQ(CDial::CheckNet(), kNetworkDialUp);
    EXPECT_THAT(m_sink.Events(),
                ElementsAreArray({"text 1013=" + ip.ipAddress,
                                  std::string("text 1014=pppoe_quimbel_default_entry"),
                                  std::string("text 1015=采用RAS拨号连接上网")}));
}

TEST_F(CheckNet, SeveralMatchingConnectionsLeaveTheLastOnesValues)
{
    // A failed dial's handle that is still being hung up is listed with the
    // entry's name and has no address yet; the live line comes after it.
    HangUpsTake(std::chrono::minutes(1));
    ASSERT_EQ(m_engine->FailNextDials(1, ras::kErrorNoAnswer, true), ras::kSuccess);
    ras::HRASCONN failed = 0;
    ASSERT_EQ(m_engine->Dial({kDefaultEntryName, kUser, kPassword}, failed), ras::kErrorNoAnswer);
    ASSERT_NE(failed, 0u);
    const ras::HRASCONN live = DialOutside(kDefaultEntryName);
    ASSERT_EQ(m_engine->HangUp(failed), ras::kSuccess);
    ras::RasPppIp ip;
    ASSERT_EQ(m_engine->GetProjectionInfo(live, ip), ras::kSuccess);
    PresetLabels();

    CDial::CheckNet();
    EXPECT_THAT(m_sink.Events(),
                ElementsAreArray({std::string("text 1013="),
                                  std::string("text 1014=pppoe_quimbel_default_entry"),
                                  "text 1013=" + ip.ipAddress,
                                  std::string("text 1014=pppoe_quimbel_default_entry"),
                                  std::string("text 1015=采用RAS拨号连接上网")}));
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kIpAddress), ip.ipAddress);
}

TEST_F(CheckNet, FailingEnumerationLeavesAddressAndName)
{
    DialOutside(kDefaultEntryName);
    m_faulty->m_enumConnectionsError = ras::kErrorRasmanCannotInitialize;
    PresetLabels();
    CDial::CheckNet();
    EXPECT_THAT(m_sink.Events(), ElementsAreArray({"text 1015=采用RAS拨号连接上网"}));
}

TEST_F(CheckNet, MoreConnectionsThanTheFirstBufferStillRefreshTheLabels)
{
    for (int i = 0; i < 12; ++i) {
        AddEntry("other_" + std::to_string(i));
        DialOutside("other_" + std::to_string(i));
    }
    const ras::HRASCONN own = DialOutside(kDefaultEntryName);
    ras::RasPppIp ip;
    ASSERT_EQ(m_engine->GetProjectionInfo(own, ip), ras::kSuccess);
    PresetLabels();

    CDial::CheckNet();
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kIpAddress), ip.ipAddress);
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kConnectionName), kDefaultEntryName);
}

struct KindCase
{
    bool followRas, lan, proxy, other;
    int kind;
    const char* stateText; // null: label 1015 untouched
};

class NetworkKinds : public CheckNet, public testing::WithParamInterface<KindCase>
{
};

TEST_P(NetworkKinds, FirstFlagDecidesAndKindFourKeepsTheLabel)
{
    const KindCase& c = GetParam();
    DialOutside("office_vpn");
    m_net->m_followRas = c.followRas;
    m_net->m_lan = c.lan;
    m_net->m_proxy = c.proxy;
    m_net->m_otherConnection = c.other;
    PresetLabels();

    CConnectManage manager;
    EXPECT_EQ(manager.CheckNetType(), c.kind);
    EXPECT_TRUE(m_sink.Events().empty()); // CheckNetType touches no window
    EXPECT_EQ(manager.CheckNet(), c.kind);
    if (c.stateText == nullptr) {
        EXPECT_TRUE(m_sink.Events().empty());
        EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kNetworkState), "old state");
    } else {
        EXPECT_THAT(m_sink.Events(), ElementsAreArray({"text 1015=" + std::string(c.stateText)}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, NetworkKinds,
    testing::Values(KindCase{false, false, false, false, 0, "网络未连接"},
                    KindCase{true, false, false, false, 1, "采用RAS拨号连接上网"},
                    KindCase{true, true, true, false, 1, "采用RAS拨号连接上网"},
                    KindCase{false, true, false, false, 2, "采用网卡通过局域网上网"},
                    KindCase{false, true, true, false, 2, "采用网卡通过局域网上网"},
                    KindCase{false, false, true, false, 3, "使用代理服务器上网"},
                    KindCase{false, false, false, true, 4, nullptr}));

} // namespace
} // namespace halvextest
