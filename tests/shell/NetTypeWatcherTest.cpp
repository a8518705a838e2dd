#include "client/shell/NetTypeWatcher.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits up to two seconds for `done`.
template <typename F> bool Eventually(F done)
{
    for (int i = 0; i < 400; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

TEST(NetTypeWatcher, PostsOnceWhenTheFirstDialUpConnectionIsSeen)
{
    std::atomic<int> kind{2}; // LAN
    std::atomic<int> checks{0};
    std::atomic<int> posts{0};
    NetTypeWatcher watcher(
        [&] {
            ++checks;
            return kind.load();
        },
        [&] { ++posts; }, 1ms);
    watcher.Start();
    ASSERT_TRUE(Eventually([&] { return checks >= 3; }));
    EXPECT_EQ(posts, 0);

    kind = NetTypeWatcher::kDialUp;
    ASSERT_TRUE(Eventually([&] { return posts == 1; }));
    const int checksAtPost = checks;

    // The line drops and comes back: the watcher has ended, nothing more.
    kind = 0;
    std::this_thread::sleep_for(20ms);
    kind = NetTypeWatcher::kDialUp;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(checks, checksAtPost);
    EXPECT_TRUE(watcher.Posted());
    watcher.Stop();
}

TEST(NetTypeWatcher, StopEndsThePollWithoutPosting)
{
    std::atomic<int> posts{0};
    NetTypeWatcher watcher([] { return 0; }, [&] { ++posts; }, 10s);
    watcher.Start();
    const auto start = std::chrono::steady_clock::now();
    watcher.Stop(); // must not wait for the ten-second pause
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(watcher.Posted());
}

TEST(NetTypeWatcher, StopDuringThePauseAfterDialUpDropsThePost)
{
    std::atomic<int> checks{0};
    std::atomic<int> posts{0};
    NetTypeWatcher watcher(
        [&] {
            ++checks;
            return NetTypeWatcher::kDialUp;
        },
        [&] { ++posts; }, 10s);
    watcher.Start();
    ASSERT_TRUE(Eventually([&] { return checks == 1; }));
    watcher.Stop();
    EXPECT_EQ(posts, 0);
}

} // namespace
