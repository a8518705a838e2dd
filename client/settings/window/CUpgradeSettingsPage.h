#pragma once

#include "client/settings/UpgradeSettings.h"
#include "client/settings/window/CSettingsPage.h"

class QRadioButton;

// "升级设置": check for a new version at every start, or only by hand.
class CUpgradeSettingsPage : public CSettingsPage
{
    Q_OBJECT
public:
    explicit CUpgradeSettingsPage(CConfigXml& config, QWidget* parent = nullptr);

    void Apply() override;

    QRadioButton* Automatic() const { return m_automatic; }
    QRadioButton* ByHand() const { return m_byHand; }

private:
    settings::UpgradeSettings m_rules;
    int m_shown;
    QRadioButton* m_automatic;
    QRadioButton* m_byHand;
};
