#include "client/settings/window/CUpgradeSettingsPage.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

using settings::UpgradeSettings;

CUpgradeSettingsPage::CUpgradeSettingsPage(CConfigXml& config, QWidget* parent)
    : CSettingsPage(parent), m_rules(config), m_shown(m_rules.Open()),
      m_automatic(new QRadioButton(QStringLiteral("自动升级"), this)),
      m_byHand(new QRadioButton(QStringLiteral("手工升级"), this))
{
    setObjectName(QStringLiteral("upgradePage"));
    auto* group = new QGroupBox(QStringLiteral("升级方式"), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_automatic);
    groupLayout->addWidget(new QLabel(QStringLiteral("每次启动时自动检测是否需要升级"), group));
    groupLayout->addSpacing(8);
    groupLayout->addWidget(m_byHand);
    groupLayout->addWidget(new QLabel(QStringLiteral("手动升级来检测是否需要升级"), group));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();

    (m_shown == UpgradeSettings::kAutomatic ? m_automatic : m_byHand)->setChecked(true);
    connect(m_automatic, &QRadioButton::clicked, this, [this] {
        m_shown = UpgradeSettings::kAutomatic;
        ReportEdit();
    });
    connect(m_byHand, &QRadioButton::clicked, this, [this] {
        m_shown = UpgradeSettings::kByHand;
        ReportEdit();
    });
}

void CUpgradeSettingsPage::Apply()
{
    m_rules.Apply(m_shown);
}
