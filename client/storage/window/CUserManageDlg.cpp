#include "client/storage/window/CUserManageDlg.h"

#include "client/common/ClientContext.h"
#include "client/common/Gbk.h"
#include "client/storage/CConfigXml.h"
#include "library/DefaultEntry.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/MessageBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace cp936::literals;

void OpenUserManagement(ClientContext& context, QWidget* parent)
{
    CUserManageDlg dialog(context.config, context.messageBox, parent);
    dialog.exec();
}

CUserManageDlg::CUserManageDlg(CConfigXml& config, sys::IMessageBox& messages, QWidget* parent)
    : QDialog(parent), m_config(config), m_messages(messages), m_list(new QTreeWidget(this)),
      m_save(new QPushButton(QStringLiteral("保存"), this))
{
    setWindowTitle(QStringLiteral("用户管理"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("用户ID")});
    m_list->setColumnWidth(0, 70);
    m_list->setColumnWidth(1, 370);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setMinimumWidth(70 + 370 + 8);

    std::vector<std::string> names, passwords;
    m_config.ListUsers(kDefaultEntryName, names, passwords);
    for (std::size_t i = 0; i < names.size(); ++i)
        new QTreeWidgetItem(m_list, {QString::number(i + 1), FromGbk(names[i])});

    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    m_save->setEnabled(false);
    connect(remove, &QPushButton::clicked, this, &CUserManageDlg::DeleteSelected);
    connect(m_save, &QPushButton::clicked, this, &CUserManageDlg::Save);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(remove);
    buttons->addWidget(m_save);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
}

void CUserManageDlg::DeleteSelected()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        m_messages.Show("请选择待删除的记录！"_gbk, "提示"_gbk, sys::MbIcon::Information,
                        sys::MbButtons::Ok);
        return;
    }
    // In list order; the remaining rows keep their numbers.
    for (int i = 0; i < m_list->topLevelItemCount();) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (!item->isSelected()) {
            ++i;
            continue;
        }
        m_pending.push_back(ToGbk(item->text(1)));
        delete m_list->takeTopLevelItem(i);
    }
    m_save->setEnabled(true);
}

void CUserManageDlg::Save()
{
    // The pending list stays: a second save finds nothing more to remove.
    m_config.RemoveUsers(kDefaultEntryName, m_pending);
}
