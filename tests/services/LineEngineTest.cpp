#include "services/LineEngine.h"

#include <gtest/gtest.h>

namespace {

using namespace ras;
using namespace lined;

const std::string kEntry = "pppoe_quimbel_default_entry";

RasEntry BroadbandEntry(const std::string& type = "pppoe",
                        const std::string& name = "WAN Miniport (PPPOE)")
{
    RasEntry e;
    e.options = kRaseoRemoteDefaultGateway | kRaseoSwCompression;
    e.netProtocols = kRasnpIp;
    e.framingProtocol = kRasfpPpp;
    e.deviceType = type;
    e.deviceName = name;
    e.entryType = kRasetBroadband;
    return e;
}

class LineEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_engine.SetEntryProperties(kEntry, BroadbandEntry()), kSuccess);
        ASSERT_EQ(m_engine.AddAccount("demo", "demo123"), kSuccess);
    }

    std::uint32_t DialEntry(const std::string& entry, HRASCONN& h, const std::string& user = "demo",
                            const std::string& pw = "demo123")
    {
        return m_engine.Dial({entry, user, pw}, h);
    }

    std::size_t Listed()
    {
        std::vector<RasConn> conns;
        std::size_t count = 0;
        EXPECT_EQ(m_engine.EnumConnections(100, conns, count), kSuccess);
        return count;
    }

    std::shared_ptr<ManualLineClock> m_clock = std::make_shared<ManualLineClock>();
    LineEngine m_engine{{}, m_clock};
};

struct DialCase
{
    const char* name;
    std::string entry;
    std::string user;
    std::string password;
    std::vector<RasDevInfo> devices; // empty: keep the default device
    bool noDevices;
    std::uint32_t error;
    bool handle;
};

class DialOutcome : public LineEngineTest, public ::testing::WithParamInterface<DialCase>
{
};

TEST_P(DialOutcome, GivesTheErrorAndHandleOfTheCase)
{
    const DialCase& c = GetParam();
    if (c.noDevices || !c.devices.empty()) {
        ASSERT_EQ(m_engine.SetDevices(c.devices), kSuccess);
    }
    HRASCONN h = 12345;
    EXPECT_EQ(DialEntry(c.entry, h, c.user, c.password), c.error);
    EXPECT_EQ(h != 0, c.handle);
    RasConnStatus status;
    if (c.error == kSuccess) {
        ASSERT_EQ(m_engine.GetConnectStatus(h, status), kSuccess);
        EXPECT_EQ(status.state, kRasConnStateConnected);
        EXPECT_EQ(status.deviceType, "pppoe");
        EXPECT_EQ(Listed(), 1u);
        return;
    }
    // A failed dial is never listed; its handle, if any, reports the reason
    // until it is hung up.
    EXPECT_EQ(Listed(), 0u);
    if (c.handle) {
        ASSERT_EQ(m_engine.GetConnectStatus(h, status), kSuccess);
        EXPECT_EQ(status.state, kRasConnStateDisconnected);
        EXPECT_EQ(status.error, c.error);
        EXPECT_EQ(m_engine.HangUp(h), kSuccess);
        EXPECT_EQ(m_engine.GetConnectStatus(h, status), kErrorInvalidHandle);
    }
}

const std::string kLong(LineEngine::kMaxNameBytes + 1, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, DialOutcome,
    ::testing::Values(
        DialCase{"Connected", kEntry, "demo", "demo123", {}, false, kSuccess, true},
        DialCase{"MissingEntry",
                 "other",
                 "demo",
                 "demo123",
                 {},
                 false,
                 kErrorCannotFindPhonebookEntry,
                 false},
        DialCase{"WrongPassword",
                 kEntry,
                 "demo",
                 "demo124",
                 {},
                 false,
                 kErrorAuthenticationFailure,
                 true},
        DialCase{"UnknownUser",
                 kEntry,
                 "nobody",
                 "demo123",
                 {},
                 false,
                 kErrorAuthenticationFailure,
                 true},
        DialCase{"EmptyPassword", kEntry, "demo", "", {}, false, kErrorAuthenticationFailure, true},
        DialCase{"NoDevice", kEntry, "demo", "demo123", {}, true, kErrorDeviceDoesNotExist, false},
        DialCase{"DeviceTypeInOtherCapitals",
                 kEntry,
                 "demo",
                 "demo123",
                 {{"PPPoE", "WAN Miniport (PPPOE)"}},
                 false,
                 kErrorDeviceDoesNotExist,
                 false},
        DialCase{
            "PasswordTooLong", kEntry, "demo", kLong, {}, false, kErrorInvalidParameter, false},
        DialCase{
            "EntryTooLong", kLong, "demo", "demo123", {}, false, kErrorInvalidParameter, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(LineEngineTest, AChangedOrRemovedPasswordNoLongerDials)
{
    // Redials of one account are checked quickly after the first; a new
    // password or a removed account must end that at once.
    for (const char* pw : {"demo123", "demo123", "wrong", "demo123"}) {
        HRASCONN h = 0;
        EXPECT_EQ(DialEntry(kEntry, h, "demo", pw),
                  std::string(pw) == "demo123" ? kSuccess : kErrorAuthenticationFailure)
            << pw;
        ASSERT_EQ(m_engine.HangUp(h), kSuccess);
    }
    ASSERT_EQ(m_engine.AddAccount("demo", "changed"), kSuccess);
    HRASCONN h = 0;
    EXPECT_EQ(DialEntry(kEntry, h, "demo", "demo123"), kErrorAuthenticationFailure);
    ASSERT_EQ(m_engine.HangUp(h), kSuccess);
    EXPECT_EQ(DialEntry(kEntry, h, "demo", "changed"), kSuccess);
    ASSERT_EQ(m_engine.HangUp(h), kSuccess);
    ASSERT_EQ(m_engine.RemoveAccount("demo"), kSuccess);
    EXPECT_EQ(DialEntry(kEntry, h, "demo", "changed"), kErrorAuthenticationFailure);
}

TEST_F(LineEngineTest, InjectedFaultsFailTheNextDialsThenStop)
{
    struct Case
    {
        bool withHandle;
        std::uint32_t error;
    };
    for (const Case c : {Case{true, kErrorNoAnswer}, Case{false, kErrorNoAnswer}, Case{true, 651u},
                         Case{false, kErrorAuthenticationFailure}}) {
        SCOPED_TRACE(testing::Message() << c.error << " withHandle=" << c.withHandle);
        ASSERT_EQ(m_engine.FailNextDials(2, c.error, c.withHandle), kSuccess);
        for (int i = 0; i < 2; ++i) {
            HRASCONN h = 0;
            EXPECT_EQ(DialEntry(kEntry, h), c.error);
            EXPECT_EQ(h != 0, c.withHandle);
            EXPECT_EQ(Listed(), 0u);
            if (h != 0) {
                EXPECT_EQ(m_engine.HangUp(h), kSuccess);
            }
        }
        HRASCONN h = 0;
        ASSERT_EQ(DialEntry(kEntry, h), kSuccess);
        EXPECT_EQ(m_engine.HangUp(h), kSuccess);
    }
}

TEST_F(LineEngineTest, FaultsDoNotHideTheEntryCheck)
{
    ASSERT_EQ(m_engine.FailNextDials(1, kErrorNoAnswer, true), kSuccess);
    HRASCONN h = 0;
    EXPECT_EQ(DialEntry("missing", h), kErrorCannotFindPhonebookEntry);
    EXPECT_EQ(DialEntry(kEntry, h), kErrorNoAnswer); // the fault is still pending
}

TEST_F(LineEngineTest, FailNextDialsRejectsNonsense)
{
    EXPECT_EQ(m_engine.FailNextDials(-1, kErrorNoAnswer, true), kErrorInvalidParameter);
    EXPECT_EQ(m_engine.FailNextDials(1, kSuccess, true), kErrorInvalidParameter);
    EXPECT_EQ(m_engine.FailNextDials(0, 0, false), kSuccess);
}

struct EnumCase
{
    std::size_t open;
    std::size_t capacity;
    std::uint32_t error;
};

class EnumCapacity : public LineEngineTest, public ::testing::WithParamInterface<EnumCase>
{
};

TEST_P(EnumCapacity, ListsAllOrNone)
{
    const EnumCase c = GetParam();
    std::vector<HRASCONN> handles;
    for (std::size_t i = 0; i < c.open; ++i) {
        const std::string entry = "entry" + std::to_string(i);
        ASSERT_EQ(m_engine.SetEntryProperties(entry, BroadbandEntry()), kSuccess);
        HRASCONN h = 0;
        ASSERT_EQ(DialEntry(entry, h), kSuccess);
        handles.push_back(h);
    }
    std::vector<RasConn> out{RasConn{}};
    std::size_t count = 77;
    EXPECT_EQ(m_engine.EnumConnections(c.capacity, out, count), c.error);
    EXPECT_EQ(count, c.open);
    if (c.error != kSuccess) {
        EXPECT_TRUE(out.empty());
        return;
    }
    ASSERT_EQ(out.size(), c.open);
    for (std::size_t i = 0; i < c.open; ++i) { // in the order of dialling
        EXPECT_EQ(out[i].handle, handles[i]);
        EXPECT_EQ(out[i].entryName, "entry" + std::to_string(i));
        EXPECT_EQ(out[i].deviceType, "pppoe");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, EnumCapacity,
    ::testing::Values(EnumCase{0, 0, kSuccess}, EnumCase{0, 1, kSuccess}, EnumCase{1, 1, kSuccess},
                      EnumCase{2, 1, kErrorBufferTooSmall}, EnumCase{1, 0, kErrorBufferTooSmall},
                      EnumCase{10, 10, kSuccess}, EnumCase{11, 10, kErrorBufferTooSmall},
                      EnumCase{20, 20, kSuccess}, EnumCase{21, 20, kErrorBufferTooSmall}));

TEST_F(LineEngineTest, ProjectionGivesDistinctAddressesAndFreesThem)
{
    ASSERT_EQ(m_engine.SetEntryProperties("second", BroadbandEntry()), kSuccess);
    HRASCONN a = 0;
    HRASCONN b = 0;
    ASSERT_EQ(DialEntry(kEntry, a), kSuccess);
    ASSERT_EQ(DialEntry("second", b), kSuccess);
    RasPppIp ipA;
    RasPppIp ipB;
    ASSERT_EQ(m_engine.GetProjectionInfo(a, ipA), kSuccess);
    ASSERT_EQ(m_engine.GetProjectionInfo(b, ipB), kSuccess);
    EXPECT_EQ(ipA.ipAddress, "10.64.0.2");
    EXPECT_EQ(ipB.ipAddress, "10.64.0.3");
    EXPECT_EQ(ipA.serverIpAddress, "10.64.0.1");
    EXPECT_EQ(ipA.error, kSuccess);

    ASSERT_EQ(m_engine.DropConnection(a), kSuccess);
    EXPECT_EQ(m_engine.GetProjectionInfo(a, ipA), kErrorInvalidHandle);
    ASSERT_EQ(DialEntry(kEntry, a), kSuccess);
    ASSERT_EQ(m_engine.GetProjectionInfo(a, ipA), kSuccess);
    EXPECT_EQ(ipA.ipAddress, "10.64.0.2"); // given back to the pool
}

TEST_F(LineEngineTest, ExhaustedPoolFailsTheDialWithAHandle)
{
    m_engine.SetAddressPoolSize(1);
    ASSERT_EQ(m_engine.SetEntryProperties("second", BroadbandEntry()), kSuccess);
    HRASCONN a = 0;
    HRASCONN b = 0;
    ASSERT_EQ(DialEntry(kEntry, a), kSuccess);
    EXPECT_EQ(DialEntry("second", b), kErrorIpConfiguration);
    EXPECT_NE(b, 0u);
    EXPECT_EQ(Listed(), 1u);
}

TEST_F(LineEngineTest, ForgottenFailedHandlesAreBoundedOldestFirst)
{
    std::vector<HRASCONN> failed;
    for (std::size_t i = 0; i < LineEngine::kMaxFailedHandles + 2; ++i) {
        HRASCONN h = 0;
        ASSERT_EQ(DialEntry(kEntry, h, "demo", "wrong"), kErrorAuthenticationFailure);
        failed.push_back(h);
    }
    auto told = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_engine.ConnectionNotification(failed.back(), kRasCnDisconnection, told), kSuccess);
    HRASCONN h = 0;
    ASSERT_EQ(DialEntry(kEntry, h, "demo", "wrong"), kErrorAuthenticationFailure);
    RasConnStatus status;
    EXPECT_EQ(m_engine.GetConnectStatus(failed[0], status), kErrorInvalidHandle);
    EXPECT_EQ(m_engine.GetConnectStatus(failed[2], status), kErrorInvalidHandle);
    EXPECT_EQ(m_engine.GetConnectStatus(failed[3], status), kSuccess);
    EXPECT_EQ(m_engine.GetConnectStatus(h, status), kSuccess);
    EXPECT_FALSE(told->IsSet());
    // Still a working line for whoever dials right.
    ASSERT_EQ(DialEntry(kEntry, h), kSuccess);
}

TEST_F(LineEngineTest, DisconnectionNoticeForDropHangUpAndEndedHandle)
{
    HRASCONN h = 0;
    ASSERT_EQ(DialEntry(kEntry, h), kSuccess);
    auto dropped = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_engine.ConnectionNotification(h, kRasCnDisconnection, dropped), kSuccess);
    EXPECT_FALSE(dropped->IsSet());
    ASSERT_EQ(m_engine.DropConnection(h), kSuccess);
    EXPECT_TRUE(dropped->IsSet());
    EXPECT_EQ(Listed(), 0u);

    // An ended connection is told at once.
    auto late = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_engine.ConnectionNotification(h, kRasCnDisconnection, late), kSuccess);
    EXPECT_TRUE(late->IsSet());

    ASSERT_EQ(DialEntry(kEntry, h), kSuccess);
    auto hungUp = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(m_engine.ConnectionNotification(h, kRasCnDisconnection, hungUp), kSuccess);
    ASSERT_EQ(m_engine.HangUp(h), kSuccess);
    EXPECT_TRUE(hungUp->IsSet());
}

TEST_F(LineEngineTest, DeviceListTable)
{
    const std::vector<std::vector<RasDevInfo>> lists = {
        {},
        {{"pppoe", "A"}},
        {{"modem", "M"}, {"PPPoE", "B"}, {"pppoe", "C"}},
    };
    for (const auto& list : lists) {
        ASSERT_EQ(m_engine.SetDevices(list), kSuccess);
        std::vector<RasDevInfo> got;
        ASSERT_EQ(m_engine.EnumDevices(got), kSuccess);
        ASSERT_EQ(got.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(got[i].deviceType, list[i].deviceType);
            EXPECT_EQ(got[i].deviceName, list[i].deviceName);
        }
    }
    EXPECT_EQ(m_engine.SetDevices({{"", "x"}}), kErrorInvalidParameter);
    EXPECT_EQ(m_engine.SetDevices({{"pppoe", ""}}), kErrorInvalidParameter);
    EXPECT_EQ(m_engine.SetDevices(std::vector<RasDevInfo>(65, {"pppoe", "x"})),
              kErrorInvalidParameter);
}

TEST_F(LineEngineTest, AccountsAreAddedReplacedAndRemoved)
{
    HRASCONN h = 0;
    EXPECT_EQ(m_engine.AddAccount("demo", "newpass"), kSuccess); // replaces the password
    EXPECT_EQ(DialEntry(kEntry, h, "demo", "demo123"), kErrorAuthenticationFailure);
    EXPECT_EQ(m_engine.HangUp(h), kSuccess);
    EXPECT_EQ(DialEntry(kEntry, h, "demo", "newpass"), kSuccess);
    EXPECT_EQ(m_engine.HangUp(h), kSuccess);
    EXPECT_EQ(m_engine.RemoveAccount("demo"), kSuccess);
    EXPECT_EQ(m_engine.RemoveAccount("demo"), kErrorNoSuchUser);
    EXPECT_EQ(DialEntry(kEntry, h, "demo", "newpass"), kErrorAuthenticationFailure);
    EXPECT_EQ(m_engine.AddAccount("", "x"), kErrorInvalidName);
    EXPECT_EQ(m_engine.AddAccount("tab\tuser", "x"), kErrorInvalidName);
    EXPECT_EQ(m_engine.AddAccount("user", ""), kErrorInvalidParameter);
    EXPECT_EQ(m_engine.AddAccount("user", kLong), kErrorInvalidParameter);
}

TEST_F(LineEngineTest, SnapshotShowsNoPassword)
{
    HRASCONN h = 0;
    ASSERT_EQ(DialEntry(kEntry, h), kSuccess);
    const LineSnapshot s = m_engine.Snapshot();
    ASSERT_EQ(s.accounts.size(), 1u);
    EXPECT_EQ(s.accounts[0], "demo");
    ASSERT_EQ(s.connections.size(), 1u);
    EXPECT_EQ(s.connections[0].handle, h);
    EXPECT_EQ(s.connections[0].userName, "demo");
    EXPECT_EQ(s.connections[0].ipAddress, "10.64.0.2");
    ASSERT_EQ(s.entries.size(), 1u);
    EXPECT_EQ(s.entries[0].name, kEntry);
}

} // namespace
