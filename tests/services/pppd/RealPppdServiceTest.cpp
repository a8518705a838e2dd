// A dial through the system service with this machine's real pppd: the
// service, its pppd engine and a client as the client program uses it, in a
// test root. The kernel has no PPP support, so pppd ends with exit 1 after
// its options and the dial answers 711; no pppd is left behind.
#include "platform/ras/LineServiceClient.h"
#include "services/LineServer.h"
#include "services/pppd/PppdEngine.h"
#include "tests/services/pppd/PppdTestRoot.h"
#include "tests/services/pppd/RealPppd.h"
#include "tests/support/BroadbandEntry.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace ras;

const std::string kEntry = "pppoe_quimbel_default_entry";

class RealPppdServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = RealPppd::WhyNotRunnable();
        if (!why.empty())
            GTEST_SKIP() << why;
        m_root.SetEnvironment();
        std::filesystem::create_directories(m_root.Root() / "var/lib");
        m_folder = (m_root.Root() / "run/korvanel").string() + "/";

        lined::LineServer::Options o;
        o.folder = m_folder;
        o.stateFolder = (m_root.Root() / "var/lib/korvanel").string() + "/";
        o.group = ::getgid();
        pppd::PppdEngine::Options engine = m_root.EngineOptions();
        engine.pppdProgram = RealPppd::kProgram;
        o.engine = [engine]() -> std::unique_ptr<lined::ILineEngine> {
            auto e = std::make_unique<pppd::PppdEngine>(engine);
            if (!e->Start())
                return nullptr;
            return e;
        };
        m_server = std::make_unique<lined::LineServer>(std::move(o));
        ASSERT_EQ(m_server->Start(), lined::LineServer::StartResult::Started);
        m_thread = std::thread([this] { m_server->Run(); });
    }

    void TearDown() override
    {
        if (!m_server)
            return;
        m_server->Stop();
        m_thread.join();
    }

    LineServiceClient::Options ClientOptions() const
    {
        LineServiceClient::Options o;
        o.folder = m_folder;
        o.program = "/nonexistent/korvanel-lined";
        o.autoStart = false;
        return o;
    }

    PppdTestRoot m_root;
    std::string m_folder;
    std::unique_ptr<lined::LineServer> m_server;
    std::thread m_thread;
};

TEST_F(RealPppdServiceTest, ADialAnswers711WhereTheKernelHasNoPpp)
{
    LineServiceClient client(ClientOptions());
    std::vector<RasDevInfo> devices;
    ASSERT_EQ(client.EnumDevices(devices), kSuccess);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceType, "pppoe");
    EXPECT_EQ(devices[0].deviceName, "eth0");
    ASSERT_EQ(client.SetEntryProperties(kEntry, BroadbandEntry("eth0")), kSuccess);

    HRASCONN handle = 0;
    EXPECT_EQ(client.Dial({kEntry, "ADSL001", "secret"}, handle), kErrorRasmanCannotInitialize);
    // A failed dial keeps its handle to be hung up, as any dial does.
    ASSERT_NE(handle, 0u);
    RasConnStatus status;
    ASSERT_EQ(client.GetConnectStatus(handle, status), kSuccess);
    EXPECT_EQ(status.error, kErrorRasmanCannotInitialize);
    EXPECT_TRUE(RealPppd::LeftNothingOf(handle));
    EXPECT_EQ(client.HangUp(handle), kSuccess);
    std::vector<RasConn> conns;
    std::size_t count = 0;
    ASSERT_EQ(client.EnumConnections(4, conns, count), kSuccess);
    EXPECT_EQ(count, 0u);
    // The simulation's requests are not there.
    EXPECT_EQ(client.AddAccount("ADSL001", "secret"), kErrorNotSupported);
    // The service is still there for the next call.
    EXPECT_EQ(client.EnumDevices(devices), kSuccess);
}

} // namespace
