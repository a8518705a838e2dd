#include "client/shell/window/StatusLabels.h"

#include "library/StatusSink.h"

#include <QGridLayout>
#include <QLabel>

namespace {

// The three captions; the status texts have the dial library's ids.
constexpr int kCaptionState = 1;
constexpr int kCaptionName = 2;
constexpr int kCaptionIp = 3;

} // namespace

QLabel* FindStatusLabel(const QWidget& window, int id)
{
    const auto* labels = window.findChild<StatusLabels*>();
    return labels != nullptr ? labels->Label(id) : nullptr;
}

StatusLabels::StatusLabels(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    Make(kCaptionState, QStringLiteral("当前状态："));
    Make(kCaptionName, QStringLiteral("连接名："));
    Make(kCaptionIp, QStringLiteral("当前IP："));
    Make(IStatusSink::kNetworkState, QStringLiteral("网络未连接"));
    Make(IStatusSink::kConnectionName, QString());
    Make(IStatusSink::kIpAddress, QStringLiteral("未连接因特网"));
    QLabel* status = Make(IStatusSink::kStatusLine, QStringLiteral("欢迎使用ADSL拨号客户端"));
    status->setWordWrap(true);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setObjectName(QStringLiteral("statusLine"));
    status->setMinimumHeight(38);
    for (int id : {kCaptionState, kCaptionName, kCaptionIp})
        m_labels[id]->setStyleSheet(QStringLiteral("color: #6a32ad; font-weight: bold;"));
    for (int id : {int(IStatusSink::kNetworkState), int(IStatusSink::kConnectionName),
                   int(IStatusSink::kIpAddress)})
        m_labels[id]->setStyleSheet(QStringLiteral("color: #2b1740;"));
    status->setStyleSheet(
        QStringLiteral("QLabel#statusLine { color: #5b2a9e; background: rgba(255, 255, 255, 150);"
                       " border: 1px solid #dcbcef; border-radius: 4px; padding: 3px 5px; }"));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 2, 12, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    grid->addWidget(m_labels[kCaptionState], 0, 0);
    grid->addWidget(m_labels[IStatusSink::kNetworkState], 0, 1);
    grid->addWidget(m_labels[kCaptionName], 1, 0);
    grid->addWidget(m_labels[IStatusSink::kConnectionName], 1, 1);
    grid->addWidget(m_labels[kCaptionIp], 2, 0);
    grid->addWidget(m_labels[IStatusSink::kIpAddress], 2, 1);
    grid->addWidget(status, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
}

QLabel* StatusLabels::Make(int id, const QString& text)
{
    auto* label = new QLabel(text, this);
    if (id != IStatusSink::kStatusLine)
        label->setAttribute(Qt::WA_TranslucentBackground);
    m_labels[id] = label;
    return label;
}

QLabel* StatusLabels::Label(int id) const
{
    const auto it = m_labels.find(id);
    return it == m_labels.end() ? nullptr : it->second;
}

bool StatusLabels::Show(int id, const QString& text)
{
    QLabel* label = Label(id);
    if (label == nullptr || label->text() == text)
        return false;
    label->setText(text);
    return true;
}
