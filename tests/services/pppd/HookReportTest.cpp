#include "services/pppd/HookReport.h"

#include "platform/ras/LineSocket.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace pppd;
using namespace std::chrono_literals;

namespace {

HookReport DownReport()
{
    HookReport report;
    report.event = HookReport::Event::Down;
    report.ifname = "ppp0";
    report.local = "10.0.0.2";
    report.remote = "10.0.0.1";
    report.ipparam = "korvanel-7";
    report.linkname = "korvanel-7";
    report.dns1 = "192.0.2.53";
    report.dns2 = "192.0.2.54";
    report.connectSeconds = 3600;
    report.bytesSent = 18446744073709551615ull;
    report.bytesReceived = 123456789;
    report.pppdPid = 4242;
    return report;
}

// The encoding of `report` with one item replaced (the item that starts
// with `key` and '='), or with `item` added before the end mark when no
// item has that key.
std::string WithItem(const HookReport& report, const std::string& key, const std::string& item)
{
    std::string bytes = EncodeHookReport(report);
    const std::string needle = std::string(1, '\0') + key + "=";
    const std::size_t at = bytes.find(needle);
    if (at == std::string::npos) {
        bytes.insert(bytes.size() - 4, item + std::string(1, '\0'));
        return bytes;
    }
    const std::size_t end = bytes.find('\0', at + 1);
    bytes.replace(at + 1, end - at - 1, item);
    return bytes;
}

std::string WithoutItem(const HookReport& report, const std::string& key)
{
    std::string bytes = EncodeHookReport(report);
    const std::size_t at = bytes.find(std::string(1, '\0') + key + "=");
    const std::size_t end = bytes.find('\0', at + 1);
    bytes.erase(at + 1, end - at);
    return bytes;
}

TEST(HookReport, RoundTripKeepsEveryField)
{
    const HookReport report = DownReport();
    HookReport decoded;
    ASSERT_TRUE(DecodeHookReport(EncodeHookReport(report), decoded));
    EXPECT_EQ(decoded, report);
}

TEST(HookReport, RoundTripKeepsOddBytesInTexts)
{
    HookReport report;
    report.ifname = "ppp12";
    report.ipparam = "korvanel-1=2 \t\n\x01\x7f\xff\xfe#;$(x)";
    report.linkname = std::string(kMaxHookFieldBytes, '\xa1');
    report.local = "=";
    HookReport decoded;
    ASSERT_TRUE(DecodeHookReport(EncodeHookReport(report), decoded));
    EXPECT_EQ(decoded, report);
}

TEST(HookReport, EncodingOfFullFieldsFitsTheReadLimit)
{
    HookReport report = DownReport();
    const std::string full(kMaxHookFieldBytes, 'x');
    report.local = report.remote = report.ipparam = report.linkname = report.dns1 = report.dns2 =
        full;
    EXPECT_LE(EncodeHookReport(report).size(), kMaxHookReportBytes);
    HookReport decoded;
    EXPECT_TRUE(DecodeHookReport(EncodeHookReport(report), decoded));
}

struct Damage
{
    const char* what;
    std::string bytes;
};

TEST(HookReport, DamagedBytesAreRefusedAndLeaveTheReportAlone)
{
    const HookReport good = DownReport();
    const std::string encoded = EncodeHookReport(good);
    const std::string tooLong(kMaxHookFieldBytes + 1, 'x');
    HookReport withNul = good;
    withNul.ipparam = std::string("korvanel-7\0ifname=ppp9", 22);
    const Damage cases[] = {
        {"empty", ""},
        {"no version mark", encoded.substr(encoded.find('\0') + 1)},
        {"other version", "korvanel-hook-2" + encoded.substr(encoded.find('\0'))},
        {"cut before the end mark", encoded.substr(0, encoded.size() - 4)},
        {"cut inside the end mark", encoded.substr(0, encoded.size() - 1)},
        {"cut inside an item", encoded.substr(0, encoded.size() / 2)},
        {"bytes after the end mark", encoded + "x"},
        {"an item after the end mark", encoded + "dns1=1.1.1.1" + std::string(1, '\0')},
        {"unknown event", WithItem(good, "event", "event=sideways")},
        {"empty event", WithItem(good, "event", "event=")},
        {"missing event", WithoutItem(good, "event")},
        {"missing ifname", WithoutItem(good, "ifname")},
        {"empty ifname", WithItem(good, "ifname", "ifname=")},
        {"ifname with a folder", WithItem(good, "ifname", "ifname=../x")},
        {"ifname too long", WithItem(good, "ifname", "ifname=ppp0123456789abc")},
        {"missing ipparam", WithoutItem(good, "ipparam")},
        {"empty ipparam", WithItem(good, "ipparam", "ipparam=")},
        {"ipparam too long", WithItem(good, "ipparam", "ipparam=" + tooLong)},
        {"dns1 too long", WithItem(good, "dns1", "dns1=" + tooLong)},
        {"unknown key", WithItem(good, "colour", "colour=red")},
        {"item without '='", WithItem(good, "local", "local")},
        {"duplicate key", WithItem(good, "extra", "ifname=ppp9")},
        {"NUL inside a text", EncodeHookReport(withNul)},
        {"negative pid", WithItem(good, "pid", "pid=-1")},
        {"pid beyond int", WithItem(good, "pid", "pid=2147483648")},
        {"counter beyond 64 bits", WithItem(good, "sent", "sent=18446744073709551616")},
        {"counter with a sign", WithItem(good, "sent", "sent=+5")},
        {"counter with a blank", WithItem(good, "connect", "connect= 5")},
        {"empty counter", WithItem(good, "received", "received=")},
        {"oversize", encoded + std::string(kMaxHookReportBytes, 'x')},
    };
    for (const Damage& damage : cases) {
        HookReport report;
        report.ifname = "untouched";
        EXPECT_FALSE(DecodeHookReport(damage.bytes, report)) << damage.what;
        EXPECT_EQ(report.ifname, "untouched") << damage.what;
    }
}

TEST(HookReport, OptionalFieldsMayBeMissing)
{
    HookReport up;
    up.ifname = "ppp0";
    up.ipparam = "korvanel-1";
    std::string bytes = "korvanel-hook-1";
    bytes += '\0';
    for (const char* item : {"event=up", "ifname=ppp0", "ipparam=korvanel-1", "end"}) {
        bytes += item;
        bytes += '\0';
    }
    HookReport decoded = DownReport();
    ASSERT_TRUE(DecodeHookReport(bytes, decoded));
    EXPECT_EQ(decoded, up);
}

TEST(HookReport, OurIpparamIsTheKorvanelPrefix)
{
    EXPECT_TRUE(IsOurIpparam("korvanel-7"));
    EXPECT_TRUE(IsOurIpparam("korvanel-"));
    EXPECT_FALSE(IsOurIpparam("korvanel"));
    EXPECT_FALSE(IsOurIpparam("Korvanel-7"));
    EXPECT_FALSE(IsOurIpparam("nm-pppoe-service-1"));
    EXPECT_FALSE(IsOurIpparam(""));
}

// A stream socket pair: [0] for the hook's end, [1] for the service's.
struct SocketPair
{
    SocketPair()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        hook.Reset(fds[0]);
        service.Reset(fds[1]);
    }
    sys::UniqueFd hook, service;
};

TEST(HookReportRead, ReadsToEndOfFile)
{
    SocketPair pair;
    const std::string bytes = EncodeHookReport(DownReport());
    // In two pieces, to be joined.
    ASSERT_TRUE(sys::WriteAll(pair.hook.Get(), bytes.substr(0, 10)));
    ASSERT_TRUE(sys::WriteAll(pair.hook.Get(), bytes.substr(10)));
    ::shutdown(pair.hook.Get(), SHUT_WR);
    HookReport report;
    ASSERT_TRUE(ReadHookReport(pair.service.Get(), report, 1s));
    EXPECT_EQ(report, DownReport());
}

TEST(HookReportRead, WriterThatNeverEndsTimesOut)
{
    SocketPair pair;
    ASSERT_TRUE(sys::WriteAll(pair.hook.Get(), EncodeHookReport(DownReport())));
    HookReport report;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadHookReport(pair.service.Get(), report, 200ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(HookReportRead, MoreThanTheLimitIsRefused)
{
    SocketPair pair;
    std::thread writer([&] {
        sys::WriteAll(pair.hook.Get(), std::string(kMaxHookReportBytes + 1, 'x'));
        ::shutdown(pair.hook.Get(), SHUT_WR);
    });
    HookReport report;
    EXPECT_FALSE(ReadHookReport(pair.service.Get(), report, 1s));
    pair.service.Reset();
    writer.join();
}

TEST(HookReportRead, DamagedBytesAreRefused)
{
    SocketPair pair;
    const std::string bytes = EncodeHookReport(DownReport());
    ASSERT_TRUE(sys::WriteAll(pair.hook.Get(), bytes.substr(0, bytes.size() - 2)));
    ::shutdown(pair.hook.Get(), SHUT_WR);
    HookReport report;
    EXPECT_FALSE(ReadHookReport(pair.service.Get(), report, 1s));
}

TEST(HookReportRead, PeerIsRootFollowsThePeersUser)
{
    SocketPair pair;
    EXPECT_EQ(PeerIsRoot(pair.service.Get()), ::getuid() == 0);
    EXPECT_FALSE(PeerIsRoot(-1));
}

// A listening socket in a fresh folder.
class HookSocketFolder
{
public:
    HookSocketFolder()
    {
        char pattern[] = "/tmp/khr-XXXXXX";
        if (::mkdtemp(pattern))
            m_folder = pattern;
        m_path = m_folder + "/hook.sock";
    }
    ~HookSocketFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_folder, m_path;
};

TEST(HookReportSend, ServiceHearsTheReportBeforeTheSenderReturns)
{
    HookSocketFolder folder;
    sys::UniqueFd listener = ras::line::ListenUnix(folder.Path());
    ASSERT_TRUE(listener.Valid());
    HookReport heard;
    bool read = false;
    std::thread service([&] {
        sys::UniqueFd connection(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        read = ReadHookReport(connection.Get(), heard, 1s);
    });
    EXPECT_EQ(SendHookReport(folder.Path(), DownReport(), 2s), HookSendStatus::Heard);
    service.join();
    ASSERT_TRUE(read);
    EXPECT_EQ(heard, DownReport());
}

TEST(HookReportSend, NobodyListeningIsNoService)
{
    HookSocketFolder folder;
    EXPECT_EQ(SendHookReport(folder.Path(), DownReport(), 2s), HookSendStatus::NoService);
    {
        // A socket file left behind by a service that has gone.
        sys::UniqueFd listener = ras::line::ListenUnix(folder.Path());
        ASSERT_TRUE(listener.Valid());
    }
    EXPECT_EQ(SendHookReport(folder.Path(), DownReport(), 2s), HookSendStatus::NoService);
    EXPECT_EQ(SendHookReport("", DownReport(), 2s), HookSendStatus::NoService);
    EXPECT_EQ(SendHookReport("/" + std::string(200, 'x'), DownReport(), 2s),
              HookSendStatus::NoService);
}

TEST(HookReportSend, ServiceThatNeverClosesTimesOut)
{
    HookSocketFolder folder;
    sys::UniqueFd listener = ras::line::ListenUnix(folder.Path());
    ASSERT_TRUE(listener.Valid());
    // Connected in the backlog, never accepted, never closed.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendHookReport(folder.Path(), DownReport(), 200ms), HookSendStatus::TimedOut);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, 2s);
}

} // namespace
