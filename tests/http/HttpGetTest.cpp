#include "platform/http/HttpGet.h"

#include "platform/codepage/Codepage.h"
#include "platform/http/Url.h"
#include "tests/http/TestHttpServer.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace cp936::literals;

namespace {

TEST(ParseUrl, SplitsAsTheFrameworkParser)
{
    struct
    {
        const char* text;
        bool ok;
        http::Service service;
        const char* server;
        const char* object;
        unsigned port;
    } cases[] = {
        {"http://update.example/list/UpdateList.ini", true, http::Service::Http, "update.example",
         "/list/UpdateList.ini", 80},
        {"HTTP://Host:8080/a?b=c", true, http::Service::Http, "Host", "/a?b=c", 8080},
        {"http://host", true, http::Service::Http, "host", "/", 80},
        {"http://host?x=1", true, http::Service::Http, "host", "/?x=1", 80},
        {"http://user:pw@host:81/p", true, http::Service::Http, "host", "/p", 81},
        {"http://[::1]:8000/p", true, http::Service::Http, "[::1]", "/p", 8000},
        {"https://host/p", true, http::Service::Https, "host", "/p", 443},
        {"ftp://host/p", true, http::Service::Ftp, "host", "/p", 21},
        {"", false, http::Service::Unknown, "", "/", 0},
        {"host/path", false, http::Service::Unknown, "", "/", 0},
        {"gopher://host/", false, http::Service::Unknown, "", "/", 0},
        {"http:///path", false, http::Service::Unknown, "", "/", 0},
        {"http://host:0/", false, http::Service::Unknown, "", "/", 0},
        {"http://host:70000/", false, http::Service::Unknown, "", "/", 0},
        {"http://host:8x/", false, http::Service::Unknown, "", "/", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        http::Url url;
        EXPECT_EQ(http::ParseUrl(c.text, url), c.ok);
        EXPECT_EQ(url.service, c.service);
        EXPECT_EQ(url.server, c.server);
        EXPECT_EQ(url.object, c.object);
        EXPECT_EQ(url.port, c.port);
    }
}

class HttpGetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteFile(m_dir.Path() + "list.ini", "[Version]\r\nVersion=1.3\r\n"));
        std::string big;
        for (int i = 0; i < 100000; ++i)
            big += static_cast<char>('a' + i % 26);
        m_big = big;
        ASSERT_TRUE(WriteFile(m_dir.Path() + "big.bin", big));
        ASSERT_TRUE(m_server.Running());
    }

    std::string ReadBody(http::HttpGet& get, std::size_t piece, std::size_t* largest = nullptr)
    {
        std::string body;
        std::vector<char> buffer(piece);
        while (std::size_t n = get.Read(buffer.data(), buffer.size())) {
            if (largest)
                *largest = std::max(*largest, n);
            body.append(buffer.data(), n);
        }
        return body;
    }

    TempDir m_dir;
    TestHttpServer m_server{m_dir.Path()};
    std::string m_big;
};

TEST_F(HttpGetTest, GetsStatusAndBodyInPieces)
{
    http::HttpGet get;
    ASSERT_TRUE(get.Send("127.0.0.1", static_cast<std::uint16_t>(m_server.Port()), "/big.bin"));
    EXPECT_EQ(get.StatusCodeText(), "200");
    std::size_t largest = 0;
    EXPECT_EQ(ReadBody(get, 2048, &largest), m_big);
    EXPECT_EQ(largest, 2048u);
    EXPECT_TRUE(get.BodyComplete());
    EXPECT_NE(m_server.Requests().find("GET /big.bin HTTP/1.1"), std::string::npos);
}

TEST_F(HttpGetTest, ObjectsWithBlanksAndCp936BytesAreFetched)
{
    const std::string gbkName = "文件 1.txt"_gbk;
    ASSERT_TRUE(WriteFile(m_dir.Path() + "read me.txt", "blank"));
    ASSERT_TRUE(WriteFile(m_dir.Path() + gbkName, "gbk"));
    struct
    {
        std::string object;
        std::string body;
    } cases[] = {{"/read me.txt", "blank"}, {"/" + gbkName, "gbk"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        http::HttpGet get;
        ASSERT_TRUE(get.Send("127.0.0.1", static_cast<std::uint16_t>(m_server.Port()), c.object))
            << get.ErrorText();
        EXPECT_EQ(get.StatusCodeText(), "200");
        EXPECT_EQ(ReadBody(get, 2048), c.body);
    }
    EXPECT_NE(m_server.Requests().find("GET /read%20me.txt HTTP/1.1"), std::string::npos);
}

TEST_F(HttpGetTest, StatusCodesComeAsText)
{
    for (const char* code : {"404", "500", "204"}) {
        http::HttpGet get;
        ASSERT_TRUE(get.Send("127.0.0.1", static_cast<std::uint16_t>(m_server.Port()),
                             std::string("/status/") + code));
        EXPECT_EQ(get.StatusCodeText(), code);
    }
    http::HttpGet missing;
    ASSERT_TRUE(missing.Send("127.0.0.1", static_cast<std::uint16_t>(m_server.Port()), "/none"));
    EXPECT_EQ(missing.StatusCodeText(), "404");
}

TEST_F(HttpGetTest, RedirectsAreNotFollowed)
{
    http::HttpGet get;
    ASSERT_TRUE(get.Send("127.0.0.1", static_cast<std::uint16_t>(m_server.Port()), "/redirect"));
    EXPECT_EQ(get.StatusCodeText(), "302");
    EXPECT_EQ(ReadBody(get, 2048), "moved");
    EXPECT_EQ(m_server.Requests().find("/target"), std::string::npos);
}

TEST_F(HttpGetTest, ABodyThatBreaksOffIsNotComplete)
{
    http::HttpGet get;
    ASSERT_TRUE(get.Send("127.0.0.1", static_cast<std::uint16_t>(m_server.Port()), "/broken"));
    EXPECT_EQ(ReadBody(get, 2048), "0123456789");
    EXPECT_FALSE(get.BodyComplete());
    EXPECT_EQ(get.ErrorText(), "与服务器的连接意外终止"_gbk);
}

// A TCP socket bound to a free port of 127.0.0.1; -1 on failure.
int BindLoopback(sockaddr_in& addr)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(HttpGetTest, ARefusedConnectionGivesAnErrorText)
{
    // A port that was free a moment ago: bind, note it, close.
    sockaddr_in addr{};
    int fd = BindLoopback(addr);
    ASSERT_GE(fd, 0);
    ::close(fd);

    http::HttpGet get;
    EXPECT_FALSE(get.Send("127.0.0.1", ntohs(addr.sin_port), "/"));
    EXPECT_EQ(get.ErrorText(), "无法与服务器建立连接"_gbk);
    EXPECT_EQ(get.StatusCodeText(), "");
    char buffer[16];
    EXPECT_EQ(get.Read(buffer, sizeof(buffer)), 0u);
}

TEST_F(HttpGetTest, ConnectTimeOutBoundsTheWait)
{
    // A listening socket whose backlog is full never completes a connect.
    sockaddr_in addr{};
    int fd = BindLoopback(addr);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 8; ++i) {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        fillers.push_back(c);
    }
    auto start = std::chrono::steady_clock::now();
    http::HttpGet get(std::chrono::milliseconds(300));
    bool sent = get.Send("127.0.0.1", ntohs(addr.sin_port), "/");
    auto took = std::chrono::steady_clock::now() - start;
    for (int c : fillers)
        ::close(c);
    ::close(fd);
    if (sent)
        GTEST_SKIP() << "this kernel accepted the connection despite the full backlog";
    EXPECT_EQ(get.ErrorText(), "操作超时"_gbk);
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(HttpGetTest, ACancelFlagEndsAStalledBody)
{
    std::atomic<bool> cancel{false};
    http::HttpGet get(std::chrono::milliseconds(5000), &cancel);
    ASSERT_TRUE(get.Send("127.0.0.1", static_cast<std::uint16_t>(m_server.Port()), "/slow/x"));
    char buffer[2048];
    std::size_t got = 0;
    while (got < 8192) {
        std::size_t n = get.Read(buffer, sizeof(buffer));
        ASSERT_GT(n, 0u) << "the body ended before the stall";
        got += n;
    }
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get.Read(buffer, sizeof(buffer)), 0u);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(get.BodyComplete());
}

TEST_F(HttpGetTest, TheProxyComesFromTheEnvironment)
{
    // The test server stands in for a proxy: it sees the absolute URL.
    std::string proxy = "http://127.0.0.1:" + std::to_string(m_server.Port());
    ::setenv("http_proxy", proxy.c_str(), 1);
    http::HttpGet get;
    bool sent = get.Send("update.invalid", 80, "/UpdateList.ini");
    ::unsetenv("http_proxy");
    ASSERT_TRUE(sent) << get.ErrorText();
    EXPECT_EQ(get.StatusCodeText(), "200");
    EXPECT_NE(m_server.Requests().find("GET http://update.invalid/UpdateList.ini HTTP/1.1"),
              std::string::npos)
        << m_server.Requests();
}

} // namespace
