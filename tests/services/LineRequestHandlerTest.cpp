#include "services/LineRequestHandler.h"

#include "services/LineEngine.h"

#include <gtest/gtest.h>

namespace {

using namespace ras;
using namespace ras::line;

// An engine of a real line: the remote-access operations of the
// simulation's engine, but no simulated operator or line behind it.
class EngineWithoutSimulation : public lined::ILineEngine
{
public:
    std::uint32_t EnumConnections(std::size_t capacity, std::vector<RasConn>& out,
                                  std::size_t& count) override
    {
        return m_inner.EnumConnections(capacity, out, count);
    }
    std::uint32_t GetProjectionInfo(HRASCONN conn, RasPppIp& out) override
    {
        return m_inner.GetProjectionInfo(conn, out);
    }
    std::uint32_t Dial(const RasDialParams& params, HRASCONN& handle) override
    {
        return m_inner.Dial(params, handle);
    }
    std::uint32_t HangUp(HRASCONN conn) override { return m_inner.HangUp(conn); }
    std::uint32_t GetConnectStatus(HRASCONN conn, RasConnStatus& out) override
    {
        return m_inner.GetConnectStatus(conn, out);
    }
    std::uint32_t EnumDevices(std::vector<RasDevInfo>& out) override
    {
        return m_inner.EnumDevices(out);
    }
    std::uint32_t ValidateEntryName(const std::string& entry) override
    {
        return m_inner.ValidateEntryName(entry);
    }
    std::uint32_t SetEntryProperties(const std::string& entry, const RasEntry& props) override
    {
        return m_inner.SetEntryProperties(entry, props);
    }
    std::uint32_t GetEntryProperties(const std::string& entry, RasEntry& props) override
    {
        return m_inner.GetEntryProperties(entry, props);
    }
    std::uint32_t ConnectionNotification(HRASCONN conn, std::uint32_t flags,
                                         std::shared_ptr<sys::AutoResetEvent> event) override
    {
        return m_inner.ConnectionNotification(conn, flags, std::move(event));
    }
    std::uint32_t GetConnectionStatistics(HRASCONN conn, RasStats& out) override
    {
        return m_inner.GetConnectionStatistics(conn, out);
    }
    std::uint32_t AddNotification(std::uint64_t owner, std::uint64_t key, HRASCONN conn,
                                  std::uint32_t flags, NotifyFn fire) override
    {
        return m_inner.AddNotification(owner, key, conn, flags, std::move(fire));
    }
    void RemoveNotifications(std::uint64_t owner) override { m_inner.RemoveNotifications(owner); }
    LineSnapshot Snapshot() override { return m_inner.Snapshot(); }
    void Stop() override { m_inner.Stop(); }

    lined::LineEngine m_inner;
};

class RequestsOfTheSimulation : public ::testing::TestWithParam<Op>
{
};

TEST_P(RequestsOfTheSimulation, AreNotSupportedByAnEngineWithoutOne)
{
    EngineWithoutSimulation engine;
    const LineSnapshot before = engine.Snapshot();
    Request r;
    r.op = GetParam();
    r.id = 7;
    r.name = "someone";
    r.password = "secret";
    r.value = 100;
    r.count = 1;
    r.flags = kErrorNoAnswer;
    r.devices = {{"pppoe", "other"}};
    const Response out = lined::HandleRequest(engine, r);
    EXPECT_EQ(out.result, kErrorNotSupported);
    EXPECT_EQ(out.id, 7u);
    const LineSnapshot after = engine.Snapshot();
    EXPECT_EQ(after.accounts, before.accounts);
    EXPECT_EQ(after.devices.size(), before.devices.size());
    EXPECT_EQ(after.dialDelayMs, before.dialDelayMs);
    EXPECT_EQ(after.trafficRate, before.trafficRate);
    EXPECT_EQ(after.failNextCount, before.failNextCount);
    EXPECT_EQ(after.echoIntervalMs, before.echoIntervalMs);

    // The same request reaches the simulation when the engine has one.
    lined::LineEngine simulation;
    EXPECT_NE(lined::HandleRequest(simulation, r).result, kErrorNotSupported);
}

INSTANTIATE_TEST_SUITE_P(Each, RequestsOfTheSimulation,
                         ::testing::Values(Op::AddAccount, Op::RemoveAccount, Op::SetDevices,
                                           Op::SetDialDelay, Op::SetHangUpDelay, Op::SetTrafficRate,
                                           Op::FailNextDials, Op::DropConnection, Op::SetEcho,
                                           Op::StallLine));

// Encodes the request, answers it as the service does and decodes the answer.
Response RoundTrip(lined::ILineEngine& engine, Request r)
{
    r.id = 11;
    std::string answer;
    Request decoded;
    EXPECT_EQ(lined::AnswerPayload(engine, EncodeRequest(r), decoded, answer), DecodeResult::Ok);
    Response out;
    EXPECT_TRUE(DecodeResponse(answer, out));
    EXPECT_EQ(out.id, 11u);
    return out;
}

TEST(RequestHandler, EchoAndStallReachTheSimulationOverTheWire)
{
    auto clock = std::make_shared<lined::ManualLineClock>();
    lined::LineEngine engine({}, clock);
    RasEntry e;
    e.deviceType = "pppoe";
    e.deviceName = "WAN Miniport (PPPOE)";
    ASSERT_EQ(engine.SetEntryProperties("home", e), kSuccess);
    ASSERT_EQ(engine.AddAccount("u", "p"), kSuccess);
    HRASCONN h = 0;
    ASSERT_EQ(engine.Dial({"home", "u", "p"}, h), kSuccess);

    Request echo;
    echo.op = Op::SetEcho;
    echo.value = 1ull << 32; // no truncation into a small interval
    echo.count = 2;
    EXPECT_EQ(RoundTrip(engine, echo).result, kErrorInvalidParameter);
    echo.value = 50;
    echo.count = -1;
    EXPECT_EQ(RoundTrip(engine, echo).result, kErrorInvalidParameter);
    echo.count = 2;
    EXPECT_EQ(RoundTrip(engine, echo).result, kSuccess);
    EXPECT_EQ(engine.Snapshot().echoIntervalMs, 50u);
    EXPECT_EQ(engine.Snapshot().echoFailures, 2u);

    Request stall;
    stall.op = Op::StallLine;
    stall.name = "elsewhere";
    EXPECT_EQ(RoundTrip(engine, stall).result, kErrorCannotFindPhonebookEntry);
    stall.name = "home";
    EXPECT_EQ(RoundTrip(engine, stall).result, kSuccess);
    EXPECT_TRUE(engine.Snapshot().connections.at(0).stalled);
    clock->Advance(std::chrono::milliseconds(100));
    engine.Settle();
    RasConnStatus status;
    EXPECT_EQ(engine.GetConnectStatus(h, status), kErrorInvalidHandle);
    EXPECT_EQ(RoundTrip(engine, stall).result, kErrorInvalidHandle);
}

TEST(RequestHandler, TheRemoteAccessOperationsNeedNoSimulation)
{
    EngineWithoutSimulation engine;
    Request r;
    r.op = Op::EnumDevices;
    const Response devices = lined::HandleRequest(engine, r);
    EXPECT_EQ(devices.result, kSuccess);
    EXPECT_EQ(devices.devices.size(), 1u);
    r.op = Op::ValidateEntryName;
    r.name = "entry";
    EXPECT_EQ(lined::HandleRequest(engine, r).result, kSuccess);
}

// The service's listing is written from the engine without the vector of
// connections; over the wire it must say what EnumConnections says, for
// the simulation's engine and for one that only has EnumConnections.
TEST(RequestHandler, AListingOverTheWireIsTheEngineListing)
{
    auto clock = std::make_shared<lined::ManualLineClock>();
    EngineWithoutSimulation plainEngine;
    lined::LineEngine engine({}, clock);
    ASSERT_EQ(engine.AddAccount("demo", "demo123"), kSuccess);
    ASSERT_EQ(plainEngine.m_inner.AddAccount("demo", "demo123"), kSuccess);
    for (lined::ILineEngine* e : {static_cast<lined::ILineEngine*>(&engine),
                                  static_cast<lined::ILineEngine*>(&plainEngine)}) {
        RasEntry entry;
        entry.deviceType = "pppoe";
        entry.deviceName = "WAN Miniport (PPPOE)";
        std::vector<HRASCONN> handles;
        for (int i = 0; i < 200; ++i) {
            const std::string name = "line " + std::to_string(i) + std::string(i % 40, 'n');
            ASSERT_EQ(e->SetEntryProperties(name, entry), kSuccess);
            HRASCONN h = 0;
            e->Dial({name, i % 7 == 3 ? "nobody" : "demo", "demo123"}, h); // some fail
            handles.push_back(h);
        }
        for (std::size_t i = 0; i < handles.size(); i += 5)
            e->HangUp(handles[i]);

        for (const std::size_t capacity : {std::size_t{0}, std::size_t{10}, std::size_t{1000}}) {
            std::vector<RasConn> expected;
            std::size_t count = 0;
            const std::uint32_t result = e->EnumConnections(capacity, expected, count);
            Request r;
            r.op = Op::EnumConnections;
            r.value = capacity;
            const Response got = RoundTrip(*e, r);
            EXPECT_EQ(got.result, result) << capacity;
            EXPECT_EQ(got.count, count) << capacity;
            ASSERT_EQ(got.conns.size(), expected.size()) << capacity;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(got.conns[i].handle, expected[i].handle);
                EXPECT_EQ(got.conns[i].entryName, expected[i].entryName);
                EXPECT_EQ(got.conns[i].deviceType, expected[i].deviceType);
                EXPECT_EQ(got.conns[i].deviceName, expected[i].deviceName);
            }
        }
    }
}

} // namespace
