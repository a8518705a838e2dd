#include "services/pppd/PppdCommandLine.h"

#include "platform/codepage/Codepage.h"
#include "tests/support/GbkBytes.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace pppd;
using namespace cp936::literals;

namespace {

using Words = std::vector<std::string>;

DialLine Line(std::uint32_t options = 0)
{
    DialLine line;
    line.handle = 7;
    line.userName = "ADSL001";
    line.password = "secret";
    line.options = options;
    line.interfaceName = "enp0s25";
    return line;
}

Words Head()
{
    return {"nodetach",   "noauth",
            "nopersist",  "maxfail",
            "1",          "noipdefault",
            "usepeerdns", "lcp-echo-interval",
            "10",         "lcp-echo-failure",
            "3",          "mtu",
            "1492",       "mru",
            "1492",       "linkname",
            "korvanel-7", "ipparam",
            "korvanel-7", "user",
            "ADSL001"};
}

Words Tail()
{
    return {"plugin",
            "passwordfd.so",
            "passwordfd",
            "3",
            "plugin",
            "rp-pppoe.so",
            "nic-enp0s25",
            "pppoe-padi-timeout",
            "2",
            "pppoe-padi-attempts",
            "3"};
}

Words Join(Words head, const Words& middle, const Words& tail)
{
    head.insert(head.end(), middle.begin(), middle.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

std::size_t IndexOfUser(const Words& argv)
{
    return static_cast<std::size_t>(std::find(argv.begin(), argv.end(), "user") - argv.begin());
}

} // namespace

TEST(PppdCommandLine, RouteWordsFollowTheEntryOptions)
{
    const Words viaPeer{"defaultroute", "replacedefaultroute"};
    const Words notViaPeer{"nodefaultroute"};
    struct Case
    {
        std::uint32_t options;
        Words route;
    };
    const Case cases[] = {
        {0, notViaPeer},
        {ras::kRaseoRemoteDefaultGateway, viaPeer},
        {ras::kRaseoSwCompression, notViaPeer},
        {ras::kRaseoRemoteDefaultGateway | ras::kRaseoSwCompression, viaPeer},
        {~ras::kRaseoRemoteDefaultGateway, notViaPeer},
        {~std::uint32_t{0}, viaPeer},
    };
    for (const Case& c : cases) {
        Words argv{"stale"};
        ASSERT_EQ(BuildPppdArguments(Line(c.options), argv), ras::kSuccess) << c.options;
        EXPECT_EQ(argv, Join(Head(), c.route, Tail())) << "options " << std::hex << c.options;
    }
}

TEST(PppdCommandLine, LinkAndIpparamNameTheHandleInDecimal)
{
    DialLine line = Line();
    line.handle = ~ras::HRASCONN{0} - 1;
    Words argv;
    ASSERT_EQ(BuildPppdArguments(line, argv), ras::kSuccess);
    EXPECT_EQ(argv[16], "korvanel-18446744073709551614");
    EXPECT_EQ(argv[18], "korvanel-18446744073709551614");
}

TEST(PppdCommandLine, UserNameIsOneWordWhateverItHolds)
{
    for (const std::string& user :
         {std::string("ADSL 001"), std::string("#ADSL001"), std::string("a#b c"),
          std::string(" lead and trail "), "张三 #1"_gbk, std::string("nodetach"), std::string()}) {
        Words argv;
        ASSERT_EQ(BuildPppdArguments(
                      [&] {
                          DialLine line = Line();
                          line.userName = user;
                          return line;
                      }(),
                      argv),
                  ras::kSuccess);
        const std::size_t at = IndexOfUser(argv);
        ASSERT_LT(at + 1, argv.size());
        EXPECT_EQ(argv[at + 1], user);
        EXPECT_EQ(argv.size(), Head().size() + 1 + Tail().size()) << user;
    }
}

TEST(PppdCommandLine, PasswordLengthsAndNul)
{
    struct Case
    {
        std::string password;
        std::uint32_t error;
    };
    const Case cases[] = {
        {std::string(), ras::kSuccess},
        {GbkBytes(1), ras::kSuccess},
        {GbkBytes(16), ras::kSuccess},
        {GbkBytes(255), ras::kSuccess},
        {GbkBytes(256), ras::kErrorInvalidParameter},
        {GbkBytes(4096), ras::kErrorInvalidParameter},
        {std::string("ab\0cd", 5), ras::kErrorInvalidParameter},
        {std::string(1, '\0'), ras::kErrorInvalidParameter},
    };
    for (const Case& c : cases) {
        DialLine line = Line();
        line.password = c.password;
        Words argv{"stale"};
        EXPECT_EQ(BuildPppdArguments(line, argv), c.error) << c.password.size() << " bytes";
        if (c.error != ras::kSuccess) {
            EXPECT_TRUE(argv.empty());
            continue;
        }
        // The password never changes the command line: it travels on its descriptor.
        EXPECT_EQ(argv, Join(Head(), {"nodefaultroute"}, Tail())) << c.password.size();
    }
}

TEST(PppdCommandLine, UserNameWithNulIsRefused)
{
    DialLine line = Line();
    line.userName = std::string("ADSL\0root", 9);
    Words argv{"stale"};
    EXPECT_EQ(BuildPppdArguments(line, argv), ras::kErrorInvalidParameter);
    EXPECT_TRUE(argv.empty());
}

TEST(PppdCommandLine, InterfaceMustBeAPlainInterfaceName)
{
    struct Case
    {
        std::string name;
        bool plain;
    };
    const Case cases[] = {
        {"eth0", true},
        {"enp0s25.100", true},
        {"wlp3s0-x_y@1", true},
        {std::string(15, 'e'), true},
        {std::string(16, 'e'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"eth/0", false},
        {"../eth0", false},
        {"eth:0", false},
        {"eth 0", false},
        {"eth0\n", false},
        {"eth\t0", false},
        {std::string("eth\0", 4), false},
        {"eth\x7f", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPlainInterfaceName(c.name), c.plain) << '"' << c.name << '"';
        DialLine line = Line();
        line.interfaceName = c.name;
        Words argv;
        const std::uint32_t error = BuildPppdArguments(line, argv);
        EXPECT_EQ(error, c.plain ? ras::kSuccess : ras::kErrorDeviceDoesNotExist) << c.name;
        if (c.plain)
            EXPECT_EQ(argv[argv.size() - 5], "nic-" + c.name);
        else
            EXPECT_TRUE(argv.empty());
    }
}
