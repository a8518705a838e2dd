#include "HalvexTestSupport.h"

#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <thread>
#include <unistd.h>

using testing::ElementsAreArray;

namespace halvextest {
namespace {

// ---- dial objects ----------------------------------------------------------

TEST_F(HalvexTest, ManagerStartsWithoutADialObject)
{
    CConnectManage manager;
    EXPECT_EQ(manager.GetDial(), nullptr);
    EXPECT_EQ(manager.GetConnectType(), 0);
    EXPECT_EQ(manager.Connect(), 0);
    EXPECT_EQ(manager.GetConnectState(), 0);
    manager.SetConnectInfo(kUser, kPassword, kDefaultEntryName);
    manager.SetHrasconnNull();
    EXPECT_EQ(manager.GetDial(), nullptr);
    EXPECT_TRUE(m_sink.Events().empty());
}

TEST_F(HalvexTest, ConnectTypeChoosesTheDialObject)
{
    CreateDefaultEntry();
    CConnectManage manager;

    manager.SetConnectType(2); // LAN: nothing to dial
    manager.SetConnectInfo(kUser, kPassword, kDefaultEntryName);
    EXPECT_EQ(manager.GetConnectType(), 2);
    EXPECT_EQ(manager.Connect(), 0);
    EXPECT_TRUE(m_sink.Events().empty());
    EXPECT_TRUE(Connections().empty());

    manager.SetConnectType(1); // RAS: a fresh object, the account set again
    EXPECT_STREQ(manager.GetDial()->UserName(), "");
    manager.SetConnectInfo(kUser, kPassword, kDefaultEntryName);
    EXPECT_EQ(manager.Connect(), 1);
    EXPECT_EQ(manager.GetConnectState(), 1);

    // Another type through NewConnect keeps the object, with its account.
    CDial* kept = manager.GetDial();
    manager.NewConnect(3);
    EXPECT_EQ(manager.GetDial(), kept);
    EXPECT_EQ(manager.GetConnectType(), 3);
    EXPECT_STREQ(manager.GetDial()->UserName(), kUser);

    // Through SetConnectType the object is released and none installed.
    manager.SetConnectType(4);
    EXPECT_EQ(manager.GetDial(), nullptr);
    EXPECT_EQ(manager.GetConnectType(), 4);
}

TEST_F(HalvexTest, CopiesShareTheDialObjectSafely)
{
    CConnectManage manager;
    manager.SetConnectType(1);
    manager.SetConnectInfo(kUser, nullptr, nullptr);
    CConnectManage copy(manager);
    EXPECT_EQ(copy.GetDial(), manager.GetDial());
    EXPECT_EQ(copy.GetConnectType(), 1);

    // The original moves on; the copy's object stays alive and intact.
    manager.SetConnectType(2);
    ASSERT_NE(copy.GetDial(), nullptr);
    EXPECT_STREQ(copy.GetDial()->UserName(), kUser);

    CConnectManage assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetDial(), copy.GetDial());
}

struct FieldCase
{
    const char* name;
    std::string value;    // UTF-8
    std::string expected; // UTF-8
};

class AccountFields : public HalvexTest, public testing::WithParamInterface<FieldCase>
{
};

const std::string k49(49, 'u');

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}
const std::string k99(99, 'e');

// Fields are 50, 50 and 100 bytes with the terminator; longer values are
// cut, never in the middle of a two-byte character.
TEST_P(AccountFields, CutToFitWithoutSplittingACharacter)
{
    const FieldCase& c = GetParam();
    const std::string gbk = cp936::FromUtf8(c.value);
    CConnectManage manager;
    manager.SetConnectType(1);
    manager.SetConnectInfo(gbk.c_str(), gbk.c_str(), gbk.c_str());
    const std::string expected = cp936::FromUtf8(c.expected);
    const std::string expectedEntry =
        std::string(cp936::CutToBytes(gbk, CDial::kEntryNameSize - 1));
    EXPECT_EQ(manager.GetDial()->UserName(), expected);
    EXPECT_EQ(manager.GetDial()->Password(), expected);
    EXPECT_EQ(manager.GetDial()->EntryName(), expectedEntry);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, AccountFields,
    testing::Values(FieldCase{"Empty", "", ""}, FieldCase{"Short", "zhang3", "zhang3"},
                    FieldCase{"Exactly49", k49, k49}, FieldCase{"Fifty", k49 + "x", k49},
                    FieldCase{"Long", std::string(300, 'a'), std::string(49, 'a')},
                    // 48 bytes + a two-byte character: the character goes whole.
                    FieldCase{"CharacterAtTheEdge", std::string(48, 'a') + "张",
                              std::string(48, 'a')},
                    FieldCase{"Chinese", "宽带用户张三", "宽带用户张三"},
                    FieldCase{"ChineseCut", Repeat("张", 25), Repeat("张", 24)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(HalvexTest, EntryNameFieldHolds99Bytes)
{
    CConnectManage manager;
    manager.SetConnectType(1);
    manager.SetConnectInfo(nullptr, nullptr, (k99 + "tail").c_str());
    EXPECT_EQ(manager.GetDial()->EntryName(), k99);
    manager.SetConnectInfo(nullptr, nullptr, (std::string(98, 'e') + "\xD5\xC5").c_str());
    EXPECT_EQ(manager.GetDial()->EntryName(), std::string(98, 'e'));
}

TEST_F(HalvexTest, NullArgumentsKeepTheirFields)
{
    CConnectManage manager;
    manager.SetConnectType(1);
    manager.SetConnectInfo(kUser, kPassword, kDefaultEntryName);
    manager.SetConnectInfo(nullptr, "other", nullptr);
    EXPECT_STREQ(manager.GetDial()->UserName(), kUser);
    EXPECT_STREQ(manager.GetDial()->Password(), "other");
    EXPECT_STREQ(manager.GetDial()->EntryName(), kDefaultEntryName);
    manager.GetDial()->SetUserInfo("second", nullptr);
    EXPECT_STREQ(manager.GetDial()->UserName(), "second");
    EXPECT_STREQ(manager.GetDial()->Password(), "other");
}

// ---- Close -------------------------------------------------------------------

class Close : public HalvexTest
{
protected:
    void SetUp() override
    {
        HalvexTest::SetUp();
        CreateDefaultEntry();
    }

    void DialThroughManager()
    {
        m_manager.SetConnectType(1);
        m_manager.SetConnectInfo(kUser, kPassword, kDefaultEntryName);
        ASSERT_EQ(m_manager.Connect(), 1);
        m_sink.ClearEvents();
    }

    CConnectManage m_manager;
};

TEST_F(Close, WhileTheKindIsLanHangsUpNothingAndLeavesALanDial)
{
    DialThroughManager();
    const ras::HRASCONN line = Connections().at(0).handle;
    m_net->m_followRas = false;
    m_net->m_lan = true;

    m_manager.Close();
    EXPECT_TRUE(IsKnown(line));
    EXPECT_EQ(m_manager.GetConnectType(), 2);
    // Only the label refresh; no hang-up texts.
    EXPECT_THAT(m_sink.Events(),
                ElementsAreArray({"text 1013=" + Connections().at(0).ipAddress,
                                  std::string("text 1014=pppoe_quimbel_default_entry"),
                                  std::string("text 1015=采用网卡通过局域网上网")}));
    // A CLanDial answers 0 whatever the line does.
    EXPECT_EQ(m_manager.GetConnectState(), 0);
    EXPECT_EQ(m_manager.Connect(), 0);

    // The next dial preparation replaces it with a RAS dial again.
    m_manager.SetConnectType(1);
    EXPECT_EQ(m_manager.GetConnectType(), 1);
    EXPECT_EQ(m_manager.GetConnectState(), 1);
}

TEST_F(Close, WithoutADialObjectWhileDialledUpEndsEveryLineOfTheEntry)
{
    const ras::HRASCONN outside = DialOutside(kDefaultEntryName);
    CConnectManage fresh;
    fresh.Close();
    EXPECT_FALSE(IsKnown(outside));
    EXPECT_EQ(fresh.GetConnectType(), 1);
    ASSERT_NE(fresh.GetDial(), nullptr);
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kStatusLine), "欢迎使用ADSL拨号客户端");
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kNetworkState), "网络未连接");
}

TEST_F(Close, WithoutADialObjectAndNoNetworkOnlyRefreshesTheLabels)
{
    CConnectManage fresh;
    fresh.Close();
    EXPECT_EQ(fresh.GetDial(), nullptr);
    EXPECT_EQ(fresh.GetConnectType(), 0);
    EXPECT_THAT(m_sink.Events(),
                ElementsAreArray({"text 1013=", "text 1014=", "text 1015=网络未连接"}));
}

TEST_F(Close, WhileDialledUpUsesAFreshDialObject)
{
    DialThroughManager();
    m_manager.Close();
    EXPECT_TRUE(Connections().empty());
    EXPECT_EQ(m_manager.GetConnectType(), 1);
    ASSERT_NE(m_manager.GetDial(), nullptr);
    // The fresh object has no account: the client sets it before every dial.
    EXPECT_STREQ(m_manager.GetDial()->UserName(), "");
}

TEST_F(Close, ThroughAProxyTheCurrentObjectHangsUpItsOwnLine)
{
    DialThroughManager();
    const ras::HRASCONN own = Connections().at(0).handle;
    m_net->m_followRas = false;
    m_net->m_proxy = true;
    HangUpsTake(std::chrono::milliseconds(4));

    m_manager.Close();
    EXPECT_FALSE(IsKnown(own));
    EXPECT_EQ(m_manager.GetConnectType(), 3);
    EXPECT_STREQ(m_manager.GetDial()->UserName(), kUser); // the same object
    EXPECT_GE(m_sink.Dispatches(), 4);
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kNetworkState), "使用代理服务器上网");
}

TEST_F(Close, OfKindFourLeavesTheClosingText)
{
    DialThroughManager();
    m_net->m_followRas = false;
    m_net->m_otherConnection = true;
    m_manager.Close();
    EXPECT_TRUE(Connections().empty());
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kNetworkState), "网络连接已经关闭");
}

TEST_F(Close, AfterADropTheForgottenHandleIsNotNeeded)
{
    DialThroughManager();
    const ras::HRASCONN own = Connections().at(0).handle;
    ASSERT_EQ(m_engine->DropConnection(own), ras::kSuccess);
    m_manager.SetHrasconnNull();
    EXPECT_EQ(m_manager.CheckNet(), kNetworkNone);
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kIpAddress), "");
    m_manager.Close();
    EXPECT_EQ(m_manager.GetConnectType(), 0);
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kNetworkState), "网络未连接");
}

// The hang-up at exit runs without the client's connection lock: a dial may
// still be under way on a connect thread when it replaces the dial object.
TEST_F(Close, DuringADialLeavesTheRunningDialItsObject)
{
    ASSERT_EQ(m_engine->SetDialDelay(std::chrono::seconds(10)), ras::kSuccess);
    m_manager.SetConnectType(1);
    m_manager.SetConnectInfo(kUser, kPassword, kDefaultEntryName);
    std::atomic<int> connected{-1};
    std::thread connectThread([&] { connected = m_manager.Connect(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Connections().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(Connections().size(), 1u);

    m_net->m_followRas = false;
    m_net->m_lan = true;
    m_manager.Close(); // installs a CLanDial and releases the dialling object
    EXPECT_EQ(m_manager.GetConnectType(), 2);

    m_clock->Advance(std::chrono::seconds(10));
    m_engine->Settle();
    connectThread.join();
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(m_sink.Utf8Text(IStatusSink::kStatusLine), "已经成功地建立了连接");
}

// ---- state -------------------------------------------------------------------

TEST_F(HalvexTest, StateAnswersForTheFirstListedConnection)
{
    AddEntry("first_entry");
    AddEntry("second_entry");
    CConnectManage manager;
    manager.SetConnectType(1);
    EXPECT_EQ(manager.GetConnectState(), 0); // nothing listed

    const ras::HRASCONN first = DialOutside("first_entry");
    const ras::HRASCONN second = DialOutside("second_entry");
    EXPECT_EQ(manager.GetConnectState(), 1); // another entry's line counts

    // The first one is being hung up: the second one's state is not asked.
    HangUpsTake(std::chrono::minutes(1));
    ASSERT_EQ(m_engine->HangUp(first), ras::kSuccess);
    EXPECT_EQ(manager.GetConnectState(), 0);

    ASSERT_EQ(m_engine->DropConnection(first), ras::kSuccess);
    EXPECT_EQ(manager.GetConnectState(), 1);
    ASSERT_EQ(m_engine->HangUp(second), ras::kSuccess);
    EXPECT_EQ(manager.GetConnectState(), 0);
}

TEST_F(HalvexTest, StateIsZeroWhenTheServiceFails)
{
    AddEntry("first_entry");
    DialOutside("first_entry");
    CConnectManage manager;
    manager.SetConnectType(1);
    m_faulty->m_statusError = ras::kErrorRasmanCannotInitialize;
    EXPECT_EQ(manager.GetConnectState(), 0);
    m_faulty->m_statusError = 0;
    m_faulty->m_enumConnectionsError = ras::kErrorRasmanCannotInitialize;
    EXPECT_EQ(manager.GetConnectState(), 0);
}

// ---- entry name callback -------------------------------------------------------

struct Reported
{
    std::string callback;
    std::string name;
    void* data;
};
std::vector<Reported> g_reported;

int FirstCallback(char* name, void* data)
{
    g_reported.push_back({"first", name, data});
    return 1;
}

int SecondCallback(char* name, void* data)
{
    g_reported.push_back({"second", name, data});
    return 0;
}

class EntryName : public HalvexTest
{
protected:
    void SetUp() override
    {
        HalvexTest::SetUp();
        g_reported.clear();
    }

    int m_page = 0;
    int m_otherPage = 0;
};

TEST_F(EntryName, FirstCallbackAndDataStayForGood)
{
    CConnectManage manager;
    manager.InsertEntryName(&FirstCallback, nullptr, &m_page); // only registers
    EXPECT_TRUE(g_reported.empty());

    manager.InsertEntryName(&SecondCallback, "abc", &m_otherPage);
    manager.InsertEntryName(nullptr, "def", nullptr);
    ASSERT_EQ(g_reported.size(), 2u);
    EXPECT_EQ(g_reported[0].callback, "first");
    EXPECT_EQ(g_reported[0].name, "abc");
    EXPECT_EQ(g_reported[0].data, &m_page);
    EXPECT_EQ(g_reported[1].callback, "first");
    EXPECT_EQ(g_reported[1].name, "def");
    EXPECT_EQ(g_reported[1].data, &m_page);
}

TEST_F(EntryName, CallbackAndDataRegisterSeparately)
{
    CConnectManage manager;
    manager.InsertEntryName(nullptr, "lost", &m_page); // no callback yet: nothing reported
    EXPECT_TRUE(g_reported.empty());
    manager.InsertEntryName(&SecondCallback, "kept", &m_otherPage);
    ASSERT_EQ(g_reported.size(), 1u);
    EXPECT_EQ(g_reported[0].callback, "second");
    EXPECT_EQ(g_reported[0].data, &m_page);

    CConnectManage noData;
    noData.InsertEntryName(&FirstCallback, "x", nullptr);
    noData.InsertEntryName(nullptr, "y", &m_otherPage);
    ASSERT_EQ(g_reported.size(), 3u);
    EXPECT_EQ(g_reported[1].data, nullptr);
    EXPECT_EQ(g_reported[2].data, &m_otherPage);
}

// ---- the default entry ----------------------------------------------------------

struct DeviceCase
{
    const char* name;
    std::vector<ras::RasDevInfo> devices;
    const char* chosenDevice; // null: no entry, the driver message
};

class DefaultEntry : public EntryName, public testing::WithParamInterface<DeviceCase>
{
};

TEST_P(DefaultEntry, CreatedOnTheFirstLowerCasePppoeDevice)
{
    const DeviceCase& c = GetParam();
    ASSERT_EQ(m_engine->SetDevices(c.devices), ras::kSuccess);
    CConnectManage manager;
    manager.InsertEntryName(&FirstCallback, nullptr, &m_page);
    manager.EnumEntry();

    ASSERT_EQ(g_reported.size(), 1u); // reported also when the creation failed
    EXPECT_EQ(g_reported[0].name, kDefaultEntryName);
    ras::RasEntry entry;
    const std::uint32_t found = m_engine->GetEntryProperties(kDefaultEntryName, entry);
    if (c.chosenDevice == nullptr) {
        EXPECT_EQ(found, ras::kErrorCannotFindPhonebookEntry);
        ASSERT_EQ(m_box.All().size(), 1u);
        EXPECT_EQ(m_box.All()[0].text, "没有检测到PPPOE驱动，请先安装PPPOE驱动!");
        EXPECT_EQ(m_box.All()[0].buttons, sys::MbButtons::Ok);
        return;
    }
    ASSERT_EQ(found, ras::kSuccess);
    EXPECT_TRUE(m_box.All().empty());
    EXPECT_EQ(entry.deviceType, "pppoe");
    EXPECT_EQ(entry.deviceName, c.chosenDevice);
    EXPECT_EQ(entry.options, 0x210u);
    EXPECT_EQ(entry.netProtocols, 4u);
    EXPECT_EQ(entry.framingProtocol, 1u);
    EXPECT_EQ(entry.entryType, 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DefaultEntry,
    testing::Values(
        DeviceCase{"OnePppoe", {{"pppoe", "WAN Miniport (PPPOE)"}}, "WAN Miniport (PPPOE)"},
        DeviceCase{"OtherCapitals", {{"PPPoE", "Miniport A"}}, nullptr},
        DeviceCase{"NoDevice", {}, nullptr},
        DeviceCase{
            "OnlyModemAndVpn", {{"modem", "Modem 1"}, {"vpn", "WAN Miniport (L2TP)"}}, nullptr},
        DeviceCase{"SeveralFirstLowerCaseWins",
                   {{"modem", "Modem 1"},
                    {"PPPOE", "Miniport A"},
                    {"pppoe", "Miniport B"},
                    {"pppoe", "Miniport C"}},
                   "Miniport B"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(EntryName, ExistingEntryIsNeitherEnumeratedNorChanged)
{
    ras::RasEntry own;
    own.deviceType = "pppoe";
    own.deviceName = "WAN Miniport (PPPOE)";
    own.options = 0x1;
    ASSERT_EQ(m_engine->SetEntryProperties(kDefaultEntryName, own), ras::kSuccess);
    // Would the devices be asked, this would show a message.
    m_faulty->m_enumDevicesError = ras::kErrorRasmanCannotInitialize;

    CConnectManage manager;
    manager.InsertEntryName(&FirstCallback, nullptr, &m_page);
    manager.EnumEntry();
    EXPECT_TRUE(m_box.All().empty());
    ASSERT_EQ(g_reported.size(), 1u);
    ras::RasEntry entry;
    ASSERT_EQ(m_engine->GetEntryProperties(kDefaultEntryName, entry), ras::kSuccess);
    EXPECT_EQ(entry.options, 0x1u);
}

// Any answer of the existence check but "already exists" means missing.
class ExistenceAnswer : public EntryName, public testing::WithParamInterface<std::uint32_t>
{
};

TEST_P(ExistenceAnswer, OtherThanAlreadyExistsCreatesTheEntry)
{
    m_faulty->m_validateError = GetParam();
    CConnectManage manager;
    manager.InsertEntryName(&FirstCallback, nullptr, &m_page);
    manager.EnumEntry();
    EXPECT_TRUE(m_box.All().empty());
    ASSERT_EQ(g_reported.size(), 1u);
    ras::RasEntry entry;
    EXPECT_EQ(m_engine->GetEntryProperties(kDefaultEntryName, entry), ras::kSuccess);
}

INSTANTIATE_TEST_SUITE_P(Answers, ExistenceAnswer,
                         testing::Values(ras::kErrorInvalidName, ras::kErrorRasmanCannotInitialize,
                                         ras::kErrorCannotFindPhonebookEntry));

struct ErrorTextCase
{
    std::uint32_t error;
    const char* shown; // the number as the message writes it
};

class DeviceEnumerationError : public EntryName, public testing::WithParamInterface<ErrorTextCase>
{
};

TEST_P(DeviceEnumerationError, ShowsItsNumberAsASignedDecimal)
{
    m_faulty->m_enumDevicesError = GetParam().error;
    CConnectManage manager;
    EXPECT_EQ(manager.CreateDefaultEntry(), 0);
    ASSERT_EQ(m_box.All().size(), 1u);
    EXPECT_EQ(m_box.All()[0].text, std::string("RasEnumDevices failed: Error ") + GetParam().shown);
    EXPECT_EQ(m_box.All()[0].buttons, sys::MbButtons::Ok);
    EXPECT_EQ(m_engine->ValidateEntryName(kDefaultEntryName), ras::kSuccess);
}

INSTANTIATE_TEST_SUITE_P(Numbers, DeviceEnumerationError,
                         testing::Values(ErrorTextCase{ras::kErrorRasmanCannotInitialize, "711"},
                                         ErrorTextCase{0x7FFFFFFF, "2147483647"},
                                         ErrorTextCase{0xFFFFFFFF, "-1"}));

TEST_F(EntryName, UnwritablePhoneBookShowsItsError)
{
    // A phone book whose folder is gone cannot be saved.
    const std::string folder = testing::TempDir() + "halvex-book-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    auto engine = std::make_shared<lined::LineEngine>(folder + "/state", m_clock);
    ras::SetRasService(engine);
    std::filesystem::remove_all(folder);

    CConnectManage manager;
    EXPECT_EQ(manager.CreateDefaultEntry(), 0);
    ASSERT_EQ(m_box.All().size(), 1u);
    EXPECT_EQ(m_box.All()[0].text, "建立默认拨号连接失败: Error 624");
    EXPECT_EQ(engine->ValidateEntryName(kDefaultEntryName), ras::kSuccess);
}

TEST_F(EntryName, WithoutAMessageBoxFailuresStaySilent)
{
    halvex::SetMessageBox(nullptr);
    ASSERT_EQ(m_engine->SetDevices({}), ras::kSuccess);
    CConnectManage manager;
    EXPECT_EQ(manager.CreateDefaultEntry(), 0);
    EXPECT_TRUE(m_box.All().empty());
}

TEST_F(EntryName, CreatedEntryCanBeDialled)
{
    CConnectManage manager;
    manager.EnumEntry();
    manager.SetConnectType(1);
    manager.SetConnectInfo(kUser, kPassword, kDefaultEntryName);
    EXPECT_EQ(manager.Connect(), 1);
}

// The library has no backend of its own: before the program hands over its
// own, nothing reaches the line, and afterwards every call is the program's.
TEST_F(HalvexTest, TheLibraryUsesOnlyTheBackendItIsHandedAtStart)
{
    halvex::Start({});
    CConnectManage manager;
    EXPECT_EQ(manager.CreateDefaultEntry(), 0);
    ASSERT_EQ(m_box.All().size(), 1u);
    EXPECT_EQ(m_box.All()[0].text, "RasEnumDevices failed: Error 711");
    m_net->m_lan = true;
    EXPECT_EQ(manager.CheckNetType(), kNetworkNone);

    halvex::StartWithThisProgram();
    EXPECT_EQ(manager.CreateDefaultEntry(), 1);
    EXPECT_EQ(m_engine->ValidateEntryName(kDefaultEntryName), ras::kErrorAlreadyExists);
    EXPECT_EQ(manager.CheckNetType(), kNetworkLan);
}

} // namespace
} // namespace halvextest
