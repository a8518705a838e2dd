#include "platform/net/ProxySetting.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

struct ProxyCase
{
    const char* variable; // null: nothing set
    const char* value;
    bool configured;
};

class ProxySetting : public testing::TestWithParam<ProxyCase>
{
};

TEST_P(ProxySetting, AnyUsualVariableWithAValue)
{
    const ProxyCase& c = GetParam();
    std::map<std::string, std::string> environment;
    if (c.variable != nullptr)
        environment[c.variable] = c.value;
    const bool configured = net::ProxyConfigured([&](const char* name) -> const char* {
        auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(configured, c.configured) << (c.variable ? c.variable : "(none)");
}

INSTANTIATE_TEST_SUITE_P(Variables, ProxySetting,
                         testing::Values(ProxyCase{nullptr, "", false},
                                         ProxyCase{"http_proxy", "http://10.0.0.1:3128", true},
                                         ProxyCase{"HTTP_PROXY", "http://proxy:8080", true},
                                         ProxyCase{"https_proxy", "http://proxy:8080", true},
                                         ProxyCase{"HTTPS_PROXY", "proxy:8080", true},
                                         ProxyCase{"ftp_proxy", "proxy:21", true},
                                         ProxyCase{"all_proxy", "socks5://proxy:1080", true},
                                         ProxyCase{"ALL_PROXY", "socks5://proxy:1080", true},
                                         ProxyCase{"http_proxy", "", false},
                                         ProxyCase{"http_proxy", " \t", false},
                                         ProxyCase{"no_proxy", "localhost", false},
                                         ProxyCase{"HTTP_PROXY_X", "proxy:8080", false}));

TEST(ProxySettingLookup, NoLookupMeansNoProxy)
{
    EXPECT_FALSE(net::ProxyConfigured(nullptr));
}

} // namespace
