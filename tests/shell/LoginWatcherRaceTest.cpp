#include "tests/shell/LoginControlFixture.h"
#include "tests/support/ForwardingRas.h"

#include <functional>

namespace logintest {
namespace {

// The line service with a hook that runs just before a request for the next
// connection's notice reaches it.
class HookedRas : public ForwardingRas
{
public:
    using ForwardingRas::ForwardingRas;

    std::uint32_t ConnectionNotification(ras::HRASCONN conn, std::uint32_t flags,
                                         std::shared_ptr<sys::AutoResetEvent> event) override
    {
        if (conn == ras::kAnyConnection) {
            std::function<void()> hook;
            {
                std::lock_guard lock(m_mutex);
                hook.swap(m_beforeConnectionRequest);
            }
            if (hook)
                hook();
        }
        return ForwardingRas::ConnectionNotification(conn, flags, std::move(event));
    }

    // Runs once, before the next request for a connection notice.
    void BeforeNextConnectionRequest(std::function<void()> hook)
    {
        std::lock_guard lock(m_mutex);
        m_beforeConnectionRequest = std::move(hook);
    }

private:
    std::mutex m_mutex;
    std::function<void()> m_beforeConnectionRequest;
};

TEST_F(LoginControlTest, ALineThatComesUpBeforeTheWatcherAsksAgainIsStillFollowed)
{
    auto hooked = std::make_shared<HookedRas>(m_engine);
    ras::SetRasService(hooked);
    ras::HRASCONN early = 0;
    // The line is up before the watcher's first request, so no notice of it
    // will ever come.
    hooked->BeforeNextConnectionRequest([&] { early = DialOutside(); });
    LoginControl& control = Start();
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() != 0; }));
    EXPECT_EQ(control.KnownConnection(), early);
    EXPECT_EQ(m_notices.Connected(), 1);
    ExpectOnlineWindow();
}

} // namespace
} // namespace logintest
