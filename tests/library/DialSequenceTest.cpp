#include "HalvexTestSupport.h"

#include <atomic>
#include <gmock/gmock.h>
#include <thread>

using testing::ElementsAreArray;

namespace halvextest {
namespace {

const std::vector<std::string> kDialStart = {"button 32782 off", "button 32781 off", "menu 0,2 off",
                                             "menu 0,0 off",
                                             "text 1016=正在连接拨号网络,请稍候..."};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> FailedDial(std::uint32_t error)
{
    return Join(kDialStart,
                {"text 1016=连接错误!\r\n" + cp936::ToUtf8(ras::RasGetErrorString(error)),
                 "button 32781 on", "menu 0,0 on"});
}

// The hang-up's own texts and controls, before its closing CheckNet.
const std::vector<std::string> kHangUp = {"text 1016=正在断开当前的拨号连接，请稍候...",
                                          "button 32782 off",
                                          "button 32781 off",
                                          "menu 0,2 off",
                                          "text 1013=",
                                          "text 1015=网络连接已经关闭",
                                          "text 1014=",
                                          "text 1016=欢迎使用ADSL拨号客户端",
                                          "button 32781 on",
                                          "menu 0,0 on",
                                          "menu 1,2 off"};

class DialSequence : public HalvexTest
{
protected:
    void SetUp() override
    {
        HalvexTest::SetUp();
        CreateDefaultEntry();
        m_manager.SetConnectType(1);
        m_manager.SetConnectInfo(kUser, kPassword, kDefaultEntryName);
    }

    CConnectManage m_manager;
};

TEST_F(DialSequence, SuccessfulDialEnablesDisconnectAndFillsTheLabels)
{
    ASSERT_EQ(m_manager.Connect(), 1);
    const std::vector<ras::LineConnectionInfo> lines = Connections();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].entryName, kDefaultEntryName);
    EXPECT_EQ(lines[0].userName, kUser);
    EXPECT_THAT(m_sink.Events(),
                ElementsAreArray(Join(
                    kDialStart,
                    {"text 1016=已经成功地建立了连接", "button 32782 on", "button 32781 off",
                     "menu 0,2 on", "menu 1,2 on", "text 1013=" + lines[0].ipAddress,
                     "text 1014=pppoe_quimbel_default_entry", "text 1015=采用RAS拨号连接上网"})));
    EXPECT_EQ(m_manager.GetConnectState(), 1);
}

struct FailureCase
{
    const char* name;
    std::uint32_t error;
    bool withHandle;
};

class DialFailure : public DialSequence, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(DialFailure, ReportsTheReasonAndReEnablesOnlyConnect)
{
    const FailureCase& c = GetParam();
    ASSERT_EQ(m_engine->FailNextDials(1, c.error, c.withHandle), ras::kSuccess);
    HangUpsTake(std::chrono::milliseconds(3));

    EXPECT_EQ(m_manager.Connect(), 0);
    EXPECT_THAT(m_sink.Events(), ElementsAreArray(FailedDial(c.error)));
    // A handle that came back with the error has been hung up completely:
    // the engine holds nothing for it any more.
    EXPECT_TRUE(Connections().empty());
    EXPECT_EQ(m_manager.GetConnectState(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DialFailure,
    testing::Values(FailureCase{"NoAnswerWithHandle", ras::kErrorNoAnswer, true},
                    FailureCase{"NoAnswerWithoutHandle", ras::kErrorNoAnswer, false},
                    FailureCase{"AuthenticationWithHandle", ras::kErrorAuthenticationFailure,
                                true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DialSequence, WrongPasswordFailsWithTheAuthenticationReason)
{
    m_manager.SetConnectInfo(nullptr, "not-the-password", nullptr);
    EXPECT_EQ(m_manager.Connect(), 0);
    EXPECT_THAT(m_sink.Events(), ElementsAreArray(FailedDial(ras::kErrorAuthenticationFailure)));
    EXPECT_TRUE(Connections().empty());
}

TEST_F(DialSequence, MissingEntryFailsWithTheMissingEntryReason)
{
    m_manager.SetConnectInfo(nullptr, nullptr, "no_such_entry");
    EXPECT_EQ(m_manager.Connect(), 0);
    EXPECT_THAT(m_sink.Events(), ElementsAreArray(FailedDial(ras::kErrorCannotFindPhonebookEntry)));
}

TEST_F(DialSequence, DialOfALiveEntryFailsAndLeavesTheLiveLineUp)
{
    const ras::HRASCONN live = DialOutside(kDefaultEntryName);
    EXPECT_EQ(m_manager.Connect(), 0);
    EXPECT_THAT(m_sink.Events(), ElementsAreArray(FailedDial(ras::kErrorPortNotAvailable)));
    ras::RasConnStatus status;
    ASSERT_EQ(m_engine->GetConnectStatus(live, status), ras::kSuccess);
    EXPECT_EQ(status.state, ras::kRasConnStateConnected);
}

TEST_F(DialSequence, HangUpOfTheRememberedHandleWaitsUntilItIsGone)
{
    ASSERT_EQ(m_manager.Connect(), 1);
    const ras::HRASCONN own = Connections().at(0).handle;
    HangUpsTake(std::chrono::milliseconds(5));
    m_sink.ClearEvents();

    EXPECT_EQ(m_manager.GetDial()->HangUp(), kNetworkNone);
    EXPECT_FALSE(IsKnown(own));
    // Every poll ran the window's pending work first; the hang-up needed
    // five of them to complete.
    EXPECT_GE(m_sink.Dispatches(), 5);
    EXPECT_THAT(
        m_sink.Events(),
        ElementsAreArray(Join(kHangUp, {"text 1013=", "text 1014=", "text 1015=网络未连接"})));
}

TEST_F(DialSequence, HangUpWithoutAHandleStillEndsEveryLineOfTheDefaultEntry)
{
    AddEntry("office_vpn");
    const ras::HRASCONN outside = DialOutside(kDefaultEntryName);
    const ras::HRASCONN other = DialOutside("office_vpn");

    EXPECT_EQ(m_manager.GetDial()->HangUp(), kNetworkDialUp);
    EXPECT_FALSE(IsKnown(outside));
    EXPECT_TRUE(IsKnown(other));
    // The closing CheckNet sees only the other entry's line: the address and
    // name stay empty from the hang-up, the state follows that line.
    EXPECT_THAT(m_sink.Events(),
                ElementsAreArray(Join(kHangUp, {"text 1015=采用RAS拨号连接上网"})));
}

TEST_F(DialSequence, SweepReachesTheEntryBehindMoreLinesThanItsFirstBuffer)
{
    for (int i = 0; i < 24; ++i) {
        AddEntry("other_" + std::to_string(i));
        DialOutside("other_" + std::to_string(i));
    }
    const ras::HRASCONN outside = DialOutside(kDefaultEntryName);
    m_manager.GetDial()->HangUp();
    EXPECT_FALSE(IsKnown(outside));
    EXPECT_EQ(Connections().size(), 24u);
}

TEST_F(DialSequence, ForgottenHandleIsNotHungUpButTheEntrySweepEndsIt)
{
    ASSERT_EQ(m_manager.Connect(), 1);
    AddEntry("office_vpn");
    const ras::HRASCONN other = DialOutside("office_vpn");
    // Remember another entry's line: HangUp ends what it remembers, and the
    // sweep covers the default entry only.
    m_manager.GetDial()->SetHrasconn(other);
    m_manager.GetDial()->HangUp();
    EXPECT_TRUE(Connections().empty());

    const ras::HRASCONN again = DialOutside("office_vpn");
    m_manager.SetHrasconnNull();
    m_manager.GetDial()->HangUp();
    EXPECT_TRUE(IsKnown(again));
}

TEST_F(DialSequence, HangUpEndsWhenTheServiceCanNoLongerAnswer)
{
    ASSERT_EQ(m_manager.Connect(), 1);
    HangUpsTake(std::chrono::minutes(1));
    m_faulty->m_statusError = ras::kErrorRasmanCannotInitialize;
    m_sink.ClearEvents();

    m_manager.GetDial()->HangUp();
    EXPECT_LE(m_sink.Dispatches(), 2);
    EXPECT_EQ(m_sink.Events().front(), "text 1016=正在断开当前的拨号连接，请稍候...");
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kStatusLine), "欢迎使用ADSL拨号客户端");
}

TEST_F(DialSequence, WithoutAMainWindowDialAndHangUpStillWork)
{
    halvex::SetMainWindow(nullptr);
    EXPECT_EQ(m_manager.Connect(), 1);
    EXPECT_EQ(Connections().size(), 1u);
    m_manager.GetDial()->HangUp();
    EXPECT_TRUE(Connections().empty());
    EXPECT_TRUE(m_sink.Events().empty());
}

TEST_F(DialSequence, NetworkChecksOnOtherThreadsRunAlongsideDialAndHangUp)
{
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        CConnectManage other;
        while (!stop) {
            const int kind = other.CheckNetType();
            EXPECT_TRUE(kind == kNetworkNone || kind == kNetworkDialUp) << kind;
            other.CheckNet();
        }
    });
    for (int i = 0; i < 20; ++i) {
        m_manager.SetConnectType(1);
        m_manager.SetConnectInfo(kUser, kPassword, kDefaultEntryName);
        EXPECT_EQ(m_manager.Connect(), 1);
        m_manager.Close();
    }
    stop = true;
    watcher.join();
    EXPECT_TRUE(Connections().empty());
}

struct EnableCase
{
    int enable;
    const char* event;
};

class ToolbarEnable : public HalvexTest, public testing::WithParamInterface<EnableCase>
{
};

// The toolbar's enable request carries only the low 16 bits.
TEST_P(ToolbarEnable, LowWordDecides)
{
    CDial::SetCtrlEnable(IStatusSink::kConnectButton, GetParam().enable);
    EXPECT_THAT(m_sink.Events(), ElementsAreArray({std::string(GetParam().event)}));
}

INSTANTIATE_TEST_SUITE_P(Values, ToolbarEnable,
                         testing::Values(EnableCase{0, "button 32781 off"},
                                         EnableCase{1, "button 32781 on"},
                                         EnableCase{-1, "button 32781 on"},
                                         EnableCase{0x10000, "button 32781 off"},
                                         EnableCase{0x10001, "button 32781 on"}));

TEST_F(HalvexTest, SetTextReturnsZeroAndTakesNullAsEmpty)
{
    EXPECT_EQ(CDial::SetText(IStatusSink::kStatusLine, "abc"), 0);
    EXPECT_EQ(CDial::SetText(IStatusSink::kIpAddress, nullptr), 0);
    CDial::SetMenuEnable(1, 2);
    CDial::SetMenuDisable(0, 0);
    EXPECT_THAT(m_sink.Events(),
                ElementsAreArray({"text 1016=abc", "text 1013=", "menu 1,2 on", "menu 0,0 off"}));
}

} // namespace
} // namespace halvextest
