#include "client/storage/CConfigXml.h"
#include "client/storage/window/CUserManageDlg.h"
#include "library/DefaultEntry.h"
#include "platform/system/AtomicFile.h"
#include "tests/support/RecordingMessageBox.h"
#include "tests/support/TempProgramFolder.h"

#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class UserManageWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* user : {"alice", "bob", "carol"})
            m_config.SaveUser(kDefaultEntryName, "", user);
        m_config.SaveLastUser("", "carol");
    }
    std::string FileBytes() const
    {
        std::string bytes;
        EXPECT_TRUE(sys::ReadWholeFile(m_config.GetPath(), bytes));
        return bytes;
    }
    std::vector<std::string> StoredUsers()
    {
        std::vector<std::string> names, passwords;
        m_config.ListUsers(kDefaultEntryName, names, passwords);
        return names;
    }
    std::vector<std::string> LastUser()
    {
        std::vector<std::string> names, passwords;
        m_config.LoadLastUser(names, passwords);
        return names;
    }
    static void Select(CUserManageDlg& dialog, std::initializer_list<int> rows)
    {
        dialog.List()->clearSelection();
        for (int row : rows)
            dialog.List()->topLevelItem(row)->setSelected(true);
    }

    TempProgramFolder m_folder;
    CConfigXml m_config;
    RecordingMessageBox m_messages;
};

TEST_F(UserManageWindowTest, ListsTheStoredUsersAndSavesOnlyOnSave)
{
    CUserManageDlg dialog(m_config, m_messages);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "用户管理");
    EXPECT_EQ(dialog.List()->headerItem()->text(0).toStdString(), "序号");
    EXPECT_EQ(dialog.List()->headerItem()->text(1).toStdString(), "用户ID");
    EXPECT_EQ(dialog.List()->columnWidth(0), 70);
    EXPECT_EQ(dialog.List()->columnWidth(1), 370);
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.List()->topLevelItem(1)->text(0).toStdString(), "2");
    EXPECT_EQ(dialog.List()->topLevelItem(1)->text(1).toStdString(), "bob");
    EXPECT_FALSE(dialog.SaveButton()->isEnabled());

    dialog.DeleteSelected();
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{"请选择待删除的记录！"});

    // "退出" after "删除" without "保存" leaves the file byte for byte.
    const std::string before = FileBytes();
    Select(dialog, {0});
    dialog.DeleteSelected();
    EXPECT_TRUE(dialog.SaveButton()->isEnabled());
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(0).toStdString(), "2") << "numbers stay";
    dialog.reject();
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(UserManageWindowTest, DeletingTheLastUserAlsoRemovesLastUser)
{
    CUserManageDlg dialog(m_config, m_messages);
    Select(dialog, {2});
    dialog.DeleteSelected();
    dialog.Save();
    EXPECT_EQ(StoredUsers(), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_TRUE(LastUser().empty()) << "the login page has no user to preselect";
    const std::string saved = FileBytes();
    dialog.Save();
    EXPECT_EQ(FileBytes(), saved) << "a second save finds nothing more";
}

TEST_F(UserManageWindowTest, TwoRowsGoInOneSaveAndAnotherUserLeavesLastUser)
{
    CUserManageDlg dialog(m_config, m_messages);
    Select(dialog, {0, 1});
    dialog.DeleteSelected();
    EXPECT_EQ(dialog.Pending(), (std::vector<std::string>{"alice", "bob"}));
    dialog.Save();
    EXPECT_EQ(StoredUsers(), std::vector<std::string>{"carol"});
    EXPECT_EQ(LastUser(), std::vector<std::string>{"carol"});
}

} // namespace
