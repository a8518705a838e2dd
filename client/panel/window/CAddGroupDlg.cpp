#include "client/panel/window/CAddGroupDlg.h"

#include "client/common/Gbk.h"
#include "client/panel/AddDialogRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CAddGroupDlg::CAddGroupDlg(sys::IMessageBox& messages, QWidget* parent)
    : PanelDialog(QStringLiteral("添加组"), false, messages, parent)
{
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("name"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("添加的组名："), this));
    row->addWidget(m_field, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(Buttons());
    resize(300, sizeHint().height());
    m_field->setFocus();
}

void CAddGroupDlg::accept()
{
    std::string name = adddialogs::TrimBlanks(ToGbk(m_field->text()));
    if (!Accepted(adddialogs::GroupNameError(name)))
        return;
    m_name = std::move(name);
    PanelDialog::accept();
}
