#include "client/common/QtMessageBox.h"

#include "client/common/Gbk.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon IconOf(sys::MbIcon icon)
{
    switch (icon) {
    case sys::MbIcon::Information:
        return QMessageBox::Information;
    case sys::MbIcon::Warning:
        return QMessageBox::Warning;
    case sys::MbIcon::Error:
        return QMessageBox::Critical;
    case sys::MbIcon::Question:
        return QMessageBox::Question;
    case sys::MbIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

sys::MbAnswer QtMessageBox::Show(const std::string& text, const std::string& caption,
                                 sys::MbIcon icon, sys::MbButtons buttons)
{
    QString title = caption.empty() ? QCoreApplication::applicationName() : FromGbk(caption);
    QMessageBox box(IconOf(icon), title, FromGbk(text), QMessageBox::NoButton, m_owner);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (buttons == sys::MbButtons::YesNo) {
        QAbstractButton* yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
        box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
        box.exec();
        // A box closed without an answer is a no.
        return box.clickedButton() == yes ? sys::MbAnswer::Yes : sys::MbAnswer::No;
    }
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
    return sys::MbAnswer::Ok;
}
