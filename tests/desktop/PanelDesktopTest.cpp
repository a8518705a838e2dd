#include "DesktopTest.h"
#include "platform/codepage/Codepage.h"

#include <QFile>

namespace {

using cp936::operator""_gbk;
using desktop::DesktopSession;
using desktop::DesktopTest;

// Points of the main window: the second tab, and the empty part of the
// shortcut panel's item area while "我的电脑" is open.
const QPoint kShortcutTab(28, 287);
const QPoint kEmptyItemArea(150, 385);

class PanelDesktopTest : public DesktopTest
{
protected:
    QByteArray Settings() const
    {
        QFile file(m_desktop.ProgramFolder() + QStringLiteral("Settings.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(PanelDesktopTest, AGroupAddedOnTheSecondTabIsInSettingsIni)
{
    const unsigned long window = StartClient();
    ASSERT_NE(window, 0u);
    // The first start wrote the file with "常用软件".
    ASSERT_TRUE(
        DesktopSession::WaitUntil([&] { return Settings().contains("FolderCount=2"); }, 5000))
        << Settings().toStdString();
    EXPECT_TRUE(Settings().contains(QByteArray::fromStdString("1=" + "常用软件"_gbk)));

    m_desktop.ClickIn(window, kShortcutTab);
    DesktopSession::Pause(300);
    m_desktop.ClickIn(window, kEmptyItemArea, 3);
    DesktopSession::Pause(500);
    // 大图标, then 添加分组 (小图标 is greyed in the small view).
    m_desktop.Key(QStringLiteral("Down"));
    m_desktop.Key(QStringLiteral("Down"));
    m_desktop.Key(QStringLiteral("Return"));
    // The desktop shows the program's name after the dialog's own title.
    const unsigned long dialog = m_desktop.FindWindow(QStringLiteral("添加组 — ADSL拨号客户端"));
    ASSERT_NE(dialog, 0u) << "the add-group dialog did not open";
    ASSERT_TRUE(m_desktop.WaitMapped(dialog, true));
    DesktopSession::Pause(500); // until the window manager gives it the keyboard
    m_desktop.Type(QStringLiteral("Tools"));
    m_desktop.Key(QStringLiteral("Return"));
    EXPECT_TRUE(m_desktop.WaitMapped(dialog, false));

    EXPECT_TRUE(DesktopSession::WaitUntil([&] { return Settings().contains("2=Tools"); }, 5000))
        << Settings().toStdString();
    EXPECT_TRUE(Settings().contains("FolderCount=3")) << Settings().toStdString();
    EXPECT_TRUE(Settings().contains("[ItemCount]\r\n1=0\r\n2=0\r\n")) << Settings().toStdString();
    EXPECT_TRUE(m_desktop.ClientRunning());
}

} // namespace
