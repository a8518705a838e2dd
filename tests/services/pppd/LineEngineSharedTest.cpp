// What every line engine does alike, run against the simulation and the
// pppd engine (over the fake pppd).

#include "services/LineEngine.h"
#include "services/pppd/PppdEngine.h"
#include "tests/services/pppd/PppdTestRoot.h"
#include "tests/support/BroadbandEntry.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

using namespace ras;
using namespace lined;

const std::string kEntry = "pppoe_quimbel_default_entry";

RasEntry Entry(const std::string& device, const std::string& type = "pppoe")
{
    RasEntry e = BroadbandEntry(device);
    e.options |= kRaseoSwCompression;
    e.deviceType = type;
    return e;
}

// The simulation, with an account the dials log in with.
class Simulated
{
public:
    Simulated() { m_engine.AddAccount("demo", "demo123"); }
    ILineEngine& Engine() { return m_engine; }
    std::string Device() const { return "WAN Miniport (PPPOE)"; }
    RasDialParams Params(const std::string& entry, bool succeed)
    {
        return {entry, "demo", succeed ? "demo123" : "wrong"};
    }
    void AwaitGone(HRASCONN) {}

private:
    LineEngine m_engine{{}, std::make_shared<ManualLineClock>()};
};

// The pppd engine over the fake, whose scenario decides the login.
class OverPppd
{
public:
    OverPppd()
    {
        m_root.SetEnvironment();
        m_root.InstallHooks();
        m_engine = std::make_unique<pppd::PppdEngine>(m_root.EngineOptions());
        m_started = m_engine->Start();
    }
    ~OverPppd()
    {
        for (const LineConnectionInfo& c : m_engine->Snapshot().connections) {
            m_engine->HangUp(c.handle);
            AwaitGone(c.handle);
        }
    }
    OverPppd(const OverPppd&) = delete;
    OverPppd& operator=(const OverPppd&) = delete;

    ILineEngine& Engine() { return *m_engine; }
    bool Started() const { return m_started; }
    std::string Device() const { return "eth0"; }
    RasDialParams Params(const std::string& entry, bool succeed)
    {
        m_root.SetScenario(succeed ? "up 10.0.0.2 10.0.0.1\n" : "auth-fail\n");
        return {entry, "demo", "demo123"};
    }
    // A hang-up ends when pppd has.
    void AwaitGone(HRASCONN h)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        RasConnStatus status;
        while (m_engine->GetConnectStatus(h, status) == kSuccess &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    PppdTestRoot m_root;
    std::unique_ptr<pppd::PppdEngine> m_engine;
    bool m_started = false;
};

template <typename Kind> class SharedEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if constexpr (std::is_same_v<Kind, OverPppd>) {
            ASSERT_TRUE(m_kind.Started());
        }
        ASSERT_EQ(Engine().SetEntryProperties(kEntry, Entry(m_kind.Device())), kSuccess);
    }

    ILineEngine& Engine() { return m_kind.Engine(); }

    std::uint32_t DialEntry(const std::string& entry, HRASCONN& h, bool succeed = true)
    {
        return Engine().Dial(m_kind.Params(entry, succeed), h);
    }

    void HangUpAndAwait(HRASCONN h)
    {
        ASSERT_EQ(Engine().HangUp(h), kSuccess);
        m_kind.AwaitGone(h);
    }

    Kind m_kind;
};

using Engines = ::testing::Types<Simulated, OverPppd>;

class EngineNames
{
public:
    template <typename T> static std::string GetName(int)
    {
        return std::is_same_v<T, Simulated> ? "Simulated" : "OverPppd";
    }
};

TYPED_TEST_SUITE(SharedEngineTest, Engines, EngineNames);

TYPED_TEST(SharedEngineTest, ValidateEntryNameTable)
{
    struct Case
    {
        std::string name;
        std::uint32_t result;
    };
    const Case cases[] = {
        {kEntry, kErrorAlreadyExists},
        {"fresh entry", kSuccess},
        {"\xC4\xAC\xC8\xCF", kSuccess}, // CP936 bytes are fine
        {"", kErrorInvalidName},
        {".hidden", kErrorInvalidName},
        {"a/b", kErrorInvalidName},
        {"a\\b", kErrorInvalidName},
        {"line\nbreak", kErrorInvalidName},
        {"wild*", kErrorInvalidName},
        {std::string(kMaxLineNameBytes, 'n'), kSuccess},
        {std::string(kMaxLineNameBytes + 1, 'n'), kErrorInvalidName},
    };
    for (const Case& c : cases)
        EXPECT_EQ(this->Engine().ValidateEntryName(c.name), c.result) << c.name;
}

TYPED_TEST(SharedEngineTest, EntryPropertiesRoundTripAndRejectOversizedFields)
{
    RasEntry got;
    ASSERT_EQ(this->Engine().GetEntryProperties(kEntry, got), kSuccess);
    EXPECT_EQ(got.options, 0x210u);
    EXPECT_EQ(got.netProtocols, kRasnpIp);
    EXPECT_EQ(got.framingProtocol, kRasfpPpp);
    EXPECT_EQ(got.entryType, kRasetBroadband);
    EXPECT_EQ(got.deviceName, this->m_kind.Device());
    EXPECT_EQ(this->Engine().GetEntryProperties("missing", got), kErrorCannotFindPhonebookEntry);
    EXPECT_EQ(this->Engine().SetEntryProperties("x", Entry("d", std::string(17, 't'))),
              kErrorInvalidParameter);
    EXPECT_EQ(this->Engine().SetEntryProperties("x", Entry(std::string(129, 'd'))),
              kErrorInvalidParameter);
    EXPECT_EQ(this->Engine().ValidateEntryName("x"), kSuccess); // nothing written
}

TYPED_TEST(SharedEngineTest, UnknownHandlesAnswerInvalidHandle)
{
    const HRASCONN bogus = 0x1234;
    RasConnStatus status;
    RasPppIp ip;
    RasStats stats;
    EXPECT_EQ(this->Engine().HangUp(bogus), kErrorInvalidHandle);
    if (ILineSimulation* simulation = this->Engine().Simulation()) {
        EXPECT_EQ(simulation->DropConnection(bogus), kErrorInvalidHandle);
    }
    EXPECT_EQ(this->Engine().GetConnectStatus(bogus, status), kErrorInvalidHandle);
    EXPECT_EQ(this->Engine().GetProjectionInfo(bogus, ip), kErrorInvalidHandle);
    EXPECT_EQ(this->Engine().GetConnectionStatistics(bogus, stats), kErrorInvalidHandle);
}

TYPED_TEST(SharedEngineTest, NotificationRejectsBadArguments)
{
    auto event = std::make_shared<sys::AutoResetEvent>();
    EXPECT_EQ(this->Engine().ConnectionNotification(kAnyConnection, 0, event),
              kErrorInvalidParameter);
    EXPECT_EQ(this->Engine().ConnectionNotification(kAnyConnection, 8, event),
              kErrorInvalidParameter);
    EXPECT_EQ(this->Engine().ConnectionNotification(kAnyConnection, kRasCnConnection, nullptr),
              kErrorInvalidParameter);
    EXPECT_EQ(this->Engine().ConnectionNotification(0, kRasCnDisconnection, event),
              kErrorInvalidParameter);
}

TYPED_TEST(SharedEngineTest, SecondDialOfAConnectedEntryNeverHandsOutTheLiveHandle)
{
    HRASCONN live = 0;
    ASSERT_EQ(this->DialEntry(kEntry, live), kSuccess);
    HRASCONN second = 99;
    EXPECT_EQ(this->DialEntry(kEntry, second), kErrorPortNotAvailable);
    EXPECT_EQ(second, 0u);
    // The caller's rule "hang up what came back with an error" drops nothing.
    EXPECT_EQ(this->Engine().HangUp(second), kErrorInvalidHandle);
    RasConnStatus status;
    ASSERT_EQ(this->Engine().GetConnectStatus(live, status), kSuccess);
    EXPECT_EQ(status.state, kRasConnStateConnected);
}

TYPED_TEST(SharedEngineTest, ConnectionNotificationIsOneShot)
{
    auto event = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(this->Engine().ConnectionNotification(kAnyConnection, kRasCnConnection, event),
              kSuccess);
    EXPECT_FALSE(event->IsSet());
    HRASCONN h = 0;
    ASSERT_EQ(this->DialEntry(kEntry, h), kSuccess);
    EXPECT_TRUE(event->WaitFor(std::chrono::seconds(0)));
    this->HangUpAndAwait(h);
    ASSERT_EQ(this->DialEntry(kEntry, h), kSuccess);
    EXPECT_FALSE(event->IsSet()); // not registered again
}

TYPED_TEST(SharedEngineTest, FailedDialIsNoConnectionNotice)
{
    auto event = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(this->Engine().ConnectionNotification(kAnyConnection, kRasCnConnection, event),
              kSuccess);
    HRASCONN h = 0;
    EXPECT_EQ(this->DialEntry(kEntry, h, false), kErrorAuthenticationFailure);
    EXPECT_NE(h, 0u);
    EXPECT_FALSE(event->IsSet());
    // Its handle is told its end at once once it is hung up.
    this->HangUpAndAwait(h);
    auto ended = std::make_shared<sys::AutoResetEvent>();
    ASSERT_EQ(this->Engine().ConnectionNotification(h, kRasCnDisconnection, ended), kSuccess);
    EXPECT_TRUE(ended->IsSet());
}

TYPED_TEST(SharedEngineTest, RepeatedRegistrationFiresOnceAndOwnersCanBeRemoved)
{
    std::atomic<int> fired{0};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(this->Engine().AddNotification(7, 1, kAnyConnection, kRasCnConnection,
                                                 [&] { ++fired; }),
                  kSuccess);
    ASSERT_EQ(
        this->Engine().AddNotification(8, 1, kAnyConnection, kRasCnConnection, [&] { ++fired; }),
        kSuccess);
    this->Engine().RemoveNotifications(8);
    HRASCONN h = 0;
    ASSERT_EQ(this->DialEntry(kEntry, h), kSuccess);
    EXPECT_EQ(fired.load(), 1);
}

} // namespace
