#pragma once

#include "client/settings/ProxyRules.h"
#include "platform/net/DefaultEntry.h"

#include <string>

namespace sys {
class IMessageBox;
}

namespace settings {

// The proxy page's rules: what it shows at opening and what an apply
// writes. The page keeps no copy; it shows and writes the desktop's setting.
class ProxySettings
{
public:
    // The connection whose proxy the page switches.
    static constexpr const char* kEntry = net::kDefaultEntryName;

    ProxySettings(IConnectionProxy& proxy, sys::IMessageBox& messages);

    struct View
    {
        bool on = false;
        ProxyNumbers numbers;
    };
    // A failing query is told and shown as no proxy.
    View Open();
    // `address` is the address control's text ("" when blank). A refused
    // input is told and writes nothing: false.
    bool Apply(bool on, const std::string& address, const std::string& port);

private:
    IConnectionProxy& m_proxy;
    sys::IMessageBox& m_messages;
};

} // namespace settings
