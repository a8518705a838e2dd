#include "client/settings/ProxySettings.h"
#include "tests/support/RecordingMessageBox.h"

#include <gtest/gtest.h>

using settings::ProxyNumbers;
using settings::ProxyRefusal;

namespace {

TEST(ProxyRules, TheProxyTextAsThePageReadsIt)
{
    struct Case
    {
        const char* text;
        std::array<int, 4> address;
        int port;
    };
    const Case cases[] = {
        {"10.0.0.1:8080", {10, 0, 0, 1}, 8080},
        {"192.168.1.20:0", {192, 168, 1, 20}, 0},
        {"1.2.3.4:-5", {1, 2, 3, 4}, 0},
        {"1.2.3", {1, 2, 3, 0}, 0},
        {"http=1.2.3.4:80;https=5.6.7.8:443", {0, 0, 0, 0}, 0},
        {"proxy.example:3128", {0, 0, 0, 0}, 0},
        {"7.8", {7, 8, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProxyNumbers numbers = settings::ReadProxyText(c.text);
        EXPECT_EQ(numbers.address, c.address);
        EXPECT_EQ(numbers.port, c.port);
    }
}

TEST(ProxyRules, InputChecksInTheirOrder)
{
    struct Case
    {
        bool addressBlank;
        const char* port;
        ProxyRefusal refusal;
    };
    const Case cases[] = {
        {false, "0", ProxyRefusal::None},
        {false, "65535", ProxyRefusal::None},
        {false, "65536", ProxyRefusal::PortOutOfRange},
        {false, "99999", ProxyRefusal::PortOutOfRange},
        {false, "", ProxyRefusal::EmptyPort},
        {true, "", ProxyRefusal::EmptyAddress},
        {true, "80", ProxyRefusal::EmptyAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(settings::CheckProxyInput(c.addressBlank, c.port), c.refusal);
    }
}

// Keeps what the page asked of the desktop.
struct RecordingProxy : settings::IConnectionProxy
{
    bool queryWorks = true;
    std::string current;
    std::vector<std::string> calls;

    bool Query(std::string& proxy) override
    {
        proxy = current;
        return queryWorks;
    }
    bool EnableConnectionProxy(const std::string& entry, const std::string& proxy) override
    {
        calls.push_back("enable " + entry + " " + proxy);
        return true;
    }
    bool DisableConnectionProxy(const std::string& entry) override
    {
        calls.push_back("disable " + entry);
        return true;
    }
};

TEST(ProxySettingsPage, ApplyWritesOrRefusesWithTheMessages)
{
    struct Case
    {
        bool on;
        const char* address;
        const char* port;
        const char* call;    // "" when nothing is written
        const char* message; // "" when none is shown
    };
    const Case cases[] = {
        {true, "10.0.0.1", "8080", "enable pppoe_quimbel_default_entry 10.0.0.1:8080", ""},
        {true, " 10.0.0.1 ", " 0 ", "enable pppoe_quimbel_default_entry 10.0.0.1:0", ""},
        {true, "10.0.0.1", "65536", "", "端口号取值范围为0~65535，请输入正确的端口号！"},
        {true, "", "80", "", "IP地址不能为空！"},
        {true, "10.0.0.1", "  ", "", "端口号不能为空！"},
        {false, "", "", "disable pppoe_quimbel_default_entry", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + "|" + c.port);
        RecordingProxy proxy;
        RecordingMessageBox messages;
        settings::ProxySettings page(proxy, messages);
        bool applied = page.Apply(c.on, c.address, c.port);
        EXPECT_EQ(applied, std::string(c.message).empty());
        EXPECT_EQ(proxy.calls.empty() ? std::string() : proxy.calls.front(), c.call);
        auto shown = messages.All();
        EXPECT_EQ(shown.empty() ? std::string() : shown.front().text, c.message);
        if (!shown.empty()) {
            EXPECT_EQ(shown.front().caption, "提示");
            EXPECT_EQ(shown.front().icon, sys::MbIcon::Information);
        }
    }
}

TEST(ProxySettingsPage, OpeningShowsTheProxyInEffect)
{
    RecordingProxy proxy;
    RecordingMessageBox messages;
    settings::ProxySettings page(proxy, messages);
    proxy.current = "10.1.2.3:3128";
    settings::ProxySettings::View view = page.Open();
    EXPECT_TRUE(view.on);
    EXPECT_EQ(view.numbers.address, (std::array<int, 4>{10, 1, 2, 3}));
    EXPECT_EQ(view.numbers.port, 3128);

    proxy.current.clear();
    EXPECT_FALSE(page.Open().on);
    EXPECT_TRUE(messages.All().empty());

    proxy.current = "10.1.2.3:3128";
    proxy.queryWorks = false;
    EXPECT_FALSE(page.Open().on) << "a failed query shows no proxy";
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"查询IE的代理失败!"});
}

} // namespace
