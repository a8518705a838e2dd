#pragma once

#include "client/panel/window/PanelDialog.h"

class QLineEdit;

// "添加组": the name of a new group; OK refuses an empty (trimmed) name.
class CAddGroupDlg : public PanelDialog
{
    Q_OBJECT
public:
    CAddGroupDlg(sys::IMessageBox& messages, QWidget* parent = nullptr);

    // The trimmed name, CP936, once accepted.
    const std::string& Name() const { return m_name; }
    QLineEdit* NameField() const { return m_field; }

    void accept() override;

private:
    QLineEdit* m_field;
    std::string m_name;
};
