#pragma once

#include "platform/system/MessageBox.h"

class QWidget;

// Message boxes of the windows: a modal QMessageBox owned by `owner`, on the
// user-interface thread. An empty caption becomes the program's name.
class QtMessageBox : public sys::IMessageBox
{
public:
    explicit QtMessageBox(QWidget* owner = nullptr) : m_owner(owner) {}
    void SetOwner(QWidget* owner) { m_owner = owner; }
    sys::MbAnswer Show(const std::string& text, const std::string& caption, sys::MbIcon icon,
                       sys::MbButtons buttons) override;

private:
    QWidget* m_owner;
};
