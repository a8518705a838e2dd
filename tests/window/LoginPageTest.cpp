#include "WindowFixture.h"
#include "client/shell/window/PictureButton.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {

using cp936::operator""_gbk;

class LoginPageTest : public WindowFixture
{
};

TEST_F(LoginPageTest, EnterLogsInAndEscapeIsSwallowed)
{
    CMainDlg& w = Open();
    PasswordEdit* password = w.LoginPage()->PasswordField();
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(m_messages.All().empty());

    // Enter in a field presses the log-in button: the handler refuses the
    // empty user name.
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_EQ(m_messages.All().size(), 1u);
    EXPECT_EQ(m_messages.All()[0].text, "请输入用户名！");
    EXPECT_EQ(m_messages.All()[0].caption, "提示");

    TypeAccount();
    QTest::keyClick(w.LoginPage()->UserBox(), Qt::Key_Enter);
    EXPECT_TRUE(WaitConnected());
    EXPECT_EQ(m_messages.All().size(), 1u);
}

TEST_F(LoginPageTest, UserBoxIsSortedAndTheDeviceBoxHidden)
{
    // As the system's sorted boxes: letters without regard to case, then
    // Chinese names in pinyin order (their CP936 order).
    for (const char* name : {"zeta", "张三", "Mike", "alpha", "阿明", "bob"})
        m_config->SaveUser("pppoe_quimbel_default_entry", "", cp936::FromUtf8(name));
    CMainDlg& w = Open();
    QComboBox* users = w.LoginPage()->UserBox();
    QStringList shown;
    for (int i = 0; i < users->count(); ++i)
        shown << users->itemText(i);
    EXPECT_EQ(shown.join(QLatin1Char(',')).toStdString(), "alpha,bob,Mike,zeta,阿明,张三");
    EXPECT_TRUE(users->isEditable());

    QComboBox* devices = w.LoginPage()->DeviceBox();
    EXPECT_FALSE(devices->isVisible());
    EXPECT_FALSE(devices->isEnabled());
    ASSERT_GE(devices->count(), 1);
    EXPECT_EQ(devices->currentText().toStdString(), "pppoe_quimbel_default_entry");
}

TEST_F(LoginPageTest, RememberedPasswordComesBackEnciphered)
{
    {
        CMainDlg& w = Open();
        QCheckBox* remember = w.LoginPage()->RememberBox();
        if (!remember->isChecked())
            remember->click();
        ASSERT_TRUE(remember->isChecked());
        TypeAccount();
        w.LoginPage()->LoginButton()->click();
        ASSERT_TRUE(WaitConnected());
        m_window->Shutdown();
        m_window.reset();
    }
    // A new run: the manager keeps the first page it was given.
    m_manager = std::make_unique<CConnectManage>();
    // The next start preselects the user with the stored, enciphered text.
    CMainDlg& w = Open();
    EXPECT_EQ(w.LoginPage()->UserBox()->currentText().toStdString(), kUser);
    PasswordEdit* field = w.LoginPage()->PasswordField();
    EXPECT_FALSE(field->text().isEmpty());
    EXPECT_NE(field->text().toStdString(), kPassword);
    EXPECT_TRUE(w.LoginPage()->RememberBox()->isChecked());
    // It still logs in: the page deciphers it.
    w.LoginPage()->LoginButton()->click();
    EXPECT_TRUE(WaitConnected());
    EXPECT_TRUE(m_messages.All().empty());
}

// A first run logs in with "记住密码" on or off; the next start has
// `Autoconnect` on.
class AutoconnectTest : public LoginPageTest, public testing::WithParamInterface<bool>
{
};

TEST_P(AutoconnectTest, LogsInAtStartOnlyWithARememberedPassword)
{
    const bool remember = GetParam();
    {
        CMainDlg& w = Open();
        if (w.LoginPage()->RememberBox()->isChecked() != remember)
            w.LoginPage()->RememberBox()->click();
        TypeAccount();
        w.LoginPage()->LoginButton()->click();
        ASSERT_TRUE(WaitConnected());
        m_window->Shutdown();
        m_window.reset();
    }
    m_manager = std::make_unique<CConnectManage>();
    m_config->SetAutoConnect(true);
    CMainDlg& w = Open();
    EXPECT_EQ(w.LoginPage()->UserBox()->currentText().toStdString(), kUser);
    if (remember) {
        EXPECT_TRUE(WaitConnected());
    } else {
        Pump(300);
        EXPECT_FALSE(w.Board().ConnectedByClient());
        EXPECT_TRUE(LiveConnections().empty());
    }
    EXPECT_TRUE(m_messages.All().empty());
}

INSTANTIATE_TEST_SUITE_P(Remember, AutoconnectTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "Remembered" : "NotRemembered");
                         });

TEST_F(LoginPageTest, PasswordCannotBeReadFromOutside)
{
    CMainDlg& w = Open();
    PasswordEdit* field = w.LoginPage()->PasswordField();
    field->setText(QStringLiteral("secret77"));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Value), QString());
    EXPECT_TRUE(a->state().passwordEdit);
    EXPECT_EQ(field->inputMethodQuery(Qt::ImSurroundingText).toString(), QString());

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    field->selectAll();
    QTest::keySequence(field, QKeySequence::Copy);
    QTest::keySequence(field, QKeySequence::Cut);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(field->text(), QStringLiteral("secret77"));

    // Only a permitted read sees it, once.
    EXPECT_EQ(field->ReadPermitted(), QString());
    field->PermitRead();
    EXPECT_EQ(field->ReadPermitted(), QStringLiteral("secret77"));
    EXPECT_EQ(field->ReadPermitted(), QString());
}

TEST_F(LoginPageTest, DisconnectButtonHangsUp)
{
    CMainDlg& w = Open();
    TypeAccount();
    w.LoginPage()->LoginButton()->click();
    ASSERT_TRUE(WaitConnected());
    w.LoginPage()->DisconnectButton()->click();
    EXPECT_TRUE(
        WaitFor([&] { return LiveConnections().empty() && !w.Board().ConnectedByClient(); }));
    // A hang-up by the user still brings the drop balloon.
    ASSERT_EQ(m_notifier.shown.size(), 2u);
    EXPECT_EQ(m_notifier.shown[1].text, "ADSL拨号客户端连接已断开"_gbk);
}

} // namespace
