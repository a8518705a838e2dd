#include "platform/system/AutoResetEvent.h"

#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

TEST(AutoResetEvent, WakesOneWaitAndResets)
{
    sys::AutoResetEvent event;
    EXPECT_FALSE(event.WaitFor(1ms));
    event.Set();
    event.Set(); // a second set of a set event is not counted
    EXPECT_TRUE(event.WaitFor(1ms));
    EXPECT_FALSE(event.WaitFor(1ms));
}

TEST(AutoResetEvent, WakesAWaitingThread)
{
    sys::AutoResetEvent event;
    bool woke = false;
    std::thread waiter([&] { woke = event.WaitFor(10s); });
    event.Set();
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_FALSE(event.IsSet());
}
