#include "client/settings/DesktopProxy.h"

#include "platform/system/AtomicFile.h"

#include <cstdlib>
#include <filesystem>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// GSettings takes its backend and folder once per process: the keyfile
// backend in a folder of this test program's own, set before any test.
class KeyfileEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("korvanel-gsettings-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    static std::filesystem::path Folder() { return m_dir; }

private:
    static inline std::filesystem::path m_dir;
};

[[maybe_unused]] auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new KeyfileEnvironment);

class DesktopProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema =
            source != nullptr
                ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE)
                : nullptr;
        if (schema == nullptr)
            GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
        g_settings_schema_unref(schema);
        m_proxy = g_settings_new("org.gnome.system.proxy");
        g_settings_reset(m_proxy, "mode");
        g_settings_reset(m_proxy, "ignore-hosts");
        for (const char* scheme : {"http", "https"}) {
            GSettings* child = g_settings_get_child(m_proxy, scheme);
            g_settings_reset(child, "host");
            g_settings_reset(child, "port");
            g_object_unref(child);
        }
        g_settings_sync();
    }
    void TearDown() override
    {
        if (m_proxy != nullptr)
            g_object_unref(m_proxy);
    }

    std::string Mode() const { return Take(g_settings_get_string(m_proxy, "mode")); }
    std::string Host(const char* scheme) const
    {
        GSettings* child = g_settings_get_child(m_proxy, scheme);
        std::string host = Take(g_settings_get_string(child, "host"));
        g_object_unref(child);
        return host;
    }
    int Port(const char* scheme) const
    {
        GSettings* child = g_settings_get_child(m_proxy, scheme);
        int port = g_settings_get_int(child, "port");
        g_object_unref(child);
        return port;
    }
    std::string IgnoreHosts() const
    {
        gchar** hosts = g_settings_get_strv(m_proxy, "ignore-hosts");
        std::string joined;
        for (gchar** h = hosts; *h != nullptr; ++h)
            joined += std::string(joined.empty() ? "" : ",") + *h;
        g_strfreev(hosts);
        return joined;
    }
    static std::string KeyfileBytes()
    {
        std::string bytes;
        sys::ReadWholeFile((KeyfileEnvironment::Folder() / "glib-2.0/settings/keyfile").string(),
                           bytes);
        return bytes;
    }
    static std::string Take(gchar* text)
    {
        std::string value = text != nullptr ? text : "";
        g_free(text);
        return value;
    }

    GSettings* m_proxy = nullptr;
};

TEST_F(DesktopProxyTest, OnWritesAManualProxyForWebAndSecureWeb)
{
    settings::DesktopProxy proxy("");
    EXPECT_TRUE(proxy.EnableConnectionProxy("pppoe_quimbel_default_entry", "10.0.0.1:8080"));
    EXPECT_EQ(Mode(), "manual");
    EXPECT_EQ(Host("http"), "10.0.0.1");
    EXPECT_EQ(Port("http"), 8080);
    EXPECT_EQ(Host("https"), "10.0.0.1");
    EXPECT_EQ(Port("https"), 8080);
    EXPECT_EQ(IgnoreHosts(), "localhost,127.0.0.0/8,::1");
    std::string keyfile = KeyfileBytes();
    EXPECT_NE(keyfile.find("mode='manual'"), std::string::npos) << keyfile;
    EXPECT_NE(keyfile.find("host='10.0.0.1'"), std::string::npos) << keyfile;
    std::string shown;
    EXPECT_TRUE(proxy.Query(shown));
    EXPECT_EQ(shown, "10.0.0.1:8080");
}

TEST_F(DesktopProxyTest, OffWritesOnlyTheMode)
{
    settings::DesktopProxy proxy("");
    ASSERT_TRUE(proxy.EnableConnectionProxy("pppoe_quimbel_default_entry", "10.0.0.1:8080"));
    EXPECT_TRUE(proxy.DisableConnectionProxy("pppoe_quimbel_default_entry"));
    EXPECT_EQ(Mode(), "none");
    EXPECT_EQ(Host("http"), "10.0.0.1") << "host and port stay as they were";
    EXPECT_EQ(Port("http"), 8080);
    std::string shown = "unchanged";
    EXPECT_TRUE(proxy.Query(shown));
    EXPECT_EQ(shown, "");
}

TEST_F(DesktopProxyTest, AProxySetElsewhereIsTheOneShown)
{
    g_settings_set_string(m_proxy, "mode", "manual");
    GSettings* http = g_settings_get_child(m_proxy, "http");
    g_settings_set_string(http, "host", "172.16.0.9");
    g_settings_set_int(http, "port", 3128);
    g_object_unref(http);
    g_settings_sync();
    std::string shown;
    EXPECT_TRUE(settings::DesktopProxy("").Query(shown));
    EXPECT_EQ(shown, "172.16.0.9:3128");
    g_settings_set_string(m_proxy, "mode", "auto");
    EXPECT_TRUE(settings::DesktopProxy("").Query(shown));
    EXPECT_EQ(shown, "") << "only a manual proxy is a proxy server";
}

TEST_F(DesktopProxyTest, KdeDesktopsGetKioslavercAsWell)
{
    std::string path = (KeyfileEnvironment::Folder() / "kioslaverc").string();
    std::filesystem::remove(path);
    settings::DesktopProxy proxy(path);
    EXPECT_TRUE(proxy.EnableConnectionProxy("pppoe_quimbel_default_entry", "10.0.0.2:3128"));
    std::string bytes;
    ASSERT_TRUE(sys::ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "[Proxy Settings]\n"
                     "httpProxy=http://10.0.0.2 3128\n"
                     "httpsProxy=http://10.0.0.2 3128\n"
                     "NoProxyFor=localhost,127.0.0.0/8,::1\n"
                     "ProxyType=1\n");
    EXPECT_EQ(Mode(), "manual") << "GNOME's setting follows too";
    std::string shown;
    EXPECT_TRUE(proxy.Query(shown));
    EXPECT_EQ(shown, "10.0.0.2:3128");

    EXPECT_TRUE(proxy.DisableConnectionProxy("pppoe_quimbel_default_entry"));
    ASSERT_TRUE(sys::ReadWholeFile(path, bytes));
    EXPECT_NE(bytes.find("ProxyType=0\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("httpProxy=http://10.0.0.2 3128\n"), std::string::npos) << bytes;
    EXPECT_TRUE(proxy.Query(shown));
    EXPECT_EQ(shown, "");
}

TEST(DesktopProxyChoice, KioslavercOnlyOnKde)
{
    const char* saved = std::getenv("XDG_CURRENT_DESKTOP");
    std::string keep = saved != nullptr ? saved : "";
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    EXPECT_EQ(settings::DesktopProxy::DefaultKioslaverc(), "");
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    EXPECT_EQ(settings::DesktopProxy::DefaultKioslaverc(),
              (KeyfileEnvironment::Folder() / "kioslaverc").string());
    if (saved != nullptr)
        ::setenv("XDG_CURRENT_DESKTOP", keep.c_str(), 1);
    else
        ::unsetenv("XDG_CURRENT_DESKTOP");
}

} // namespace
