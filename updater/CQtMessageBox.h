#pragma once

#include "platform/system/MessageBox.h"

class QWidget;

// Message boxes of Brindle as modal Qt boxes owned by `owner`; called on
// the user-interface thread. An empty caption becomes the program's name.
class CQtMessageBox : public sys::IMessageBox
{
public:
    explicit CQtMessageBox(QWidget* owner) : m_owner(owner) {}
    sys::MbAnswer Show(const std::string& text, const std::string& caption, sys::MbIcon icon,
                       sys::MbButtons buttons) override;

private:
    QWidget* m_owner;
};
