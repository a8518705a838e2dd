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

    // The same request reaches the simulation when the engine has one.
    lined::LineEngine simulation;
    EXPECT_NE(lined::HandleRequest(simulation, r).result, kErrorNotSupported);
}

INSTANTIATE_TEST_SUITE_P(Each, RequestsOfTheSimulation,
                         ::testing::Values(Op::AddAccount, Op::RemoveAccount, Op::SetDevices,
                                           Op::SetDialDelay, Op::SetHangUpDelay, Op::SetTrafficRate,
                                           Op::FailNextDials, Op::DropConnection));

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

} // namespace
