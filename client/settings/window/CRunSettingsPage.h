#pragma once

#include "client/settings/RunSettings.h"
#include "client/settings/window/CSettingsPage.h"

class CConfigXml;
class QCheckBox;
class QComboBox;
class QLineEdit;

// "运行设置": connection keeping, redial pause and count, automatic login and
// the start at login.
class CRunSettingsPage : public CSettingsPage
{
    Q_OBJECT
public:
    // `programPath` is the running program's full path (UTF-8).
    CRunSettingsPage(CConfigXml& config, sys::AutostartFolder autostart, std::string programPath,
                     QWidget* parent = nullptr);

    void Apply() override;

    QCheckBox* Reconnect() const { return m_reconnect; }
    QCheckBox* AlwaysConnect() const { return m_alwaysConnect; }
    QCheckBox* AutoConnect() const { return m_autoConnect; }
    QCheckBox* StartUp() const { return m_startUp; }
    QComboBox* Interval() const { return m_interval; }
    QLineEdit* Count() const { return m_count; }

private:
    settings::RunChecks ShownChecks() const;
    void Show(const settings::RunView& view);

    settings::RunSettings m_rules;
    QCheckBox* m_reconnect;
    QCheckBox* m_alwaysConnect;
    QCheckBox* m_autoConnect;
    QCheckBox* m_startUp;
    QComboBox* m_interval;
    QLineEdit* m_count;
};
