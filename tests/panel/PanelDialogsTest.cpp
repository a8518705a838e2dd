#include "client/panel/window/CAddFileDlg.h"
#include "client/panel/window/CAddGroupDlg.h"
#include "client/panel/window/CAddWebPageDlg.h"
#include "tests/panel/PanelTestDoubles.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace cp936::literals;
using namespace paneltest;

namespace {

void Show(QDialog& dialog)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
}

TEST(AddGroupDialog, RefusesAnEmptyNameAndTrimsAndEscapeDoesNotClose)
{
    RecordingMessageBox messages;
    CAddGroupDlg dialog(messages);
    Show(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("添加组"));
    dialog.NameField()->setText(QStringLiteral("   "));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.All()[0].text, "输入的组名不能为空！");
    EXPECT_EQ(messages.All()[0].caption, "提示");
    QTest::keyClick(dialog.NameField(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.NameField()->setText(QStringLiteral("  工具 "));
    QTest::keyClick(dialog.NameField(), Qt::Key_Return); // Enter is OK here
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Name(), "工具"_gbk);
}

TEST(AddWebPageDialog, NeedsNameAndAddressAndPrefixesTheAddress)
{
    RecordingMessageBox messages;
    CAddWebPageDlg dialog(messages);
    Show(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("增加网页"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    dialog.NameField()->setText(QStringLiteral("站点"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    ASSERT_EQ(messages.All().size(), 2u);
    EXPECT_EQ(messages.All()[0].text, "请填写网站名称！");
    EXPECT_EQ(messages.All()[1].text, "请填写网站地址！");
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(dialog.NameField(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.AddressField()->setText(QStringLiteral("www.example.org"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Name(), "站点"_gbk);
    EXPECT_EQ(dialog.Address(), "http://www.example.org");
}

TEST(AddFileDialog, BrowsesAFileOrAFolderAndNeedsAPath)
{
    RecordingMessageBox messages;
    CAddFileDlg dialog(messages);
    std::vector<bool> asked;
    std::optional<CAddFileDlg::Choice> next;
    dialog.SetBrowser([&](QWidget*, bool folder) {
        asked.push_back(folder);
        return next;
    });
    Show(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("增加文件"));
    EXPECT_TRUE(dialog.FileChoice()->isChecked());
    EXPECT_TRUE(dialog.PathField()->isReadOnly());
    QTest::keyClick(dialog.PathField(), Qt::Key_Return);
    QTest::keyClick(dialog.PathField(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.All()[0].text, "文件路径不能为空！");

    next = CAddFileDlg::Choice{QStringLiteral("smb://server/share"), false};
    dialog.FolderChoice()->setChecked(true);
    dialog.Browse();
    ASSERT_EQ(messages.All().size(), 2u);
    EXPECT_EQ(messages.All()[1].text, "不能提取此路径！");
    EXPECT_TRUE(dialog.PathField()->text().isEmpty());

    next = CAddFileDlg::Choice{QStringLiteral("/home/文档"), true};
    dialog.Browse();
    next.reset(); // cancelled: the last choice stays
    dialog.Browse();
    EXPECT_EQ(asked, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(dialog.PathField()->text(), QStringLiteral("/home/文档"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Path(), "/home/"_gbk + "文档"_gbk);
}

} // namespace
