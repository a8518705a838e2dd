#include "client/common/CPageTabCtrl.h"
#include "client/common/Gbk.h"
#include "client/settings/window/CIpAddressCtrl.h"
#include "client/settings/window/CProxySettingsPage.h"
#include "client/settings/window/CRunSettingsPage.h"
#include "client/settings/window/CSettingsDlg.h"
#include "client/settings/window/CShutdownSettingsPage.h"
#include "client/settings/window/CUpgradeSettingsPage.h"
#include "platform/codepage/Codepage.h"
#include "tests/records/ManualLocalClock.h"
#include "tests/settings/SettingsFixture.h"
#include "tests/support/RecordingMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimeEdit>
#include <functional>

using namespace cp936::literals;

namespace {

// The desktop's proxy as a test holds it.
struct FakeProxy : settings::IConnectionProxy
{
    std::string current;
    std::vector<std::string> calls;
    std::function<void()> onWrite;

    bool Query(std::string& proxy) override
    {
        proxy = current;
        return true;
    }
    bool EnableConnectionProxy(const std::string&, const std::string& proxy) override
    {
        calls.push_back("enable " + proxy);
        if (onWrite)
            onWrite();
        return true;
    }
    bool DisableConnectionProxy(const std::string&) override
    {
        calls.push_back("disable");
        if (onWrite)
            onWrite();
        return true;
    }
};

class SettingsWindowTest : public SettingsFixture
{
public:
    std::unique_ptr<CSettingsDlg> Open()
    {
        SettingsServices services{
            *m_config,    m_messages, m_clock, m_proxy, sys::AutostartFolder(AutostartFolder()),
            ProgramPath()};
        return std::make_unique<CSettingsDlg>(services);
    }

    RecordingMessageBox m_messages;
    recordtest::ManualLocalClock m_clock{2024, 3, 5, 22, 30, 0};
    FakeProxy m_proxy;
};

TEST_F(SettingsWindowTest, FourPagesInOrderAndApplyGreyedUntilAnEdit)
{
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "用户设置");
    CPageTabCtrl* tabs = dialog->Tabs();
    ASSERT_EQ(tabs->PageCount(), 4);
    QStringList captions;
    for (int i = 0; i < 4; ++i)
        captions << tabs->TabBar()->tabText(i);
    EXPECT_EQ(captions, (QStringList{"运行设置", "升级设置", "关机设置", "代理设置"}));
    EXPECT_EQ(tabs->Page(0), dialog->RunPage());
    EXPECT_EQ(tabs->Page(3), dialog->ProxyPage());
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());

    dialog->RunPage()->AutoConnect()->click();
    EXPECT_TRUE(dialog->Modified());
    EXPECT_TRUE(dialog->ApplyButton()->isEnabled());
    dialog->ApplyButton()->click();
    EXPECT_FALSE(dialog->Modified());
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
    EXPECT_TRUE(m_config->GetAutoConnect());
}

TEST_F(SettingsWindowTest, EveryKindOfEditIsReported)
{
    std::vector<std::pair<const char*, std::function<void(CSettingsDlg&)>>> edits = {
        {"reconnect",
         [](CSettingsDlg& d) {
             d.RunPage()->Reconnect()->click();
         }},
        {"start-up",
         [](CSettingsDlg& d) {
             d.RunPage()->StartUp()->click();
         }},
        {"interval",
         [](CSettingsDlg& d) {
             d.RunPage()->Interval()->setCurrentIndex(4);
         }},
        {"count",
         [](CSettingsDlg& d) {
             d.RunPage()->Count()->setText("7");
         }},
        {"upgrade",
         [](CSettingsDlg& d) {
             d.UpgradePage()->ByHand()->click();
         }},
        {"plan",
         [](CSettingsDlg& d) {
             d.ShutdownPage()->Enabled()->click();
         }},
        {"plan time",
         [](CSettingsDlg& d) {
             d.ShutdownPage()->Time()->setTime(QTime(23, 0, 0));
         }},
        {"proxy",
         [](CSettingsDlg& d) {
             d.ProxyPage()->Enabled()->click();
         }},
        {"port",
         [](CSettingsDlg& d) {
             d.ProxyPage()->Port()->setText("80");
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        auto dialog = Open();
        EXPECT_FALSE(dialog->Modified()) << "opening reports nothing";
        edit(*dialog);
        EXPECT_TRUE(dialog->Modified());
    }
}

TEST_F(SettingsWindowTest, CancelWritesNothing)
{
    auto before = Snapshot();
    auto dialog = Open();
    dialog->RunPage()->StartUp()->click();
    dialog->RunPage()->Reconnect()->click();
    dialog->UpgradePage()->ByHand()->click();
    dialog->ShutdownPage()->Enabled()->click();
    dialog->ShutdownPage()->Time()->setTime(QTime(23, 0, 0));
    dialog->ProxyPage()->Enabled()->click();
    dialog->CancelButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Snapshot(), before) << "config.xml and the autostart folder, byte for byte";
    EXPECT_TRUE(m_proxy.calls.empty());
}

TEST_F(SettingsWindowTest, OkAppliesOnlyAfterAnEdit)
{
    auto before = Snapshot();
    auto quiet = Open();
    quiet->OkButton()->click();
    EXPECT_EQ(quiet->result(), QDialog::Accepted);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(m_proxy.calls.empty());

    auto dialog = Open();
    dialog->RunPage()->StartUp()->click();
    dialog->OkButton()->click();
    EXPECT_TRUE(m_config->GetStartUp());
    std::string entry;
    ASSERT_TRUE(sys::ReadWholeFile(AutostartFile(), entry));
    EXPECT_NE(entry.find("Exec=" + ProgramPath()), std::string::npos);
}

TEST_F(SettingsWindowTest, PagesApplyInTheOrderUpgradeRunShutdownProxy)
{
    std::string seenByProxy;
    m_proxy.onWrite = [&] {
        seenByProxy = ConfigBytes();
    };
    auto dialog = Open();
    dialog->UpgradePage()->ByHand()->click();
    dialog->RunPage()->AutoConnect()->click();
    dialog->ShutdownPage()->Enabled()->click();
    dialog->ShutdownPage()->Time()->setTime(QTime(23, 0, 0));
    dialog->ApplyButton()->click();
    EXPECT_NE(seenByProxy.find("<UPDATESET>0</UPDATESET>"), std::string::npos);
    EXPECT_NE(seenByProxy.find("<Autoconnect>1</Autoconnect>"), std::string::npos);
    EXPECT_NE(seenByProxy.find("SetTime=\"2024-3-5 23:00:00\""), std::string::npos)
        << "the proxy page comes last";
    EXPECT_EQ(m_proxy.calls, std::vector<std::string>{"disable"});
}

TEST_F(SettingsWindowTest, RunPageWithReconnectOffShowsTheDefaultsGreyed)
{
    m_config->SetRedial("600", 7);
    auto dialog = Open();
    CRunSettingsPage* run = dialog->RunPage();
    EXPECT_EQ(run->Interval()->count(), 7);
    EXPECT_EQ(run->Interval()->currentText(), "5秒");
    EXPECT_EQ(run->Count()->text(), "100");
    EXPECT_FALSE(run->Interval()->isEnabled());
    EXPECT_FALSE(run->Count()->isEnabled());
    run->Reconnect()->click();
    EXPECT_TRUE(run->Interval()->isEnabled());
    run->Interval()->setCurrentIndex(3);
    dialog->ApplyButton()->click();
    EXPECT_EQ(m_config->GetRedialIntervalText(), "1分钟"_gbk);
    EXPECT_EQ(m_config->GetRedialTimes(), "100");
    auto reopened = Open();
    EXPECT_EQ(reopened->RunPage()->Interval()->currentText(), "1分钟");
    EXPECT_TRUE(reopened->RunPage()->Count()->isEnabled());
}

TEST_F(SettingsWindowTest, UpgradePageShowsAndStoresTheChoice)
{
    m_config->SetAutoUpdate(false);
    auto dialog = Open();
    EXPECT_TRUE(dialog->UpgradePage()->ByHand()->isChecked());
    dialog->UpgradePage()->Automatic()->click();
    dialog->ApplyButton()->click();
    EXPECT_TRUE(m_config->GetAutoUpdate());
}

TEST_F(SettingsWindowTest, ThePlannedSecondNowIsRefusedWithTheMessage)
{
    auto dialog = Open();
    CShutdownSettingsPage* page = dialog->ShutdownPage();
    EXPECT_FALSE(page->Action()->isEnabled());
    page->Enabled()->click();
    EXPECT_TRUE(page->Action()->isEnabled());
    page->Date()->setDate(QDate(2024, 3, 5));
    page->Time()->setTime(QTime(22, 30, 0));
    dialog->ApplyButton()->click();
    auto shown = m_messages.All();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "设置的关机时间早于当前时间！关机设置失败！");
    EXPECT_EQ(shown[0].caption, "提示");
    EXPECT_EQ(shown[0].icon, sys::MbIcon::Error);
    EXPECT_FALSE(page->Enabled()->isChecked());
    EXPECT_EQ(ConfigBytes().find("SystemSet"), std::string::npos);
}

TEST_F(SettingsWindowTest, AStoredPlanShowsAgainAndOffRemovesIt)
{
    m_config->SetShutdownPlan("2024-3-6 7:05:09", "注销"_gbk, true);
    auto dialog = Open();
    CShutdownSettingsPage* page = dialog->ShutdownPage();
    EXPECT_TRUE(page->Enabled()->isChecked());
    EXPECT_EQ(page->Action()->currentText(), "注销");
    EXPECT_EQ(page->Date()->date(), QDate(2024, 3, 6));
    EXPECT_EQ(page->Time()->time(), QTime(7, 5, 9));
    page->Enabled()->click();
    dialog->ApplyButton()->click();
    EXPECT_EQ(ConfigBytes().find("SystemSet"), std::string::npos);

    m_config->SetShutdownPlan("2024-3-6 7:05:09", "休眠"_gbk, true);
    auto unknown = Open();
    EXPECT_EQ(unknown->ShutdownPage()->Action()->currentIndex(), -1) << "no action selected";
}

TEST_F(SettingsWindowTest, ProxyPageShowsTheProxyInEffectAndWritesIt)
{
    m_proxy.current = "10.1.2.3:3128";
    auto dialog = Open();
    CProxySettingsPage* page = dialog->ProxyPage();
    EXPECT_TRUE(page->Enabled()->isChecked());
    EXPECT_EQ(page->Address()->Text(), "10.1.2.3");
    EXPECT_EQ(page->Port()->text(), "3128");
    EXPECT_EQ(page->Port()->maxLength(), 5);
    page->Port()->setText("8080");
    dialog->ApplyButton()->click();
    EXPECT_EQ(m_proxy.calls, std::vector<std::string>{"enable 10.1.2.3:8080"});

    page->Enabled()->click();
    EXPECT_TRUE(page->Address()->IsBlank());
    EXPECT_EQ(page->Port()->text(), "");
    EXPECT_FALSE(page->Port()->isEnabled());
    page->Enabled()->click();
    page->Port()->setText("80");
    dialog->ApplyButton()->click();
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{"IP地址不能为空！"});
    EXPECT_EQ(m_proxy.calls.size(), 1u) << "a refused input writes nothing";
}

} // namespace
