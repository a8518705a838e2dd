// The client against a stand-in service that reads a request in full and
// then closes without answering, as a service killed in the middle of it
// would. A request that changes something must not be carried out twice.
#include "platform/ras/LineServiceClient.h"

#include "platform/ras/LineFolder.h"
#include "platform/ras/LineProtocol.h"
#include "platform/ras/LineSocket.h"
#include "platform/ras/RasApi.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

using namespace ras;
using namespace ras::line;

// Answers every request except the `dropAt`-th (counted from 1 over all
// connections), which it reads and then drops with its connection.
class DroppingService
{
public:
    DroppingService(const std::string& folder, int dropAt)
        : m_listener(ListenUnix(SocketPath(folder))), m_dropAt(dropAt)
    {
        m_accepting = std::thread([this] { Accept(); });
    }
    ~DroppingService()
    {
        ::shutdown(m_listener.Get(), SHUT_RDWR);
        m_accepting.join();
        for (std::thread& t : m_serving)
            t.join();
    }
    bool Listening() const { return m_listener.Valid(); }
    // How often a request of `op` for `handle` arrived.
    int Arrivals(Op op, HRASCONN handle)
    {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const Request& r : m_seen)
            n += r.op == op && r.handle == handle ? 1 : 0;
        return n;
    }

private:
    void Accept()
    {
        for (;;) {
            sys::UniqueFd fd(::accept(m_listener.Get(), nullptr, nullptr));
            if (!fd.Valid())
                return;
            m_serving.emplace_back([this, fd = std::move(fd)]() mutable { Serve(std::move(fd)); });
        }
    }
    void Serve(sys::UniqueFd fd)
    {
        std::string payload;
        while (ReadFrame(fd.Get(), kMaxRequestBytes, payload, 1000) == ReadStatus::Ok) {
            Request request;
            if (DecodeRequest(payload, request) != DecodeResult::Ok)
                return;
            {
                std::lock_guard lock(m_mutex);
                m_seen.push_back(request);
            }
            if (++m_requests == m_dropAt) {
                ::shutdown(fd.Get(), SHUT_RDWR);
                return;
            }
            Response answer;
            answer.op = request.op;
            answer.id = request.id;
            answer.result = kSuccess;
            if (!SendFrame(fd.Get(), EncodeResponse(answer)))
                return;
        }
    }

    sys::UniqueFd m_listener;
    const int m_dropAt;
    std::atomic<int> m_requests{0};
    std::mutex m_mutex;
    std::vector<Request> m_seen;
    std::thread m_accepting;
    std::vector<std::thread> m_serving; // joined after the accepting thread ends
};

struct DropCase
{
    const char* name;
    Op op;
    std::function<std::uint32_t(LineServiceClient&, HRASCONN)> call;
    std::uint32_t result;
    int arrivals;
};

class LineServiceClientDropTest : public testing::TestWithParam<DropCase>
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvanel-client-drop-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = std::string(pattern) + "/";
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string m_folder;
};

TEST_P(LineServiceClientDropTest, ARequestReadAndDroppedOnAPooledConnection)
{
    const DropCase& c = GetParam();
    DroppingService service(m_folder, 2);
    ASSERT_TRUE(service.Listening());
    LineServiceClient::Options options;
    options.folder = m_folder;
    options.autoStart = false;
    LineServiceClient client(options);

    // The first call leaves its connection in the pool; the second goes on it.
    ASSERT_EQ(client.HangUp(101), kSuccess);
    EXPECT_EQ(c.call(client, 202), c.result);
    EXPECT_EQ(service.Arrivals(c.op, 202), c.arrivals);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, LineServiceClientDropTest,
    testing::Values(DropCase{"HangUpIsNotSentAgain", Op::HangUp,
                             [](LineServiceClient& c, HRASCONN h) { return c.HangUp(h); },
                             kErrorConnectionAborted, 1},
                    DropCase{"DropConnectionIsNotSentAgain", Op::DropConnection,
                             [](LineServiceClient& c, HRASCONN h) { return c.DropConnection(h); },
                             kErrorConnectionAborted, 1},
                    DropCase{"AStatusReadIsAskedAgain", Op::GetConnectStatus,
                             [](LineServiceClient& c, HRASCONN h) {
                                 RasConnStatus status;
                                 return c.GetConnectStatus(h, status);
                             },
                             kSuccess, 2}),
    [](const testing::TestParamInfo<DropCase>& p) { return std::string(p.param.name); });

} // namespace
