#include "client/settings/window/CRunSettingsPage.h"

#include "client/common/Gbk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

CRunSettingsPage::CRunSettingsPage(CConfigXml& config, sys::AutostartFolder autostart,
                                   std::string programPath, QWidget* parent)
    : CSettingsPage(parent), m_rules(config, std::move(autostart), std::move(programPath)),
      m_reconnect(new QCheckBox(QStringLiteral("断线后重新连接"), this)),
      m_alwaysConnect(new QCheckBox(QStringLiteral("总是保持连接"), this)),
      m_autoConnect(new QCheckBox(QStringLiteral("自动连接"), this)),
      m_startUp(new QCheckBox(QStringLiteral("开机启动"), this)), m_interval(new QComboBox(this)),
      m_count(new QLineEdit(this))
{
    setObjectName(QStringLiteral("runPage"));
    for (const std::string& entry : settings::IntervalEntries())
        m_interval->addItem(FromGbk(entry));
    AcceptDigitsOnly(m_count);

    auto* redial = new QGroupBox(QStringLiteral("连接保持"), this);
    auto* redialForm = new QFormLayout;
    redialForm->addRow(QStringLiteral("重试间隔:"), m_interval);
    redialForm->addRow(QStringLiteral("重试次数:"), m_count);
    auto* redialLayout = new QVBoxLayout(redial);
    redialLayout->addWidget(m_reconnect);
    redialLayout->addLayout(redialForm);
    redialLayout->addWidget(m_alwaysConnect);
    auto* start = new QGroupBox(QStringLiteral("启动"), this);
    auto* startLayout = new QVBoxLayout(start);
    startLayout->addWidget(m_autoConnect);
    startLayout->addWidget(m_startUp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(redial);
    layout->addWidget(start);
    layout->addStretch();

    Show(m_rules.Open());

    connect(m_reconnect, &QCheckBox::clicked, this, [this](bool on) {
        m_interval->setEnabled(on);
        m_count->setEnabled(on);
        ReportEdit();
    });
    for (QCheckBox* box : {m_alwaysConnect, m_autoConnect, m_startUp})
        connect(box, &QCheckBox::clicked, this, [this] { ReportEdit(); });
    connect(m_count, &QLineEdit::textChanged, this, [this] { ReportEdit(); });
    connect(m_interval, &QComboBox::currentIndexChanged, this, [this] { ReportEdit(); });
}

void CRunSettingsPage::Show(const settings::RunView& view)
{
    m_reconnect->setChecked(view.checks.reconnect);
    m_alwaysConnect->setChecked(view.checks.alwaysConnect);
    m_autoConnect->setChecked(view.checks.autoConnect);
    m_startUp->setChecked(view.checks.startUp);
    m_interval->setCurrentIndex(view.interval);
    m_count->setText(FromGbk(view.countText));
    m_interval->setEnabled(view.redialEnabled);
    m_count->setEnabled(view.redialEnabled);
}

settings::RunChecks CRunSettingsPage::ShownChecks() const
{
    settings::RunChecks checks;
    checks.reconnect = m_reconnect->isChecked();
    checks.alwaysConnect = m_alwaysConnect->isChecked();
    checks.autoConnect = m_autoConnect->isChecked();
    checks.startUp = m_startUp->isChecked();
    return checks;
}

void CRunSettingsPage::Apply()
{
    m_rules.Apply(ShownChecks(), ToGbk(m_interval->currentText()), ToGbk(m_count->text()));
}
