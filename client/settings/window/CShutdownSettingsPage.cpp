#include "client/settings/window/CShutdownSettingsPage.h"

#include "client/common/Gbk.h"
#include "client/records/LocalClock.h"
#include "client/settings/ShutdownPlan.h"
#include "client/storage/CConfigXml.h"
#include "platform/system/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QTimeEdit>

using namespace cp936::literals;

namespace {

QDateTime LocalDateTime(const std::tm& time)
{
    return QDateTime(QDate(time.tm_year + 1900, time.tm_mon + 1, time.tm_mday),
                     QTime(time.tm_hour, time.tm_min, time.tm_sec));
}

} // namespace

CShutdownSettingsPage::CShutdownSettingsPage(CConfigXml& config, sys::IMessageBox& messages,
                                             const records::ILocalClock& clock, QWidget* parent)
    : CSettingsPage(parent), m_config(config), m_messages(messages), m_clock(clock),
      m_enabled(new QCheckBox(QStringLiteral("定时关机"), this)), m_action(new QComboBox(this)),
      m_date(new QDateEdit(this)), m_time(new QTimeEdit(this))
{
    setObjectName(QStringLiteral("shutdownPage"));
    for (const std::string& action : settings::ShutdownActionTexts())
        m_action->addItem(FromGbk(action));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-M-d"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    QFormLayout* form = LayOutGroup(QStringLiteral("定时关机"), m_enabled);
    form->addRow(QStringLiteral("设置类型:"), m_action);
    auto* when = new QHBoxLayout;
    when->addWidget(m_date);
    when->addWidget(m_time);
    form->addRow(QStringLiteral("设置时间:"), when);

    ShowStoredPlan();

    connect(m_enabled, &QCheckBox::clicked, this, [this](bool on) {
        EnableControls(on);
        ReportEdit();
    });
    connect(m_action, &QComboBox::currentIndexChanged, this, [this] { ReportEdit(); });
    connect(m_date, &QDateEdit::dateChanged, this, [this] { ReportEdit(); });
    connect(m_time, &QTimeEdit::timeChanged, this, [this] { ReportEdit(); });
}

void CShutdownSettingsPage::ShowStoredPlan()
{
    m_action->setCurrentIndex(0);
    const QDateTime now = LocalDateTime(m_clock.Now());
    m_date->setDate(now.date());
    m_time->setTime(now.time());
    std::string time;
    std::string type;
    m_config.GetShutdownPlan(time, type);
    if (time.empty()) {
        EnableControls(false);
        return;
    }
    EnableControls(true);
    m_action->setCurrentIndex(m_action->findText(FromGbk(type), Qt::MatchExactly));
    m_enabled->setChecked(true);
    settings::PlanTime plan = settings::ReadPlanTime(time);
    QDate date(plan.year, plan.month, plan.day);
    QTime clock(plan.hour, plan.minute, plan.second);
    if (date.isValid())
        m_date->setDate(date);
    if (clock.isValid())
        m_time->setTime(clock);
}

void CShutdownSettingsPage::EnableControls(bool on)
{
    m_action->setEnabled(on);
    m_date->setEnabled(on);
    m_time->setEnabled(on);
}

void CShutdownSettingsPage::Apply()
{
    const QDate date = m_date->date();
    const QTime time = m_time->time();
    settings::PlanTime planned{date.year(), date.month(),  date.day(),
                               time.hour(), time.minute(), time.second()};
    std::tm now = m_clock.Now();
    settings::PlanApply result =
        settings::ApplyShutdownPlan(m_config, m_enabled->isChecked(), planned,
                                    ToGbk(m_action->currentText()), std::mktime(&now));
    if (result != settings::PlanApply::Refused)
        return;
    m_messages.Show("设置的关机时间早于当前时间！关机设置失败！"_gbk, "提示"_gbk,
                    sys::MbIcon::Error, sys::MbButtons::Ok);
    m_enabled->setChecked(false);
    EnableControls(false);
}
