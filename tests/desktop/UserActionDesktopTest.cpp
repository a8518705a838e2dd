// The user's own actions while the line is being dialled, in the real
// program against the real line service: a hang-up or an exit during a
// dial, and a new log-in right after a hang-up.
#include "DesktopTest.h"
#include "platform/codepage/Codepage.h"

namespace {

using cp936::operator""_gbk;
using desktop::DesktopSession;

// Where the login page puts its two buttons.
const QPoint kDisconnectButton(100, 359);
const QPoint kLoginButton(191, 359);

class UserActionDesktopTest : public desktop::DesktopTest
{
protected:
    bool SetDialDelay(int ms)
    {
        return m_desktop.Line({QStringLiteral("set-dial-delay"), QString::number(ms)}).code == 0;
    }
    bool RecordsHold(const char* utf8)
    {
        return m_desktop.RecordFiles().contains(QByteArray::fromStdString(cp936::FromUtf8(utf8)));
    }
};

TEST_F(UserActionDesktopTest, AHangUpDuringADialLeavesNoLineNoDropRecordAndNoRedial)
{
    const unsigned long window = StartClient();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(SetDialDelay(2000));
    m_desktop.LogIn(window);
    DesktopSession::Pause(500);
    m_desktop.ClickIn(window, kDisconnectButton);

    // Past the end of the dial and well past a redial's start.
    DesktopSession::Pause(3500);
    EXPECT_TRUE(m_desktop.WaitLineDown(1000)) << m_desktop.LineConnections().toStdString();
    EXPECT_FALSE(RecordsHold("非法断开")) << "the user's hang-up was recorded as a drop";
    EXPECT_FALSE(RecordsHold("end_time=\"\"")) << "a record was left open";
    EXPECT_TRUE(m_desktop.ClientRunning());
}

TEST_F(UserActionDesktopTest, ALogInRightAfterAHangUpIsFollowed)
{
    const unsigned long window = StartClient();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(SetDialDelay(0));
    m_desktop.LogIn(window);
    ASSERT_TRUE(m_desktop.WaitLineUp()) << m_desktop.LineConnections().toStdString();

    m_desktop.ClickIn(window, kDisconnectButton);
    DesktopSession::Pause(100);
    m_desktop.ClickIn(window, kLoginButton);
    ASSERT_TRUE(m_desktop.WaitLineUp()) << m_desktop.LineConnections().toStdString();
    DesktopSession::Pause(1500);
    EXPECT_TRUE(m_desktop.WaitLineUp(500)) << "the new line did not stay up";
    EXPECT_FALSE(RecordsHold("非法断开")) << "the new line's record was closed as a drop";
    EXPECT_TRUE(RecordsHold("end_time=\"\"")) << "the new line has no open record";

    // Its record closes normally on the next hang-up.
    m_desktop.ClickIn(window, kDisconnectButton);
    EXPECT_TRUE(m_desktop.WaitLineDown()) << m_desktop.LineConnections().toStdString();
    EXPECT_TRUE(DesktopSession::WaitUntil([this] { return !RecordsHold("end_time=\"\""); }, 3000))
        << "the record was not closed";
    EXPECT_FALSE(RecordsHold("非法断开"));
}

TEST_F(UserActionDesktopTest, AnExitDuringADialEndsAtOnceAndLeavesNoLine)
{
    const unsigned long window = StartClient();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(SetDialDelay(5000));
    m_desktop.LogIn(window);
    DesktopSession::Pause(500);
    ASSERT_TRUE(m_desktop.ChooseTrayExit()) << "no tray menu";
    EXPECT_EQ(m_desktop.WaitClientEnd(1500), 0) << "the exit waited for the dial";
    EXPECT_TRUE(m_desktop.WaitLineDown(6000)) << m_desktop.LineConnections().toStdString();
    EXPECT_FALSE(RecordsHold("end_time=\"\"")) << "a record was left open";
}

} // namespace
