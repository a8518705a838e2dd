#include "client/settings/ProxySettings.h"

#include "platform/codepage/Codepage.h"
#include "platform/system/MessageBox.h"

using namespace cp936::literals;

namespace settings {

ProxySettings::ProxySettings(IConnectionProxy& proxy, sys::IMessageBox& messages)
    : m_proxy(proxy), m_messages(messages)
{
}

ProxySettings::View ProxySettings::Open()
{
    std::string text;
    if (!m_proxy.Query(text)) {
        m_messages.Show(QueryFailedText(), "提示"_gbk, sys::MbIcon::Information,
                        sys::MbButtons::Ok);
        text.clear();
    }
    View view;
    view.on = !text.empty();
    if (view.on)
        view.numbers = ReadProxyText(text);
    return view;
}

bool ProxySettings::Apply(bool on, const std::string& address, const std::string& port)
{
    if (!on) {
        m_proxy.DisableConnectionProxy(kEntry);
        return true;
    }
    const std::string trimmedAddress = Trimmed(address);
    const std::string trimmedPort = Trimmed(port);
    ProxyRefusal refusal = CheckProxyInput(trimmedAddress.empty(), trimmedPort);
    if (refusal != ProxyRefusal::None) {
        m_messages.Show(RefusalText(refusal), "提示"_gbk, sys::MbIcon::Information,
                        sys::MbButtons::Ok);
        return false;
    }
    m_proxy.EnableConnectionProxy(kEntry, trimmedAddress + ":" + trimmedPort);
    return true;
}

} // namespace settings
