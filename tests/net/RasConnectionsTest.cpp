#include "platform/net/RasConnections.h"

#include "platform/net/SystemConnectedState.h"
#include "services/LineEngine.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

class RasConnections : public testing::Test
{
protected:
    void SetUp() override
    {
        m_engine = std::make_shared<lined::LineEngine>(std::string(), m_clock);
        ASSERT_EQ(m_engine->AddAccount("user1", "pass1"), ras::kSuccess);
    }

    void TearDown() override { ras::SetRasService(nullptr); }

    ras::HRASCONN Dial(const std::string& entry)
    {
        ras::RasEntry props;
        props.deviceType = "pppoe";
        props.deviceName = "WAN Miniport (PPPOE)";
        EXPECT_EQ(m_engine->SetEntryProperties(entry, props), ras::kSuccess);
        ras::HRASCONN handle = 0;
        EXPECT_EQ(m_engine->Dial({entry, "user1", "pass1"}, handle), ras::kSuccess);
        return handle;
    }

    std::shared_ptr<lined::ManualLineClock> m_clock = std::make_shared<lined::ManualLineClock>();
    std::shared_ptr<lined::LineEngine> m_engine;
};

TEST_F(RasConnections, EnumerationGrowsPastTheFirstBuffer)
{
    for (int i = 0; i < 25; ++i)
        Dial("entry_" + std::to_string(i));
    std::vector<ras::RasConn> out;
    ASSERT_EQ(net::EnumAllConnections(*m_engine, 1, out), ras::kSuccess);
    ASSERT_EQ(out.size(), 25u);
    EXPECT_EQ(out.front().entryName, "entry_0");
    EXPECT_EQ(out.back().entryName, "entry_24");
}

TEST_F(RasConnections, EmptyListIsASuccess)
{
    std::vector<ras::RasConn> out(3);
    EXPECT_EQ(net::EnumAllConnections(*m_engine, 10, out), ras::kSuccess);
    EXPECT_TRUE(out.empty());
}

TEST_F(RasConnections, ModemFlagNeedsAConnectedLine)
{
    EXPECT_FALSE(net::AnyRasConnectionConnected(*m_engine));

    const ras::HRASCONN first = Dial("entry_a");
    EXPECT_TRUE(net::AnyRasConnectionConnected(*m_engine));

    // A line being hung up is listed but no longer counts.
    ASSERT_EQ(m_engine->SetHangUpDelay(std::chrono::seconds(5)), ras::kSuccess);
    ASSERT_EQ(m_engine->HangUp(first), ras::kSuccess);
    EXPECT_FALSE(net::AnyRasConnectionConnected(*m_engine));

    // Any connected line does, behind the one going away.
    const ras::HRASCONN second = Dial("entry_b");
    EXPECT_TRUE(net::AnyRasConnectionConnected(*m_engine));
    ASSERT_EQ(m_engine->DropConnection(second), ras::kSuccess);
    EXPECT_FALSE(net::AnyRasConnectionConnected(*m_engine));
}

TEST_F(RasConnections, DefaultModemProbeAsksTheProcessBackend)
{
    ras::SetRasService(m_engine);
    const net::ConnectedStateProbes probes = net::DefaultConnectedStateProbes();
    ASSERT_TRUE(probes.rasConnected);
    EXPECT_FALSE(probes.rasConnected());
    Dial("entry_a");
    EXPECT_TRUE(probes.rasConnected());
}

} // namespace
