#include "DesktopTest.h"
#include "platform/codepage/Codepage.h"

#include <QDir>

namespace {

using desktop::DesktopSession;

const QString kRecordTitle =
    QStringLiteral("上网记录查询(只查询通过本软件拨号上网的记录) — ADSL拨号客户端");

const QString kUsersTitle = QStringLiteral("用户管理 — ADSL拨号客户端");

// In "用户管理", from its top left corner: the list's first row, "删除"
// and "保存".
constexpr QPoint kFirstUserRow(120, 40);
constexpr QPoint kDeleteUser(247, 220);
constexpr QPoint kSaveUsers(333, 220);

// The buttons "查询", "全选" and "删除", from the window's top left corner.
constexpr QPoint kQuery(62, 436);
constexpr QPoint kSelectAll(171, 436);
constexpr QPoint kDelete(280, 436);

QByteArray Item(const char* user, const char* start, const char* end)
{
    return QByteArray("<ITEM user=\"") + user + "\" start_time=\"" + start + "\" end_time=\"" +
           end + "\" ip=\"10.64.0.2\" error_code=\"" +
           QByteArray::fromStdString(cp936::FromUtf8("正常断开")) +
           "\" send=\"100\" recv=\"200\"/>\r\n";
}

class RecordsDesktopTest : public desktop::DesktopTest
{
};

TEST_F(RecordsDesktopTest, TheToolsMenuOpensTheRecordWindowWhichListsAndDeletesTheMonthsRows)
{
    ASSERT_TRUE(QDir(m_desktop.ProgramFolder()).mkpath(QStringLiteral("data/record")));
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n";
    ASSERT_TRUE(m_desktop.WriteProgramFile(
        QStringLiteral("data/record/2009-06.xml"),
        head + Item("alice", "2009-06-03 10:00:00", "2009-06-03 11:02:05") +
            Item("bob", "2009-06-02 10:00:00", "2009-06-02 10:00:50") + "</record>\r\n"));
    const unsigned long main = StartClient();
    ASSERT_NE(main, 0u);

    // From the menu's first item Up wraps to the last ("错误日志"), a
    // second Up reaches "查询上网记录".
    const unsigned long records =
        m_desktop.ChooseToolsItem(main, {QStringLiteral("Up"), QStringLiteral("Up")}, kRecordTitle);
    ASSERT_NE(records, 0u);

    m_desktop.ClickIn(records, kQuery);
    DesktopSession::Pause(300);
    EXPECT_FALSE(m_desktop.Screenshot(records).isNull());
    m_desktop.ClickIn(records, kSelectAll);
    DesktopSession::Pause(200);
    m_desktop.ClickIn(records, kDelete);
    DesktopSession::Pause(500);
    m_desktop.Key(QStringLiteral("alt+y"));
    // Only rows the window listed can have been deleted from the file.
    EXPECT_TRUE(
        DesktopSession::WaitUntil([&] { return !m_desktop.RecordFiles().contains("<ITEM"); }, 5000))
        << m_desktop.RecordFiles().toStdString();
    EXPECT_TRUE(m_desktop.RecordFiles().contains("<record>"));
    m_desktop.Key(QStringLiteral("Escape"));
    EXPECT_TRUE(m_desktop.WaitMapped(records, false));
    EXPECT_TRUE(m_desktop.ClientRunning());
}

TEST_F(RecordsDesktopTest, UserManagementDeletesTheLoggedInUserAndItsLastUserMark)
{
    const unsigned long main = StartClient();
    ASSERT_NE(main, 0u);
    m_desktop.LogIn(main);
    ASSERT_TRUE(m_desktop.WaitLineUp()) << m_desktop.LineConnections().toStdString();
    const auto config = [&] {
        return m_desktop.ProgramFile(QStringLiteral("config.xml"));
    };
    ASSERT_TRUE(DesktopSession::WaitUntil([&] { return config().contains("demo"); }, 5000))
        << "the login stored no user";

    // "设置", "统计", then "用户管理".
    const unsigned long users = m_desktop.ChooseToolsItem(
        main, {QStringLiteral("Down"), QStringLiteral("Down")}, kUsersTitle);
    ASSERT_NE(users, 0u);

    m_desktop.ClickIn(users, kFirstUserRow);
    DesktopSession::Pause(200);
    m_desktop.ClickIn(users, kDeleteUser);
    DesktopSession::Pause(200);
    m_desktop.ClickIn(users, kSaveUsers);
    EXPECT_TRUE(DesktopSession::WaitUntil([&] { return !config().contains("demo"); }, 5000))
        << config().toStdString();
    EXPECT_TRUE(config().contains("<CONFIG>")) << "the rest of the file stays";
    m_desktop.Key(QStringLiteral("Escape"));
    EXPECT_TRUE(m_desktop.WaitMapped(users, false));
    EXPECT_TRUE(m_desktop.ClientRunning());
}

} // namespace
