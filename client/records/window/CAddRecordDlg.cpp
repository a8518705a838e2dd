#include "client/records/window/CAddRecordDlg.h"

#include "client/common/Gbk.h"
#include "platform/codepage/Codepage.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>

using namespace cp936::literals;

namespace {

QDateEdit* MakeDate(const QDate& date, QWidget* parent)
{
    auto* edit = new QDateEdit(date, parent);
    edit->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    edit->setCalendarPopup(true);
    return edit;
}

QTimeEdit* MakeTime(const QTime& time, QWidget* parent)
{
    auto* edit = new QTimeEdit(time, parent);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return edit;
}

QLineEdit* MakeNumber(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

std::string Stamp(const QDateEdit* date, const QTimeEdit* time)
{
    return (date->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
            time->time().toString(QStringLiteral("HH:mm:ss")))
        .toStdString();
}

} // namespace

CAddRecordDlg::CAddRecordDlg(const QDateTime& now, QWidget* parent)
    : QDialog(parent), m_user(new QLineEdit(this)), m_ip(new QLineEdit(this)),
      m_startDate(MakeDate(now.date(), this)), m_startTime(MakeTime(now.time(), this)),
      m_endDate(MakeDate(now.date(), this)), m_endTime(MakeTime(now.time(), this)),
      m_sent(MakeNumber(this)), m_received(MakeNumber(this))
{
    setWindowTitle(QStringLiteral("添加上网记录"));
    // Four fields of 0 to 255, shown as 0.0.0.0 while untouched.
    const QString field = QStringLiteral("(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])?");
    m_ip->setValidator(new QRegularExpressionValidator(
        QRegularExpression(field + "\\." + field + "\\." + field + "\\." + field), m_ip));
    m_ip->setText(QStringLiteral("0.0.0.0"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), m_user);
    form->addRow(QStringLiteral("IP地址："), m_ip);
    auto* start = new QHBoxLayout;
    start->addWidget(m_startDate);
    start->addWidget(m_startTime);
    form->addRow(QStringLiteral("开始时间:"), start);
    auto* end = new QHBoxLayout;
    end->addWidget(m_endDate);
    end->addWidget(m_endTime);
    form->addRow(QStringLiteral("结束时间："), end);
    form->addRow(QStringLiteral("发送字节："), m_sent);
    form->addRow(QStringLiteral("接收字节："), m_received);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

std::string CAddRecordDlg::IpText() const
{
    const QStringList fields = m_ip->text().split(QLatin1Char('.'));
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const int value = i < fields.size() ? fields[i].trimmed().toInt() : 0;
        text += (i ? "." : "") + std::to_string(value);
    }
    return text;
}

records::RecordEntry CAddRecordDlg::Entry() const
{
    records::RecordEntry entry;
    entry.user = ToGbk(m_user->text());
    entry.startTime = Stamp(m_startDate, m_startTime);
    entry.endTime = Stamp(m_endDate, m_endTime);
    entry.ip = IpText();
    entry.errorCode = "正常断开"_gbk;
    entry.send = m_sent->text().toStdString();
    entry.recv = m_received->text().toStdString();
    return entry;
}
