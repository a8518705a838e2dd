#include "client/settings/window/SettingsScreens.h"

#include "client/common/CPageTabCtrl.h"
#include "client/common/QtMessageBox.h"
#include "client/records/LocalClock.h"
#include "client/settings/ProxyRules.h"
#include "client/settings/window/CRunSettingsPage.h"
#include "client/settings/window/CSettingsDlg.h"
#include "client/settings/window/CShutdownSettingsPage.h"
#include "client/storage/CConfigXml.h"
#include "platform/codepage/Codepage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <cstdio>

using namespace cp936::literals;

namespace {

class FixedProxy : public settings::IConnectionProxy
{
public:
    bool Query(std::string& proxy) override
    {
        proxy = "10.0.0.1:8080";
        return true;
    }
    bool EnableConnectionProxy(const std::string&, const std::string&) override { return true; }
    bool DisableConnectionProxy(const std::string&) override { return true; }
};

bool Save(QWidget& w, const QString& dir, const QString& name)
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

void ShowPage(CSettingsDlg& dialog, int page)
{
    QTabBar* bar = dialog.Tabs()->TabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
}

} // namespace

int SaveSettingsScreens(const QString& dir, const QString& scratch, CConfigXml& config)
{
    config.SetReconnect(true);
    config.SetRedial("30", 5);
    config.SetShutdownPlan("2030-1-1 23:30:00", "关机"_gbk, true);
    QtMessageBox messages;
    FixedProxy proxy;
    SettingsServices services{config,
                              messages,
                              records::SystemClock(),
                              proxy,
                              sys::AutostartFolder(scratch.toStdString() + "/autostart"),
                              scratch.toStdString() + "/Korvanel"};
    CSettingsDlg dialog(services);
    messages.SetOwner(&dialog);
    dialog.show();
    int failures = 0;
    const char* names[] = {"settings-run", "settings-upgrade", "settings-shutdown",
                           "settings-proxy"};
    for (int page = 0; page < 4; ++page) {
        ShowPage(dialog, page);
        failures += !Save(dialog, dir, QString::fromLatin1(names[page]));
    }

    // The refusal, grabbed from the real box while it waits for its button.
    ShowPage(dialog, 2);
    CShutdownSettingsPage* shutdown = dialog.ShutdownPage();
    shutdown->Date()->setDate(QDate::currentDate().addDays(-1));
    bool saved = false;
    QTimer::singleShot(300, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box != nullptr) {
            saved = Save(*box, dir, QStringLiteral("settings-refused"));
            box->close();
        }
    });
    dialog.ApplyButton()->click();
    failures += !saved;
    if (!saved)
        std::printf("FAILED the refusal was not shown\n");
    return failures;
}
