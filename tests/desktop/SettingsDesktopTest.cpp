#include "DesktopTest.h"

namespace {

using desktop::DesktopSession;

// Window managers show Qt's dialog titles with the program's name.
const QString kSettingsTitle = QStringLiteral("用户设置 — ADSL拨号客户端");
const QString kStatisticsTitle = QStringLiteral("统计信息 — ADSL拨号客户端");

// Points of the run page, from the window's top left corner.
constexpr QPoint kAutoConnect(38, 249);
constexpr QPoint kStartUp(38, 277);
constexpr QPoint kOk(198, 328);

class SettingsDesktopTest : public desktop::DesktopTest
{
protected:
    QByteArray ConfigXml() { return m_desktop.ProgramFile(QStringLiteral("config.xml")); }
};

TEST_F(SettingsDesktopTest, TheToolsMenuOpensTheSettingsAndOkStoresTheEdits)
{
    const unsigned long main = StartClient();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(ConfigXml().contains("<Autoconnect>0</Autoconnect>"));
    // The menu's first item is "设置".
    const unsigned long settings = m_desktop.ChooseToolsItem(main, {}, kSettingsTitle);
    ASSERT_NE(settings, 0u);

    m_desktop.ClickIn(settings, kAutoConnect);
    m_desktop.ClickIn(settings, kStartUp);
    DesktopSession::Pause(200);
    m_desktop.ClickIn(settings, kOk);
    EXPECT_TRUE(m_desktop.WaitMapped(settings, false)) << "确定 left the window open";
    EXPECT_TRUE(DesktopSession::WaitUntil(
        [&] {
            const QByteArray config = ConfigXml();
            return config.contains("<Autoconnect>1</Autoconnect>") &&
                   config.contains("<StartUp>1</StartUp>");
        },
        3000))
        << ConfigXml().toStdString();
    EXPECT_TRUE(m_desktop.ClientRunning());
}

TEST_F(SettingsDesktopTest, TheTrayMenuOpensTheStatisticsOfTheLine)
{
    const unsigned long main = StartClient();
    ASSERT_NE(main, 0u);
    m_desktop.LogIn(main);
    ASSERT_TRUE(m_desktop.WaitLineUp()) << m_desktop.LineConnections().toStdString();
    // Online: 显示主界面, 断开连接, 连接状态.
    ASSERT_TRUE(m_desktop.ChooseTrayItem(3)) << "no tray menu";
    const unsigned long statistics = m_desktop.FindWindow(kStatisticsTitle, 5000);
    ASSERT_NE(statistics, 0u);
    EXPECT_TRUE(m_desktop.WaitMapped(statistics, true));
    DesktopSession::Pause(1500);
    EXPECT_FALSE(m_desktop.Screenshot(statistics).isNull());
}

} // namespace
