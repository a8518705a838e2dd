#include "client/settings/DesktopProxy.h"

#include "platform/profile/PrivateProfile.h"
#include "platform/system/AtomicFile.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gio/gio.h>
#include <memory>
#include <system_error>
#include <vector>

namespace settings {

namespace {

constexpr const char* kSchema = "org.gnome.system.proxy";
constexpr const char* kKdeSection = "Proxy Settings";

struct ObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, ObjectUnref>;

struct FreeText
{
    void operator()(gchar* text) const { g_free(text); }
};
using Text = std::unique_ptr<gchar, FreeText>;

// Null when the schema is not installed (GSettings would abort).
Settings OpenProxySettings()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr)
        return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (schema == nullptr)
        return nullptr;
    Settings settings(g_settings_new_full(schema, nullptr, nullptr));
    g_settings_schema_unref(schema);
    return settings;
}

bool SplitProxy(const std::string& proxy, std::string& host, int& port)
{
    std::size_t colon = proxy.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = proxy.substr(0, colon);
    port = std::atoi(proxy.c_str() + colon + 1);
    return true;
}

bool GnomeQuery(std::string& proxy)
{
    Settings settings = OpenProxySettings();
    if (!settings)
        return false;
    Text mode(g_settings_get_string(settings.get(), "mode"));
    proxy.clear();
    if (std::strcmp(mode.get(), "manual") != 0)
        return true;
    Settings http(g_settings_get_child(settings.get(), "http"));
    Text host(g_settings_get_string(http.get(), "host"));
    if (host.get()[0] != '\0')
        proxy =
            std::string(host.get()) + ":" + std::to_string(g_settings_get_int(http.get(), "port"));
    return true;
}

bool GnomeWrite(const std::string* proxy)
{
    Settings settings = OpenProxySettings();
    if (!settings)
        return false;
    bool written = true;
    if (proxy != nullptr) {
        std::string host;
        int port = 0;
        if (!SplitProxy(*proxy, host, port))
            return false;
        for (const char* scheme : {"http", "https"}) {
            Settings child(g_settings_get_child(settings.get(), scheme));
            written = g_settings_set_string(child.get(), "host", host.c_str()) && written;
            written = g_settings_set_int(child.get(), "port", port) && written;
        }
        const gchar* const localHosts[] = {DesktopProxy::kLocalHosts[0],
                                           DesktopProxy::kLocalHosts[1],
                                           DesktopProxy::kLocalHosts[2], nullptr};
        written = g_settings_set_strv(settings.get(), "ignore-hosts", localHosts) && written;
    }
    written = g_settings_set_string(settings.get(), "mode", proxy != nullptr ? "manual" : "none") &&
              written;
    g_settings_sync();
    return written;
}

// "http://10.0.0.1 8080" (KDE's own form) or "http://10.0.0.1:8080".
std::string KdeProxyText(std::string value)
{
    std::size_t scheme = value.find("://");
    if (scheme != std::string::npos)
        value.erase(0, scheme + 3);
    std::size_t blank = value.find(' ');
    if (blank != std::string::npos)
        value[blank] = ':';
    if (!value.empty() && value.back() == '/')
        value.pop_back();
    return value;
}

bool KdeQuery(const std::string& path, std::string& proxy)
{
    proxy.clear();
    if (profile::GetPrivateProfileInt(kKdeSection, "ProxyType", 0, path) != 1)
        return true;
    proxy =
        KdeProxyText(profile::GetPrivateProfileString(kKdeSection, "httpProxy", "", 1024, path));
    return true;
}

bool KdeWrite(const std::string& path, const std::string* proxy)
{
    std::error_code error;
    // A new file gets KDE's line ends; the profile writer keeps a file's own.
    if (!std::filesystem::exists(path, error) &&
        !sys::WriteFileAtomically(path, std::string("[") + kKdeSection + "]\n"))
        return false;
    std::vector<profile::ProfileEntry> entries;
    if (proxy != nullptr) {
        std::string host;
        int port = 0;
        if (!SplitProxy(*proxy, host, port))
            return false;
        std::string value = "http://" + host + " " + std::to_string(port);
        std::string noProxy;
        for (const char* name : DesktopProxy::kLocalHosts)
            noProxy += (noProxy.empty() ? "" : ",") + std::string(name);
        entries.push_back({kKdeSection, "httpProxy", value});
        entries.push_back({kKdeSection, "httpsProxy", value});
        entries.push_back({kKdeSection, "NoProxyFor", noProxy});
    }
    entries.push_back({kKdeSection, "ProxyType", proxy != nullptr ? "1" : "0"});
    return profile::WritePrivateProfileStrings(entries, path);
}

} // namespace

DesktopProxy::DesktopProxy(std::string kioslaverc) : m_kioslaverc(std::move(kioslaverc)) {}

std::string DesktopProxy::DefaultKioslaverc()
{
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktop == nullptr || std::strstr(desktop, "KDE") == nullptr)
        return {};
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/kioslaverc";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/kioslaverc";
}

bool DesktopProxy::Query(std::string& proxy)
{
    if (!m_kioslaverc.empty())
        return KdeQuery(m_kioslaverc, proxy);
    return GnomeQuery(proxy);
}

bool DesktopProxy::EnableConnectionProxy(const std::string&, const std::string& proxy)
{
    bool gnome = GnomeWrite(&proxy);
    return m_kioslaverc.empty() ? gnome : KdeWrite(m_kioslaverc, &proxy);
}

bool DesktopProxy::DisableConnectionProxy(const std::string&)
{
    bool gnome = GnomeWrite(nullptr);
    return m_kioslaverc.empty() ? gnome : KdeWrite(m_kioslaverc, nullptr);
}

} // namespace settings
