#include "client/shell/window/CStatisticsDlg.h"

#include "client/common/ClientContext.h"
#include "client/common/Gbk.h"
#include "client/records/RecordStore.h"
#include "client/shell/window/Pictures.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString PictureName(stats::Activity activity)
{
    switch (activity) {
    case stats::Activity::Changed:
        return QStringLiteral("stats-changed");
    case stats::Activity::Unchanged:
        return QStringLiteral("stats-unchanged");
    case stats::Activity::Neutral:
        break;
    }
    return QStringLiteral("stats-neutral");
}

QLabel* ValueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setMinimumWidth(160);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CStatisticsDlg::CStatisticsDlg(stats::StatisticsSources sources, QWidget* parent)
    : QDialog(parent), m_statistics(std::move(sources)), m_ip(ValueLabel(this, "ip")),
      m_sent(ValueLabel(this, "sent")), m_received(ValueLabel(this, "received")),
      m_speed(ValueLabel(this, "speed")), m_time(ValueLabel(this, "time")),
      m_picture(new QLabel(this))
{
    setObjectName(QStringLiteral("statistics"));
    setWindowTitle(QStringLiteral("统计信息"));
    m_picture->setObjectName(QStringLiteral("activity"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("IP地址："), m_ip);
    form->addRow(QStringLiteral("发送字节："), m_sent);
    form->addRow(QStringLiteral("接收字节："), m_received);
    form->addRow(QStringLiteral("速度："), m_speed);
    form->addRow(QStringLiteral("已连接时间："), m_time);
    auto* top = new QHBoxLayout;
    top->addWidget(m_picture, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(form, 1);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setMinimumWidth(80);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 12);
    layout->addLayout(top);
    layout->addLayout(buttons);

    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, [this] { OnTimer1(); });
    bool refresh = m_statistics.Open();
    ShowTexts();
    if (refresh)
        m_timer1.start();
}

void CStatisticsDlg::OnTimer1()
{
    if (!m_statistics.Tick())
        m_timer1.stop();
    ShowTexts();
}

void CStatisticsDlg::ShowTexts()
{
    const stats::StatisticsTexts& texts = m_statistics.Texts();
    m_ip->setText(FromGbk(texts.ip));
    m_sent->setText(FromGbk(texts.sent));
    m_received->setText(FromGbk(texts.received));
    m_speed->setText(FromGbk(texts.speed));
    m_time->setText(FromGbk(texts.time));
    m_picture->setPixmap(pictures::Render(PictureName(texts.activity), QSize(48, 48)));
    m_picture->setProperty("picture", PictureName(texts.activity));
}

void CStatisticsDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape is swallowed: only the button and the close box end the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OpenStatistics(ClientContext& context, QWidget* parent)
{
    CStatisticsDlg dialog({ras::Ras(), context.records.Folder(), context.clock}, parent);
    dialog.exec();
}
