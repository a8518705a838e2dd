#pragma once

#include "client/settings/ProxySettings.h"
#include "client/settings/window/CSettingsPage.h"

class CIpAddressCtrl;
class QCheckBox;
class QLineEdit;

// "代理设置": the browser proxy of the dial-up connection, on or off.
class CProxySettingsPage : public CSettingsPage
{
    Q_OBJECT
public:
    CProxySettingsPage(settings::IConnectionProxy& proxy, sys::IMessageBox& messages,
                       QWidget* parent = nullptr);

    void Apply() override;

    QCheckBox* Enabled() const { return m_enabled; }
    CIpAddressCtrl* Address() const { return m_address; }
    QLineEdit* Port() const { return m_port; }

private:
    void EnableControls(bool on);

    settings::ProxySettings m_rules;
    QCheckBox* m_enabled;
    CIpAddressCtrl* m_address;
    QLineEdit* m_port;
};
