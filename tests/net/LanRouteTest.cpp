#include "platform/net/LanRoute.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const std::string kData = std::string(KORVANEL_TEST_DATA) + "/net/";
const std::string kClassNet = kData + "class-net";

struct RouteCase
{
    const char* file;
    bool lanUp;
};

class LanRoute : public testing::TestWithParam<RouteCase>
{
};

TEST_P(LanRoute, DefaultRouteThroughAnUpInterface)
{
    const RouteCase& c = GetParam();
    EXPECT_EQ(net::HasUpDefaultRoute(kData + "routes/" + c.file, kClassNet), c.lanUp) << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Routes, LanRoute,
    testing::Values(RouteCase{"default-eth0.route", true},
                    RouteCase{"default-tun0.route", true}, // operstate "unknown" counts as up
                    RouteCase{"second-default-up.route", true},
                    RouteCase{"malformed-then-default.route", true},
                    RouteCase{"subnet-only-eth0.route", false},
                    RouteCase{"half-default-eth0.route", false}, // 0.0.0.0/1 is no default
                    RouteCase{"default-not-up.route", false},    // route without RTF_UP
                    RouteCase{"default-lo.route", false},
                    RouteCase{"default-eth1-down.route", false},        // IFF_UP clear
                    RouteCase{"default-wlan0-no-carrier.route", false}, // operstate down
                    RouteCase{"default-dormant0.route", false},
                    RouteCase{"default-ghost0.route", false},   // interface not in sysfs
                    RouteCase{"default-noflags0.route", false}, // no flags file
                    RouteCase{"default-escape.route", false},   // names that leave the folder
                    RouteCase{"header-only.route", false}, RouteCase{"empty.route", false},
                    RouteCase{"missing.route", false}),
    [](const testing::TestParamInfo<RouteCase>& p) {
        std::string name = p.param.file;
        name = name.substr(0, name.find('.'));
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

TEST(LanInterface, UpNeedsTheFlagAnOperationalStateAndNoLoopback)
{
    EXPECT_TRUE(net::InterfaceIsUp(kClassNet, "eth0"));
    EXPECT_TRUE(net::InterfaceIsUp(kClassNet, "tun0"));
    EXPECT_FALSE(net::InterfaceIsUp(kClassNet, "lo"));
    EXPECT_FALSE(net::InterfaceIsUp(kClassNet, "eth1"));
    EXPECT_FALSE(net::InterfaceIsUp(kClassNet, "wlan0"));
    EXPECT_FALSE(net::InterfaceIsUp(kClassNet, ""));
    EXPECT_FALSE(net::InterfaceIsUp(kClassNet + "/eth0", "."));
    EXPECT_FALSE(net::InterfaceIsUp(kClassNet + "/missing", ".."));
}

TEST(LanInterface, MissingClassFolderMeansNoLan)
{
    EXPECT_FALSE(
        net::HasUpDefaultRoute(kData + "routes/default-eth0.route", kData + "no-such-folder"));
}

} // namespace
