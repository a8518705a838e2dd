#include "platform/net/ConnectedState.h"

#include "platform/net/SystemConnectedState.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

struct ProbeCase
{
    bool ras, lan, proxy;
    bool connected;
    std::uint32_t flags;
};

class SystemConnectedStateFlags : public testing::TestWithParam<ProbeCase>
{
};

TEST_P(SystemConnectedStateFlags, EveryProbeSetsItsFlag)
{
    const ProbeCase& c = GetParam();
    net::SystemConnectedState state(net::ConnectedStateProbes{[&] { return c.ras; },
                                                              [&] { return c.lan; },
                                                              [&] {
                                                                  return c.proxy;
                                                              }});
    std::uint32_t flags = 0xFF;
    EXPECT_EQ(state.Query(flags), c.connected);
    EXPECT_EQ(flags, c.flags);
}

INSTANTIATE_TEST_SUITE_P(
    Probes, SystemConnectedStateFlags,
    testing::Values(ProbeCase{false, false, false, false, 0},
                    ProbeCase{true, false, false, true, 1}, ProbeCase{false, true, false, true, 2},
                    ProbeCase{false, false, true, true, 4}, ProbeCase{true, true, false, true, 3},
                    ProbeCase{true, true, true, true, 7}, ProbeCase{false, true, true, true, 6}));

TEST(SystemConnectedState, EmptyProbesCountAsNo)
{
    net::SystemConnectedState state(net::ConnectedStateProbes{{}, [] { return true; }, {}});
    std::uint32_t flags = 0;
    EXPECT_TRUE(state.Query(flags));
    EXPECT_EQ(flags, net::kConnectionLan);
}

class FixedSource : public net::IConnectedStateSource
{
public:
    FixedSource(bool connected, std::uint32_t flags) : m_connected(connected), m_flags(flags) {}
    bool Query(std::uint32_t& flags) override
    {
        flags = m_flags;
        return m_connected;
    }

private:
    bool m_connected;
    std::uint32_t m_flags;
};

class ConnectedStateQuery : public testing::Test
{
protected:
    void TearDown() override { net::SetConnectedStateSource(nullptr); }
};

TEST_F(ConnectedStateQuery, AsksTheInstalledSource)
{
    net::SetConnectedStateSource(std::make_shared<FixedSource>(true, net::kConnectionProxy));
    std::uint32_t flags = 0;
    EXPECT_TRUE(net::InternetGetConnectedState(flags));
    EXPECT_EQ(flags, net::kConnectionProxy);

    // Connected with none of the three flags is a valid answer.
    net::SetConnectedStateSource(std::make_shared<FixedSource>(true, 0));
    EXPECT_TRUE(net::InternetGetConnectedState(flags));
    EXPECT_EQ(flags, 0u);
}

TEST_F(ConnectedStateQuery, NotConnectedClearsTheFlags)
{
    // A source that leaves stale bits behind must not leak them out.
    net::SetConnectedStateSource(std::make_shared<FixedSource>(false, net::kConnectionLan));
    std::uint32_t flags = 0xFF;
    EXPECT_FALSE(net::InternetGetConnectedState(flags));
    EXPECT_EQ(flags, 0u);
}

TEST_F(ConnectedStateQuery, SourceCanBeReplacedWhileOthersQuery)
{
    net::SetConnectedStateSource(std::make_shared<FixedSource>(true, net::kConnectionLan));
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                std::uint32_t flags = 0;
                if (net::InternetGetConnectedState(flags)) {
                    EXPECT_TRUE(flags == net::kConnectionModem || flags == net::kConnectionLan);
                }
                ++answers;
            }
        });
    for (int i = 0; i < 200; ++i)
        net::SetConnectedStateSource(std::make_shared<FixedSource>(
            true, i % 2 ? net::kConnectionModem : net::kConnectionLan));
    while (answers < 100)
        std::this_thread::yield();
    stop = true;
    for (std::thread& t : readers)
        t.join();
}

} // namespace
