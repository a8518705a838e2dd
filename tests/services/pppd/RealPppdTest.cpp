// The backend's command line against this machine's own pppd. Its kernel
// has no PPP support, so pppd parses every option (loading the plugins) and
// then stops: exit 1 with "kernel does not support PPPoE" when the options
// are good, exit 2 when one is not. A real pppd is never left running.
#include "tests/services/pppd/RealPppd.h"

#include "platform/codepage/Codepage.h"
#include "services/pppd/PppdCommandLine.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace cp936::literals;
using Words = std::vector<std::string>;

pppd::DialLine Line(std::uint32_t options, std::string user = "ADSL001",
                    std::string password = "secret")
{
    pppd::DialLine line;
    line.handle = static_cast<ras::HRASCONN>(::getpid()); // tests run side by side
    line.userName = std::move(user);
    line.password = std::move(password);
    line.options = options;
    // Loopback: were PPPoE discovery ever to begin, nothing would leave the
    // machine.
    line.interfaceName = "lo";
    return line;
}

Words Arguments(const pppd::DialLine& line)
{
    Words argv;
    EXPECT_EQ(pppd::BuildPppdArguments(line, argv), ras::kSuccess);
    return argv;
}

class RealPppdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = RealPppd::WhyNotRunnable();
        if (!why.empty())
            GTEST_SKIP() << why;
    }
};

struct GoodLine
{
    const char* what;
    pppd::DialLine line;
};

class RealPppdGoodLines : public RealPppdTest, public ::testing::WithParamInterface<GoodLine>
{
};

TEST_P(RealPppdGoodLines, PassOptionParsingAndStopAtTheKernel)
{
    const GoodLine& c = GetParam();
    const RealPppd::Run run = RealPppd::Start(Arguments(c.line), c.line.password);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Plugin passwordfd.so loaded"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Plugin rp-pppoe.so loaded"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("kernel does not support PPPoE"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("unrecognized option"), std::string::npos) << run.output;
    EXPECT_TRUE(RealPppd::LeftNothingOf(c.line.handle));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealPppdGoodLines,
    ::testing::Values(GoodLine{"NoDefaultRoute", Line(0)},
                      GoodLine{"DefaultRoute", Line(ras::kRaseoRemoteDefaultGateway)},
                      GoodLine{"UserWithBlankAndHash", Line(0, "ADSL 001#home")},
                      GoodLine{"GbkUserAndLongestPassword",
                               Line(0, "宽带用户"_gbk, std::string(255, 'p'))}),
    [](const ::testing::TestParamInfo<GoodLine>& p) { return std::string(p.param.what); });

struct BrokenLine
{
    const char* what;
    Words (*edit)(Words);
    const char* message;
};

class RealPppdBrokenLines : public RealPppdTest, public ::testing::WithParamInterface<BrokenLine>
{
};

TEST_P(RealPppdBrokenLines, EndWithExit2BeforeTheKernelIsTried)
{
    const BrokenLine& c = GetParam();
    const pppd::DialLine line = Line(0);
    const RealPppd::Run run = RealPppd::Start(c.edit(Arguments(line)), line.password);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("kernel does not support PPPoE"), std::string::npos) << run.output;
}

// The line without `plugin NAME`.
Words WithoutPlugin(Words argv, const std::string& name)
{
    const auto at = std::find(argv.begin(), argv.end(), name);
    EXPECT_TRUE(at != argv.begin() && at != argv.end() && at[-1] == "plugin") << name;
    if (at != argv.begin() && at != argv.end())
        argv.erase(at - 1, at + 1);
    return argv;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealPppdBrokenLines,
    ::testing::Values(
        BrokenLine{"UnknownOption",
                   [](Words argv) {
                       argv.insert(argv.begin() + 3, "no-such-option");
                       return argv;
                   },
                   "unrecognized option 'no-such-option'"},
        BrokenLine{"MalformedArgument",
                   [](Words argv) {
                       *(std::find(argv.begin(), argv.end(), "mtu") + 1) = "abc";
                       return argv;
                   },
                   "invalid numeric parameter 'abc' for mtu option"},
        BrokenLine{"InterfaceWithoutThePppoePlugin",
                   [](Words argv) { return WithoutPlugin(std::move(argv), "rp-pppoe.so"); },
                   "unrecognized option 'nic-lo'"},
        BrokenLine{"PasswordDescriptorWithoutItsPlugin",
                   [](Words argv) { return WithoutPlugin(std::move(argv), "passwordfd.so"); },
                   "unrecognized option 'passwordfd'"}),
    [](const ::testing::TestParamInfo<BrokenLine>& p) { return std::string(p.param.what); });

} // namespace
