#include "WindowFixture.h"
#include "client/common/CLinkLabel.h"
#include "client/records/RecordPaths.h"
#include "client/shell/window/AdPane.h"
#include "client/shell/window/CAboutDlg.h"
#include "client/shell/window/CaptionBar.h"
#include "client/shell/window/Commands.h"
#include "client/shell/window/HelpViewer.h"
#include "client/shell/window/PictureButton.h"
#include "client/shell/window/SkinTabBar.h"
#include "client/shell/window/TrayIcon.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/system/AtomicFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <ctime>

namespace {

using cp936::operator""_gbk;

class MainWindowTest : public WindowFixture
{
protected:
    std::string MonthFile() const
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return records::MonthFilePath(records::RecordFolder(), local);
    }

    // Logs in with the log-in button and waits for the connected window.
    void Connect()
    {
        TypeAccount();
        m_window->LoginPage()->LoginButton()->click();
        ASSERT_TRUE(WaitConnected());
    }

    void ExpectOfflineControls()
    {
        EXPECT_TRUE(ToolAction(cmd::kConnect)->isEnabled());
        EXPECT_FALSE(ToolAction(cmd::kDisconnect)->isEnabled());
        EXPECT_TRUE(MenuItem(0, 0)->isEnabled());
        EXPECT_FALSE(MenuItem(0, 2)->isEnabled());
        EXPECT_FALSE(MenuItem(1, 2)->isEnabled());
    }
};

TEST_F(MainWindowTest, InitialState)
{
    CMainDlg& w = Open();
    EXPECT_EQ(Text(IStatusSink::kStatusLine), "欢迎使用ADSL拨号客户端");
    EXPECT_EQ(Text(IStatusSink::kNetworkState), "网络未连接");
    EXPECT_EQ(Text(IStatusSink::kIpAddress), "未连接因特网");
    EXPECT_EQ(Text(IStatusSink::kConnectionName), "");
    EXPECT_EQ(w.StatusLineText(), "欢迎使用ADSL拨号客户端"_gbk);
    ExpectOfflineControls();

    // The toolbar: four 48 x 48 buttons with the tooltips of their strings.
    const std::pair<int, const char*> tips[] = {{cmd::kConnect, "登录连接"},
                                                {cmd::kDisconnect, "断开连接"},
                                                {cmd::kSettings, "客户端设置"},
                                                {cmd::kUpgrade, "软件升级"}};
    for (const auto& [command, tip] : tips)
        EXPECT_EQ(ToolAction(command)->toolTip().toStdString(), tip) << command;
    EXPECT_EQ(ToolBar()->iconSize(), QSize(48, 48));

    // Menu 133 with its pop-ups and separators in place.
    const QList<QAction*> popups = MenuBar()->actions();
    ASSERT_EQ(popups.size(), 3);
    EXPECT_EQ(popups[0]->text().toStdString(), "网 络(&N)");
    EXPECT_EQ(MenuItem(0, 0)->text().toStdString(), "登陆Ctrl+N (&N)");
    EXPECT_TRUE(MenuItem(0, 1)->isSeparator());
    EXPECT_EQ(MenuItem(0, 2)->text().toStdString(), "注销Ctrl+D (&D)");
    EXPECT_EQ(MenuItem(0, 4)->text().toStdString(), "退出");
    EXPECT_EQ(MenuItem(1, 2)->text().toStdString(), "统计");
    EXPECT_EQ(MenuItem(1, 10)->text().toStdString(), "错误日志");
    EXPECT_EQ(MenuItem(2, 0)->text().toStdString(), "帮助    F1");
    EXPECT_NE(MenuBar()->styleSheet().indexOf(QStringLiteral("#f6c0fe")), -1);

    // Four 40 x 38 tabs; the login page shows, the others are hidden.
    ASSERT_EQ(Tabs()->Count(), 4);
    const char* const tabTips[] = {"用户登录", "辅助功能", "推荐服务", "宽带服务"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Tabs()->ItemToolTip(i).toStdString(), tabTips[i]);
        EXPECT_EQ(Tabs()->ItemRect(i).size(), QSize(40, 38));
    }
    EXPECT_TRUE(w.LoginPage()->isVisible());
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(Page(i)->isVisible()) << i;

    // The tray: icon 250 and the offline tooltip.
    EXPECT_EQ(w.Tray()->IconId(), TrayIcon::kOfflineIcon);
    EXPECT_EQ(w.Tray()->Tooltip(), "ADSL拨号客户端\r\n未通过本软件拨号"_gbk);
    // The desktop gets two lines, without the CR.
    EXPECT_EQ(w.Tray()->Icon()->toolTip().toStdString(), "ADSL拨号客户端\n未通过本软件拨号");

    // Frameless, on top, no taskbar entry, at the right edge of the screen.
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(flags & Qt::Tool, Qt::Tool);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(w.x(), screen.width() - 20 - w.width());
    EXPECT_EQ(w.property("ADSL拨号客户端").toInt(), 1);

    // Timer 4 ticks once a second.
    EXPECT_TRUE(WaitFor([&] { return Timer4Ticks() >= 1; }, 2500));
}

TEST_F(MainWindowTest, TabsShowExactlyOnePage)
{
    Open();
    for (int selected : {2, 1, 3, 0}) {
        Tabs()->SetCurrent(selected);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Page(i)->isVisible(), i == selected) << selected << " " << i;
    }
}

enum class LoginSource
{
    PageButton,
    Toolbar,
    Menu,
    TrayMenu
};

class MainWindowLoginTest : public MainWindowTest, public testing::WithParamInterface<LoginSource>
{
};

TEST_P(MainWindowLoginTest, LoginConnectsAndOperatorDropResetsTheWindow)
{
    CMainDlg& w = Open();
    TypeAccount();
    switch (GetParam()) {
    case LoginSource::PageButton:
        w.LoginPage()->LoginButton()->click();
        break;
    case LoginSource::Toolbar:
        ToolAction(cmd::kConnect)->trigger();
        break;
    case LoginSource::Menu:
        MenuItem(0, 0)->trigger();
        break;
    case LoginSource::TrayMenu:
        w.SyncTrayMenu();
        TrayMenu()->actions()[2]->trigger();
        break;
    }
    ASSERT_TRUE(WaitConnected());
    const std::vector<ras::HRASCONN> live = LiveConnections();
    ASSERT_EQ(live.size(), 1u);
    ras::RasPppIp ip;
    m_engine->GetProjectionInfo(live[0], ip);
    EXPECT_EQ(Text(IStatusSink::kIpAddress), ip.ipAddress);
    EXPECT_EQ(Text(IStatusSink::kConnectionName), "pppoe_quimbel_default_entry");
    EXPECT_FALSE(ToolAction(cmd::kConnect)->isEnabled());
    EXPECT_TRUE(ToolAction(cmd::kDisconnect)->isEnabled());
    EXPECT_FALSE(MenuItem(0, 0)->isEnabled());
    EXPECT_TRUE(MenuItem(0, 2)->isEnabled());
    EXPECT_TRUE(MenuItem(1, 2)->isEnabled());
    EXPECT_EQ(w.Tray()->IconId(), TrayIcon::kConnectedIcon);
    ASSERT_EQ(m_notifier.shown.size(), 1u);
    EXPECT_EQ(m_notifier.shown[0].title, "ADSL拨号客户端已连接"_gbk);
    EXPECT_EQ(
        w.Tray()->Tooltip().rfind("ADSL拨号客户端\r\nIP地址："_gbk + ip.ipAddress + "\r\n"_gbk, 0),
        0u);
    EXPECT_EQ(Advertisement()->Url().toString().toStdString(),
              "http://www.quimbel.example/ad/online.html");
    EXPECT_TRUE(m_messages.All().empty());

    // The operator ends the line.
    m_engine->DropConnection(live[0]);
    ASSERT_TRUE(WaitFor([&] {
        return !w.Board().ConnectedByClient() &&
               Text(IStatusSink::kStatusLine) == "欢迎使用ADSL拨号客户端";
    }));
    ASSERT_TRUE(WaitFor([&] { return ToolAction(cmd::kConnect)->isEnabled(); }));
    ASSERT_EQ(m_notifier.shown.size(), 2u);
    EXPECT_EQ(m_notifier.shown[1].title, "");
    EXPECT_EQ(m_notifier.shown[1].text, "ADSL拨号客户端连接已断开"_gbk);
    EXPECT_EQ(w.Tray()->IconId(), TrayIcon::kOfflineIcon);
    EXPECT_EQ(w.Tray()->Tooltip(), "ADSL拨号客户端\r\n未通过本软件拨号"_gbk);
    ExpectOfflineControls();
}

std::string SourceName(const testing::TestParamInfo<LoginSource>& info)
{
    const char* const names[] = {"PageButton", "Toolbar", "Menu", "TrayMenu"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Sources, MainWindowLoginTest,
                         testing::Values(LoginSource::PageButton, LoginSource::Toolbar,
                                         LoginSource::Menu, LoginSource::TrayMenu),
                         SourceName);

TEST_F(MainWindowTest, ALineUpBeforeTheStartIsAdoptedSilently)
{
    ras::RasEntry entry;
    entry.deviceType = "pppoe";
    entry.deviceName = "eth0";
    ASSERT_EQ(m_engine->SetEntryProperties("pppoe_quimbel_default_entry", entry), ras::kSuccess);
    ras::HRASCONN handle = 0;
    ASSERT_EQ(m_engine->Dial({"pppoe_quimbel_default_entry", kUser, kPassword}, handle),
              ras::kSuccess);

    CMainDlg& w = Open();
    ASSERT_TRUE(WaitFor([&] { return ToolAction(cmd::kDisconnect)->isEnabled(); }));
    EXPECT_FALSE(ToolAction(cmd::kConnect)->isEnabled());
    EXPECT_FALSE(MenuItem(0, 0)->isEnabled());
    EXPECT_TRUE(MenuItem(0, 2)->isEnabled());
    // No notice, no balloon: the tray keeps the offline picture and text.
    Pump(50);
    EXPECT_FALSE(w.Board().ConnectedByClient());
    EXPECT_TRUE(m_notifier.shown.empty());
    w.SyncTrayMenu();
    EXPECT_EQ(w.Tray()->IconId(), TrayIcon::kOfflineIcon);
    EXPECT_EQ(w.Tray()->Tooltip(), "ADSL拨号客户端\r\n未通过本软件拨号"_gbk);
    EXPECT_TRUE(TrayMenu()->actions()[3]->isEnabled());

    // Its end still brings the drop balloon.
    m_engine->DropConnection(handle);
    ASSERT_TRUE(WaitFor([&] { return m_notifier.shown.size() == 1u; }));
    EXPECT_EQ(m_notifier.shown[0].text, "ADSL拨号客户端连接已断开"_gbk);
}

TEST_F(MainWindowTest, TrayMenuMirrorsTheMainMenu)
{
    CMainDlg& w = Open();
    const QList<QAction*> items = TrayMenu()->actions();
    ASSERT_EQ(items.size(), 8);
    EXPECT_EQ(items[0]->text().toStdString(), "显示主界面");
    EXPECT_EQ(items[7]->text().toStdString(), "退出");
    w.SyncTrayMenu();
    EXPECT_TRUE(items[2]->isEnabled());
    EXPECT_FALSE(items[3]->isEnabled());
    EXPECT_FALSE(items[4]->isEnabled());

    Connect();
    w.SyncTrayMenu();
    EXPECT_FALSE(items[2]->isEnabled());
    EXPECT_TRUE(items[3]->isEnabled());
    EXPECT_TRUE(items[4]->isEnabled());
}

TEST_F(MainWindowTest, CloseMinimisesToTheTrayAndKeysNeverClose)
{
    CMainDlg& w = Open();
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyClick(&w, Qt::Key_Return);
    Pump(20);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(ShutDown());

    w.close();
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_FALSE(ShutDown());
    EXPECT_FALSE(w.Dock().HideCheckRunning());
    EXPECT_FALSE(w.Dock().SlideRunning());

    // The caption's minimise button does the same.
    w.OnTrayDoubleClick();
    ASSERT_TRUE(w.isVisible());
    Caption()->MinimiseButton()->click();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, WithoutATrayTheWindowStaysReachable)
{
    m_trayExists = false;
    CMainDlg& w = Open();
    EXPECT_FALSE((w.windowFlags() & Qt::Tool) == Qt::Tool) << "a taskbar entry is kept";
    w.close();
    Pump(30);
    EXPECT_TRUE(w.isVisible()) << "not hidden without a tray";
    EXPECT_TRUE(w.isMinimized());
}

TEST_F(MainWindowTest, ATrayThatAppearsLaterIsTakenUp)
{
    m_trayExists = false;
    CMainDlg& w = Open();
    ASSERT_FALSE(w.Tray()->Available());
    // The desktop's tray comes up a little after the client (at login).
    m_trayExists = true;
    ASSERT_TRUE(WaitFor([&] { return w.Tray()->Available(); }, TrayIcon::kRetryIntervalMs + 2000));
    EXPECT_EQ(w.windowFlags() & Qt::Tool, Qt::Tool) << "no taskbar entry any more";
    EXPECT_TRUE(w.isVisible());
    w.close();
    EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); })) << "closing now hides it in the tray";
}

TEST_F(MainWindowTest, RestoreFromTheTrayStopsTheSlide)
{
    CMainDlg& w = Open();
    w.close();
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    w.OnTrayDoubleClick();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Dock().SlideRunning());
    // Not docked: the first step finishes, the next tick stops timer 2.
    EXPECT_TRUE(WaitFor([&] { return !w.Dock().SlideRunning(); }, 1000));
}

TEST_F(MainWindowTest, DocksAndSlidesAtTheRightEdge)
{
    CMainDlg& w = Open();
    const dock::Metrics m = w.Dock().Metrics();
    const QRect start = w.geometry();

    // A corner docks at the top (the vertical test comes first).
    w.Dock().OnMoving(QPoint(m.screenWidth - 1, 3), start.translated(0, -start.top() + 40));
    EXPECT_EQ(w.Dock().State().edge, dock::Edge::Top);
    EXPECT_EQ(w.geometry().top(), -m.edgeHeight);
    w.Dock().OnMoving(QPoint(0, m.screenHeight - 1), start);
    EXPECT_EQ(w.Dock().State().edge, dock::Edge::Bottom);
    EXPECT_EQ(w.geometry().bottom() + 1, m.screenHeight - m.taskbarHeight);

    w.Dock().OnMoving(QPoint(m.screenWidth - 5, 300), start.translated(-100, 0));
    ASSERT_EQ(w.Dock().State().edge, dock::Edge::Right);
    EXPECT_EQ(w.geometry().right() + 1, m.screenWidth);
    EXPECT_TRUE(w.Dock().State().heightRemembered);
    EXPECT_EQ(w.Dock().State().rememberedHeight, w.height());

    // The pointer leaves: timer 1 starts the hide slide, timer 2 steps it.
    QCursor::setPos(10, 10);
    w.Dock().OnTimer1();
    ASSERT_TRUE(w.Dock().SlideRunning());
    std::vector<int> lefts;
    for (int i = 0; i < 40 && w.Dock().SlideRunning(); ++i) {
        w.Dock().OnTimer2();
        lefts.push_back(w.x());
    }
    EXPECT_FALSE(w.Dock().SlideRunning());
    EXPECT_EQ(w.x(), m.screenWidth - m.frameWidth);
    ASSERT_GE(lefts.size(), 2u);
    EXPECT_EQ(lefts[1] - lefts[0], w.width() / 10);

    // Touching the strip slides it back.
    QCursor::setPos(m.screenWidth - 1, 300);
    QEnterEvent enter(QPointF(1, 1), QPointF(m.screenWidth - 1, 300),
                      QPointF(m.screenWidth - 1, 300));
    QCoreApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(w.Dock().HideCheckRunning());
    for (int i = 0; i < 40 && w.Dock().SlideRunning(); ++i)
        w.Dock().OnTimer2();
    EXPECT_EQ(w.x(), m.screenWidth - w.width());

    // Docked by a drag, the pointer still over it: leaving slides it out.
    QCursor::setPos(10, 10);
    w.Dock().OnTimer1();
    for (int i = 0; i < 40 && w.Dock().SlideRunning(); ++i)
        w.Dock().OnTimer2();
    ASSERT_FALSE(w.Dock().HideCheckRunning());
    w.Dock().OnMoving(QPoint(m.screenWidth - 5, 300), QRect(QPoint(600, 100), w.size()));
    EXPECT_EQ(w.x(), m.screenWidth - w.width());
    QCursor::setPos(w.geometry().center());
    emit Caption()->dragFinished();
    EXPECT_TRUE(w.Dock().HideCheckRunning());

    // Dragged back into the screen: no dock, the hide check stops.
    w.Dock().OnMoving(QPoint(600, 300), QRect(QPoint(500, 100), w.size()));
    EXPECT_EQ(w.Dock().State().edge, dock::Edge::None);
    EXPECT_FALSE(w.Dock().State().heightRemembered);
    EXPECT_FALSE(w.Dock().HideCheckRunning());
}

TEST_F(MainWindowTest, ExitWhileConnectedHangsUpAndClosesTheRecord)
{
    CMainDlg& w = Open();
    Connect();
    ASSERT_EQ(LiveConnections().size(), 1u);
    w.OnCommand(cmd::kExit);
    EXPECT_TRUE(ShutDown());
    EXPECT_TRUE(WaitFor([&] { return LiveConnections().empty(); }));
    std::string month;
    ASSERT_TRUE(sys::ReadWholeFile(MonthFile(), month));
    EXPECT_NE(month.find("正常断开"_gbk), std::string::npos);
    EXPECT_FALSE(w.Tray()->Added());
}

// Counts the paint events a widget receives while switched on.
class PaintCounter : public QObject
{
public:
    bool on = false;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (on && event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(MainWindowTest, TheWindowKeepsPaintingWhileTheExitHangsUp)
{
    CMainDlg& w = Open();
    Connect();
    m_engine->SetHangUpDelay(std::chrono::milliseconds(300));
    PaintCounter counter;
    w.installEventFilter(&counter);
    QTimer repaint;
    repaint.setInterval(20);
    QObject::connect(&repaint, &QTimer::timeout, &w, [&w] { w.update(); });
    repaint.start();
    Pump(50);

    QElapsedTimer exit;
    exit.start();
    counter.on = true;
    w.OnCommand(cmd::kExit);
    counter.on = false;
    EXPECT_GE(exit.elapsed(), 300);
    EXPECT_GE(counter.paints, 3) << "no repaint during " << exit.elapsed() << " ms";
    EXPECT_TRUE(LiveConnections().empty());
    w.removeEventFilter(&counter);
}

TEST_F(MainWindowTest, ExitWhileOfflineChangesNothing)
{
    CMainDlg& w = Open();
    Connect();
    w.OnCommand(cmd::kDisconnect);
    ASSERT_TRUE(
        WaitFor([&] { return !w.Board().ConnectedByClient() && LiveConnections().empty(); }));
    ASSERT_TRUE(WaitFor([&] { return ToolAction(cmd::kConnect)->isEnabled(); }));
    std::string before;
    ASSERT_TRUE(sys::ReadWholeFile(MonthFile(), before));
    ASSERT_NE(before.find("正常断开"_gbk), std::string::npos);

    w.OnCommand(cmd::kTrayExit);
    EXPECT_TRUE(ShutDown());
    std::string after;
    ASSERT_TRUE(sys::ReadWholeFile(MonthFile(), after));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(LiveConnections().empty());
}

TEST_F(MainWindowTest, UpdateTriggerOncePerRun)
{
    Open();
    Connect();
    ASSERT_TRUE(WaitFor([&] { return m_updateChecks == 1; }));
    m_engine->DropConnection(LiveConnections().at(0));
    ASSERT_TRUE(WaitFor([&] { return ToolAction(cmd::kConnect)->isEnabled(); }));
    Connect();
    Pump(400);
    EXPECT_EQ(m_updateChecks, 1);
}

TEST_F(MainWindowTest, DiagnosisGate)
{
    CMainDlg& w = Open();
    w.OnCommand(cmd::kDiagnose);
    EXPECT_EQ(m_diagnosisWindows, 1);
    EXPECT_TRUE(m_modals.empty());

    Connect();
    MenuItem(1, 6)->trigger();
    EXPECT_EQ(m_diagnosisWindows, 1);
    ASSERT_EQ(m_modals.size(), 1u);
    EXPECT_EQ(m_modals[0], "CNoticeDlg");
    ASSERT_EQ(m_modalTexts.size(), 1u);
    EXPECT_EQ(m_modalTexts[0], "网络连接已建立，不能进行故障检测");
}

TEST_F(MainWindowTest, ShellCommands)
{
    CMainDlg& w = Open();
    MenuItem(1, 10)->trigger();
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], m_programFolder + "error.txt");

    ToolAction(cmd::kUpgrade)->trigger();
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0], m_programFolder + "Brindle");

    w.OnCommand(cmd::kAbout);
    w.OnCommand(cmd::kTrayAbout);
    EXPECT_EQ(m_modals, (std::vector<std::string>{"CAboutDlg", "CAboutDlg"}));

    w.hide();
    w.OnCommand(cmd::kTrayShow);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTest, HelpShowsTheCompiledHelpOrTheMissingFileMessage)
{
    CMainDlg& w = Open();
    w.OnCommand(cmd::kHelp);
    ASSERT_NE(Help(), nullptr);
    EXPECT_TRUE(Help()->isVisible());
    EXPECT_TRUE(m_messages.All().empty());
    Help()->hide();

    std::filesystem::remove(m_programFolder + "help.chm");
    QTest::keyClick(&w, Qt::Key_F1);
    ASSERT_EQ(m_messages.All().size(), 1u);
    EXPECT_EQ(m_messages.All()[0].text, "拨号客户端帮助文件没找到！请确定帮助文件是否存在！");
    EXPECT_EQ(m_messages.All()[0].caption, "提示");
    EXPECT_EQ(m_messages.All()[0].icon, sys::MbIcon::Error);
    EXPECT_FALSE(Help()->isVisible());
}

TEST_F(MainWindowTest, AddressesComeFromTheSettingsFile)
{
    const std::string ini = m_programFolder + "Korvanel.ini";
    ASSERT_TRUE(profile::WritePrivateProfileString("Links", "ConnectedAdPage",
                                                   "http://ads.example.net/online.html", ini));
    ASSERT_TRUE(
        profile::WritePrivateProfileString("Links", "MakerSite", "http://maker.example.net/", ini));
    MainDlgServices services = Services();
    std::string link;
    services.runModal = [&link](QDialog& dialog) {
        if (auto* about = qobject_cast<CAboutDlg*>(&dialog)) {
            link = about->Link()->text().toStdString();
            about->Link()->clicked();
        }
        return 0;
    };
    m_window = std::make_unique<CMainDlg>(services);
    m_window->OnInitDialog();
    m_window->show();
    EXPECT_TRUE(Advertisement()->Url().isLocalFile());
    EXPECT_EQ(Advertisement()->Url().toLocalFile().toStdString(),
              m_programFolder + "DefaultAD.html");

    m_window->OnCommand(cmd::kAbout);
    EXPECT_EQ(link, "http://maker.example.net/");
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], "http://maker.example.net/");

    Connect();
    EXPECT_EQ(Advertisement()->Url().toString().toStdString(),
              "http://ads.example.net/online.html");
}

} // namespace
