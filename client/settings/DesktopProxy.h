#pragma once

#include "client/settings/ProxyRules.h"

#include <string>

namespace settings {

// The proxy that browsers and desktop programs follow: GNOME's
// org.gnome.system.proxy settings (through GSettings), and on KDE desktops
// also kioslaverc, which is then the one the page reads and whose write
// answers. The entry name is
// not used: the desktop keeps one proxy setting for every connection.
class DesktopProxy : public IConnectionProxy
{
public:
    // The names ignore-hosts holds while the proxy is on: local ones only.
    static constexpr const char* kLocalHosts[] = {"localhost", "127.0.0.0/8", "::1"};

    // `kioslaverc` empty: $XDG_CONFIG_HOME/kioslaverc (~/.config/kioslaverc)
    // when XDG_CURRENT_DESKTOP names KDE, else none.
    explicit DesktopProxy(std::string kioslaverc = DefaultKioslaverc());

    static std::string DefaultKioslaverc();

    bool Query(std::string& proxy) override;
    bool EnableConnectionProxy(const std::string& entry, const std::string& proxy) override;
    bool DisableConnectionProxy(const std::string& entry) override;

private:
    std::string m_kioslaverc;
};

} // namespace settings
