#include "DesktopTest.h"
#include "platform/codepage/Codepage.h"

#include <QColor>
#include <QImage>

namespace {

using cp936::operator""_gbk;
using desktop::DesktopOptions;
using desktop::DesktopSession;
using desktop::DesktopTest;

constexpr int kEnded = 10000;

// The main window on a desktop whose panel has a notification area.
class MainWindowDesktopTest : public DesktopTest
{
};

TEST_F(MainWindowDesktopTest, CloseAndMinimiseHideToTheTrayWithTheLineUp)
{
    const unsigned long window = StartClient();
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(m_desktop.TrayIcon().isEmpty()) << "no icon in the panel's notification area";
    m_desktop.LogIn(window);
    ASSERT_TRUE(m_desktop.WaitLineUp()) << m_desktop.LineConnections().toStdString();

    m_desktop.ClickClose(window);
    EXPECT_TRUE(m_desktop.WaitMapped(window, false)) << "closing left the window on the screen";
    DesktopSession::Pause(500);
    ASSERT_TRUE(m_desktop.ClientRunning()) << "closing ended the program";
    EXPECT_TRUE(m_desktop.WaitLineUp(1000)) << "closing hung up";

    // A double-click on the icon brings it back.
    m_desktop.DoubleClickTrayIcon();
    EXPECT_TRUE(m_desktop.WaitMapped(window, true));

    m_desktop.ClickMinimise(window);
    EXPECT_TRUE(m_desktop.WaitMapped(window, false)) << "minimising left the window on the screen";
    DesktopSession::Pause(500);
    ASSERT_TRUE(m_desktop.ClientRunning()) << "minimising ended the program";
    EXPECT_TRUE(m_desktop.WaitLineUp(1000)) << "minimising hung up";

    // "显示主界面", the tray menu's first item, brings it back too.
    ASSERT_TRUE(m_desktop.ChooseTrayItem(1)) << "no tray menu";
    EXPECT_TRUE(m_desktop.WaitMapped(window, true));
    EXPECT_TRUE(m_desktop.ClientRunning());
}

TEST_F(MainWindowDesktopTest, ExitFromTheTrayMenuHangsUpAndEnds)
{
    const unsigned long window = StartClient();
    ASSERT_NE(window, 0u);
    m_desktop.LogIn(window);
    ASSERT_TRUE(m_desktop.WaitLineUp()) << m_desktop.LineConnections().toStdString();

    ASSERT_TRUE(m_desktop.ChooseTrayExit()) << "no tray menu";
    EXPECT_EQ(m_desktop.WaitClientEnd(kEnded), 0) << "the program did not end cleanly";
    EXPECT_TRUE(m_desktop.WaitLineDown(3000)) << m_desktop.LineConnections().toStdString();
    EXPECT_NE(m_desktop.RecordFiles().indexOf(QByteArray::fromStdString("正常断开"_gbk)), -1)
        << "the record was not closed as a normal disconnection";
}

TEST_F(MainWindowDesktopTest, NoTaskbarEntryWhileTheTrayIconExists)
{
    const unsigned long window = StartClient();
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(m_desktop.TrayIcon().isEmpty());
    const QStringList state = m_desktop.NetWmState(window);
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
        << state.join(' ').toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")))
        << state.join(' ').toStdString();
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << "not on top any more";

    // Hidden and shown again, the window still asks for no entry.
    m_desktop.ClickClose(window);
    ASSERT_TRUE(m_desktop.WaitMapped(window, false));
    m_desktop.DoubleClickTrayIcon();
    ASSERT_TRUE(m_desktop.WaitMapped(window, true));
    EXPECT_TRUE(
        m_desktop.NetWmState(window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
}

TEST_F(MainWindowDesktopTest, TheConnectedPageIsOurOwnWhenTheRemoteOneFails)
{
    // Nothing listens on port 9 of this machine.
    ASSERT_TRUE(
        m_desktop.WriteProgramFile(QStringLiteral("Korvanel.ini"),
                                   "[Links]\nConnectedAdPage=http://127.0.0.1:9/ad/online.html\n"));
    const unsigned long window = StartClient();
    ASSERT_NE(window, 0u);
    m_desktop.LogIn(window);
    ASSERT_TRUE(m_desktop.WaitLineUp());

    // The pane at the bottom shows our own connected page (its green mark
    // on purple), neither the browser's white error page nor the page of
    // the start.
    const auto paneShowsTheConnectedPage = [&] {
        const QImage shot = m_desktop.Screenshot(window);
        if (shot.isNull())
            return false;
        const QRect pane(2, shot.height() - 116, shot.width() - 4, 114);
        int purple = 0;
        int green = 0;
        int all = 0;
        for (int y = pane.top(); y < pane.bottom(); y += 2)
            for (int x = pane.left(); x < pane.right(); x += 2) {
                const QColor c = shot.pixelColor(x, y);
                ++all;
                if (c.blue() > c.green() + 40 && c.red() > c.green() + 10)
                    ++purple;
                if (c.green() > 200 && c.red() < 170 && c.blue() < 200)
                    ++green;
            }
        return purple * 2 > all && green > 3;
    };
    EXPECT_TRUE(DesktopSession::WaitUntil(paneShowsTheConnectedPage, 30000))
        << "the pane does not show our connected page";
}

TEST_F(MainWindowDesktopTest, DockedAtTheTopEdgeItSlidesAwayAndBack)
{
    const unsigned long window = StartClient();
    ASSERT_NE(window, 0u);
    const QRect start = m_desktop.Geometry(window);
    const QPoint caption = start.topLeft() + QPoint(90, 12);
    m_desktop.Drag(caption, QPoint(caption.x() - 200, 4));
    ASSERT_TRUE(
        DesktopSession::WaitUntil([&] { return m_desktop.Geometry(window).top() <= 0; }, 3000))
        << "not docked at the top edge";

    // The pointer leaves: the window slides up until a strip is left
    // (openbox keeps a tenth of a window on the screen, more than the strip
    // the window asks for).
    m_desktop.MoveTo(QPoint(200, 500));
    EXPECT_TRUE(DesktopSession::WaitUntil(
        [&] {
            const QRect g = m_desktop.Geometry(window);
            return g.bottom() < start.height() / 8 && g.bottom() >= 0;
        },
        5000))
        << "the docked window did not slide away";
    EXPECT_TRUE(m_desktop.IsMapped(window));

    // Touching the strip brings it back.
    const QRect strip = m_desktop.Geometry(window);
    m_desktop.MoveTo(QPoint(strip.center().x(), strip.bottom() / 2));
    EXPECT_TRUE(DesktopSession::WaitUntil(
        [&] { return m_desktop.Geometry(window).bottom() > start.height() - 20; }, 5000))
        << "the window did not slide back";
    EXPECT_TRUE(m_desktop.ClientRunning());
}

TEST_F(MainWindowDesktopTest, ASecondStartEndsAtOnceAndRaisesTheFirstFromTheTray)
{
    const unsigned long window = StartClient();
    ASSERT_NE(window, 0u);
    m_desktop.ClickClose(window);
    ASSERT_TRUE(m_desktop.WaitMapped(window, false));

    const desktop::ToolResult second =
        m_desktop.RunProgram(m_desktop.ProgramFolder() + QStringLiteral("Korvanel"), {}, 20000);
    EXPECT_EQ(second.code, 0) << "the second start did not end by itself";
    EXPECT_TRUE(m_desktop.WaitMapped(window, true)) << "the first window stayed in the tray";
    EXPECT_TRUE(m_desktop.ClientRunning());
}

// Without a notification area the window keeps its taskbar entry, so that
// it can be found again; a panel with one that comes later takes it up.
class NoTrayDesktopTest : public DesktopTest
{
protected:
    DesktopOptions Options() const override
    {
        DesktopOptions o;
        o.tray = false;
        return o;
    }
};

TEST_F(NoTrayDesktopTest, TheWindowKeepsItsTaskbarEntryUntilATrayComes)
{
    const unsigned long window = StartClient();
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(
        m_desktop.NetWmState(window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));

    // Closing minimises to the taskbar and the program runs on.
    m_desktop.ClickClose(window);
    DesktopSession::Pause(800);
    EXPECT_TRUE(m_desktop.ClientRunning()) << "closing ended the program";
    EXPECT_TRUE(m_desktop.NetWmState(window).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")));

    ASSERT_TRUE(m_desktop.StartPanel(true)) << m_desktop.Error().toStdString();
    ASSERT_FALSE(m_desktop.TrayIcon(8000).isEmpty()) << "the icon did not come to the new tray";
    // The window comes back from the tray and asks for no entry now.
    m_desktop.DoubleClickTrayIcon();
    ASSERT_TRUE(m_desktop.WaitMapped(window, true));
    EXPECT_TRUE(DesktopSession::WaitUntil(
        [&] {
            return m_desktop.NetWmState(window).contains(
                QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"));
        },
        3000));
}

} // namespace
