#include "client/panel/window/CAddWebPageDlg.h"

#include "client/common/Gbk.h"
#include "client/panel/AddDialogRules.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CAddWebPageDlg::CAddWebPageDlg(sys::IMessageBox& messages, QWidget* parent)
    : PanelDialog(QStringLiteral("增加网页"), false, messages, parent)
{
    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("name"));
    m_addressField = new QLineEdit(this);
    m_addressField->setObjectName(QStringLiteral("address"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("名称："), m_nameField);
    form->addRow(QStringLiteral("网址："), m_addressField);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(Buttons());
    resize(320, sizeHint().height());
    m_nameField->setFocus();
}

void CAddWebPageDlg::accept()
{
    const std::string name = ToGbk(m_nameField->text());
    const std::string address = ToGbk(m_addressField->text());
    if (!Accepted(adddialogs::WebPageError(name, address)))
        return;
    m_name = name;
    m_address = adddialogs::WebAddress(address);
    PanelDialog::accept();
}
