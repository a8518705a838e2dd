#pragma once

#include "platform/system/Autostart.h"

#include <QDialog>
#include <string>

class CConfigXml;
class CPageTabCtrl;
class CProxySettingsPage;
class CRunSettingsPage;
class CShutdownSettingsPage;
class CUpgradeSettingsPage;
class QPushButton;
struct ClientContext;
namespace records {
class ILocalClock;
}
namespace settings {
class IConnectionProxy;
}
namespace sys {
class IMessageBox;
}

// What the settings window works with.
struct SettingsServices
{
    CConfigXml& config;
    sys::IMessageBox& messages;
    const records::ILocalClock& clock;
    settings::IConnectionProxy& proxy;
    sys::AutostartFolder autostart;
    std::string programPath; // UTF-8
};

// "用户设置": the four pages behind one tab control, applied in the order
// upgrade, run, shutdown, proxy.
class CSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSettingsDlg(const SettingsServices& services, QWidget* parent = nullptr);

    bool Modified() const { return m_modified != 0; }
    CPageTabCtrl* Tabs() const { return m_tabs; }
    CRunSettingsPage* RunPage() const { return m_run; }
    CUpgradeSettingsPage* UpgradePage() const { return m_upgrade; }
    CShutdownSettingsPage* ShutdownPage() const { return m_shutdown; }
    CProxySettingsPage* ProxyPage() const { return m_proxy; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ApplyButton() const { return m_apply; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyPages();
    void SetModified(int wParam);

    CPageTabCtrl* m_tabs;
    CRunSettingsPage* m_run;
    CUpgradeSettingsPage* m_upgrade;
    CShutdownSettingsPage* m_shutdown;
    CProxySettingsPage* m_proxy;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_apply;
    int m_modified = 0;
};

// The command "设置" / "客户端设置": the window, modal over `parent`.
void OpenSettings(ClientContext& context, QWidget* parent);
