#include "CQtMessageBox.h"

#include "GbkText.h"

#include <QMessageBox>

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

sys::MbAnswer CQtMessageBox::Show(const std::string& text, const std::string& caption,
                                  sys::MbIcon icon, sys::MbButtons buttons)
{
    QMessageBox box(
        IconOf(icon), caption.empty() ? QStringLiteral("Brindle") : FromGbk(caption), FromGbk(text),
        buttons == sys::MbButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
        m_owner);
    int answer = box.exec();
    if (buttons == sys::MbButtons::Ok)
        return sys::MbAnswer::Ok;
    return answer == QMessageBox::Yes ? sys::MbAnswer::Yes : sys::MbAnswer::No;
}
