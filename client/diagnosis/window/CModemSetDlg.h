#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;

// The modem settings dialog: a check box for automatic detection that
// fills the address field with this computer's first IPv4 address and
// disables it. Nothing is stored; the diagnosis does not use it.
class CModemSetDlg : public QDialog
{
    Q_OBJECT
public:
    using AddressLookup = std::function<std::optional<std::string>()>;

    // `lookup` null: this host's name resolved.
    explicit CModemSetDlg(QWidget* parent = nullptr, AddressLookup lookup = {});

    QCheckBox* AutoBox() const { return m_auto; }
    QLineEdit* AddressField() const { return m_address; }

private:
    void OnAutoDetect();

    AddressLookup m_lookup;
    QCheckBox* m_auto = nullptr;
    QLineEdit* m_address = nullptr;
};
