#pragma once

#include "client/panel/window/PanelDialog.h"

class QLineEdit;

// "增加网页": a name and an address; OK needs both and puts "http://" in
// front of an address without it.
class CAddWebPageDlg : public PanelDialog
{
    Q_OBJECT
public:
    CAddWebPageDlg(sys::IMessageBox& messages, QWidget* parent = nullptr);

    // CP936, once accepted.
    const std::string& Name() const { return m_name; }
    const std::string& Address() const { return m_address; }
    QLineEdit* NameField() const { return m_nameField; }
    QLineEdit* AddressField() const { return m_addressField; }

    void accept() override;

private:
    QLineEdit* m_nameField;
    QLineEdit* m_addressField;
    std::string m_name;
    std::string m_address;
};
