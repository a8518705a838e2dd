#include "tests/shell/LoginControlFixture.h"

#include <functional>

namespace logintest {
namespace {

// The line service with a hook that runs just before a request for the next
// connection's notice reaches it.
class HookedRas : public ras::RasService
{
public:
    explicit HookedRas(std::shared_ptr<ras::LineEngine> engine) : m_engine(std::move(engine)) {}

    std::uint32_t EnumConnections(std::size_t capacity, std::vector<ras::RasConn>& out,
                                  std::size_t& count) override
    {
        return m_engine->EnumConnections(capacity, out, count);
    }
    std::uint32_t GetProjectionInfo(ras::HRASCONN conn, ras::RasPppIp& out) override
    {
        return m_engine->GetProjectionInfo(conn, out);
    }
    std::uint32_t Dial(const ras::RasDialParams& params, ras::HRASCONN& handle) override
    {
        return m_engine->Dial(params, handle);
    }
    std::uint32_t HangUp(ras::HRASCONN conn) override { return m_engine->HangUp(conn); }
    std::uint32_t GetConnectStatus(ras::HRASCONN conn, ras::RasConnStatus& out) override
    {
        return m_engine->GetConnectStatus(conn, out);
    }
    std::uint32_t EnumDevices(std::vector<ras::RasDevInfo>& out) override
    {
        return m_engine->EnumDevices(out);
    }
    std::uint32_t ValidateEntryName(const std::string& entry) override
    {
        return m_engine->ValidateEntryName(entry);
    }
    std::uint32_t SetEntryProperties(const std::string& entry, const ras::RasEntry& props) override
    {
        return m_engine->SetEntryProperties(entry, props);
    }
    std::uint32_t GetEntryProperties(const std::string& entry, ras::RasEntry& props) override
    {
        return m_engine->GetEntryProperties(entry, props);
    }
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
        return m_engine->ConnectionNotification(conn, flags, std::move(event));
    }
    std::uint32_t GetConnectionStatistics(ras::HRASCONN conn, ras::RasStats& out) override
    {
        return m_engine->GetConnectionStatistics(conn, out);
    }

    // Runs once, before the next request for a connection notice.
    void BeforeNextConnectionRequest(std::function<void()> hook)
    {
        std::lock_guard lock(m_mutex);
        m_beforeConnectionRequest = std::move(hook);
    }

private:
    std::shared_ptr<ras::LineEngine> m_engine;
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
