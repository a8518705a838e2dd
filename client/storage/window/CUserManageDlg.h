#pragma once

#include <QDialog>
#include <string>
#include <vector>

class CConfigXml;
class QPushButton;
class QTreeWidget;
struct ClientContext;
namespace sys {
class IMessageBox;
}

// Opens the user management dialog modally over `parent` ("用户管理").
void OpenUserManagement(ClientContext& context, QWidget* parent);

// "用户管理": the users stored below the dial entry in config.xml. "删除"
// takes rows off the list; only "保存" removes them from the file (with
// LastUser when it names one of them), so "退出" without it changes nothing.
class CUserManageDlg : public QDialog
{
    Q_OBJECT
public:
    CUserManageDlg(CConfigXml& config, sys::IMessageBox& messages, QWidget* parent = nullptr);

    void DeleteSelected();
    void Save();

    QTreeWidget* List() const { return m_list; }
    QPushButton* SaveButton() const { return m_save; }
    const std::vector<std::string>& Pending() const { return m_pending; }

private:
    CConfigXml& m_config;
    sys::IMessageBox& m_messages;
    QTreeWidget* m_list;
    QPushButton* m_save;
    std::vector<std::string> m_pending; // CP936 names, in the order removed
};
