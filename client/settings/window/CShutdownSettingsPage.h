#pragma once

#include "client/settings/window/CSettingsPage.h"

class CConfigXml;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QTimeEdit;
namespace records {
class ILocalClock;
}
namespace sys {
class IMessageBox;
}

// "关机设置": one planned shut-down, restart or log-off, carried out by the
// main window's timer.
class CShutdownSettingsPage : public CSettingsPage
{
    Q_OBJECT
public:
    CShutdownSettingsPage(CConfigXml& config, sys::IMessageBox& messages,
                          const records::ILocalClock& clock, QWidget* parent = nullptr);

    void Apply() override;

    QCheckBox* Enabled() const { return m_enabled; }
    QComboBox* Action() const { return m_action; }
    QDateEdit* Date() const { return m_date; }
    QTimeEdit* Time() const { return m_time; }

private:
    void ShowStoredPlan();
    void EnableControls(bool on);

    CConfigXml& m_config;
    sys::IMessageBox& m_messages;
    const records::ILocalClock& m_clock;
    QCheckBox* m_enabled;
    QComboBox* m_action;
    QDateEdit* m_date;
    QTimeEdit* m_time;
};
