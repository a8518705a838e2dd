#include "client/panel/window/PanelDialog.h"

#include "platform/codepage/Codepage.h"
#include "platform/system/MessageBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

using namespace cp936::literals;

PanelDialog::PanelDialog(const QString& title, bool swallowEnter, sys::IMessageBox& messages,
                         QWidget* parent)
    : QDialog(parent), m_swallowEnter(swallowEnter), m_messages(messages)
{
    setWindowTitle(title);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    if (swallowEnter) {
        m_ok->setAutoDefault(false);
        cancel->setAutoDefault(false);
    } else {
        m_ok->setDefault(true);
    }
    connect(m_ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    m_buttons = new QHBoxLayout;
    m_buttons->addStretch();
    m_buttons->addWidget(m_ok);
    m_buttons->addWidget(cancel);
}

bool PanelDialog::Accepted(const std::string& error)
{
    if (error.empty())
        return true;
    m_messages.Show(error, "提示"_gbk, sys::MbIcon::Information, sys::MbButtons::Ok);
    return false;
}

void PanelDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape ||
        (m_swallowEnter && (key == Qt::Key_Return || key == Qt::Key_Enter))) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
