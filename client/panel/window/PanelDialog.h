#pragma once

#include <QDialog>
#include <string>

class QHBoxLayout;
class QPushButton;
namespace sys {
class IMessageBox;
}

// What the three add dialogs share: Escape (and, when asked, Enter) closes
// nothing, an OK (确定) and a Cancel (取消) button, and a refusal shown as
// an information box before the dialog stays open.
class PanelDialog : public QDialog
{
    Q_OBJECT
public:
    PanelDialog(const QString& title, bool swallowEnter, sys::IMessageBox& messages,
                QWidget* parent);

    QPushButton* OkButton() const { return m_ok; }

protected:
    // The row of the two buttons, for the dialog's layout.
    QHBoxLayout* Buttons() const { return m_buttons; }
    // Shows `error` (CP936) and returns false; true when it is empty.
    bool Accepted(const std::string& error);
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_swallowEnter;
    sys::IMessageBox& m_messages;
    QPushButton* m_ok;
    QHBoxLayout* m_buttons;
};
