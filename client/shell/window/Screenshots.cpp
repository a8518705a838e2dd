// KorvanelScreenshots OUTDIR - renders every window and state of the client
// to PNG files: the main window idle, dialling and connected, the tray menu,
// the statistics window, the About box, the diagnosis notice, the settings
// window's pages, the help viewer, the shortcut panel with its menu and
// dialogs, and the side pages. On an X display the main window carries its
// embedded browser and is taken from the screen; offscreen the
// advertisement pane is drawn without it. The line is an in-process line
// engine with a demo account; nothing outside the temporary program folder
// is touched.
#include "client/diagnosis/window/DiagnosisScreens.h"
#include "client/panel/window/PanelScreens.h"
#include "client/records/LocalClock.h"
#include "client/records/RecordPaths.h"
#include "client/records/window/RecordScreens.h"
#include "client/settings/window/SettingsScreens.h"
#include "client/shell/window/AdPane.h"
#include "client/shell/window/CAboutDlg.h"
#include "client/shell/window/CDialApp.h"
#include "client/shell/window/CLoginDlg.h"
#include "client/shell/window/CMainDlg.h"
#include "client/shell/window/CNoticeDlg.h"
#include "client/shell/window/CStatisticsDlg.h"
#include "client/shell/window/Commands.h"
#include "client/shell/window/HelpViewer.h"
#include "client/shell/window/MainMenus.h"
#include "client/shell/window/Notifier.h"
#include "client/shell/window/PasswordEdit.h"
#include "client/shell/window/SkinTabBar.h"
#include "client/shell/window/StatusLabels.h"
#include "client/storage/CConfigXml.h"
#include "client/storage/window/CUserManageDlg.h"
#include "library/ConnectManage.h"
#include "library/DefaultEntry.h"
#include "library/HalvexStart.h"
#include "platform/system/MessageBox.h"
#include "platform/system/ProgramFolder.h"
#include "services/LineEngine.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

class SilentMessages : public sys::IMessageBox
{
public:
    sys::MbAnswer Show(const std::string&, const std::string&, sys::MbIcon, sys::MbButtons) override
    {
        return sys::MbAnswer::No;
    }
};

class SilentNotifier : public INotifier
{
public:
    void Notify(const std::string&, const std::string&, int) override {}
};

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

template <typename F> bool PumpUntil(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

bool OnDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool Save(QWidget& w, const QString& dir, const QString& name)
{
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // The browser's pictures are in what the display shows, not in the
    // widgets' own painting.
    const QPixmap shot = OnDisplay() && w.isWindow()
                             ? QGuiApplication::primaryScreen()->grabWindow(w.winId())
                             : w.grab();
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// The main window with the tray menu opened beside it, as on a desktop.
bool SaveTrayMenu(CMainDlg& main, const QString& dir)
{
    QMenu* menu = main.findChild<QMenu*>(QStringLiteral("trayMenu"));
    main.SyncTrayMenu();
    menu->adjustSize();
    menu->ensurePolished();
    const QPixmap menuShot = menu->grab();
    QPixmap canvas(menuShot.width() + 24, menuShot.height() + 44);
    canvas.fill(QColor(40, 44, 52));
    QPainter p(&canvas);
    p.fillRect(QRect(0, canvas.height() - 20, canvas.width(), 20), QColor(25, 27, 33));
    p.drawPixmap(canvas.width() - 22, canvas.height() - 19, main.windowIcon().pixmap(18, 18));
    p.drawPixmap(12, 12, menuShot);
    p.end();
    const QString path = dir + QStringLiteral("/tray-menu.png");
    const bool ok = canvas.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    CDialApp::PrepareBrowser();
    QApplication app(argc, argv);
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // The program folder's read-only files beside the real program.
    const std::string dist = sys::ProgramFolder();
    for (const char* file : {"DefaultAD.html", "ConnectedAD.html", "help.chm"}) {
        std::error_code ec;
        std::filesystem::copy_file(dist + file, folder.path().toStdString() + "/" + file, ec);
    }
    sys::SetProgramFolderForTesting(folder.path().toStdString());
    PreparePanelScreens(sys::ProgramFolder());

    auto engine = std::make_shared<lined::LineEngine>();
    engine->SetDevices({{"pppoe", "eth0"}});
    engine->AddAccount("demo", "demo1234");
    engine->SetTrafficRate(183421);
    ras::SetRasService(engine);
    halvex::StartWithThisProgram();

    int failures = 0;
    {
        CConnectManage manager;
        CConfigXml config;
        SilentNotifier notifier;
        MainDlgServices services;
        services.manager = &manager;
        services.config = &config;
        services.notifier = &notifier;
        services.trayExists = [] {
            return true;
        };
        services.withBrowser = OnDisplay();
        services.updateCheck = [] {
        };
        CMainDlg main(services);
        main.OnInitDialog();
        main.show();
        Pump(OnDisplay() ? 2500 : 200);
        failures += !Save(main, out, QStringLiteral("main-idle"));

        main.LoginPage()->UserBox()->setEditText(QStringLiteral("demo"));
        main.LoginPage()->PasswordField()->setText(QStringLiteral("demo1234"));
        engine->SetDialDelay(std::chrono::milliseconds(1500));
        main.OnCommand(cmd::kConnect);
        PumpUntil([&] { return !FindCommand(main, cmd::kConnect)->isEnabled(); }, 1000);
        Pump(150);
        failures += !Save(main, out, QStringLiteral("main-dialling"));

        PumpUntil([&] { return main.Board().ConnectedByClient(); }, 5000);
        // The configured page does not resolve here: our own one follows.
        if (OnDisplay())
            PumpUntil([&] { return main.findChild<AdPane*>()->Url().isLocalFile(); }, 10000);
        Pump(OnDisplay() ? 1500 : 200);
        failures += !Save(main, out, QStringLiteral("main-connected"));
        failures += !SaveTrayMenu(main, out);

        {
            CStatisticsDlg statistics({*engine, records::RecordFolder(), records::SystemClock()},
                                      &main);
            statistics.show();
            Pump(2200); // two refreshes: traffic has arrived
            failures += !Save(statistics, out, QStringLiteral("statistics"));
        }

        CNoticeDlg notice(&main);
        notice.show();
        Pump(100);
        failures += !Save(notice, out, QStringLiteral("diagnosis-notice"));
        failures += SaveDiagnosisScreens(out);
        failures += SavePanelScreens(
            main, [&main](int tab) { main.findChild<SkinTabBar*>()->SetCurrent(tab); }, out);
        failures += SaveSettingsScreens(out, folder.path(), config);

        failures += SaveRecordScreens(out, sys::ProgramFolder() + "data/record/");
        {
            for (const char* user : {"zhangwei", "liuyang", "wangfang"})
                config.SaveUser(kDefaultEntryName, "", user);
            SilentMessages messages;
            CUserManageDlg users(config, messages, &main);
            users.show();
            Pump(100);
            failures += !Save(users, out, QStringLiteral("user-management"));
        }

        CAboutDlg about(QStringLiteral("http://www.quimbel.example/"), {}, &main);
        about.show();
        Pump(100);
        failures += !Save(about, out, QStringLiteral("about"));

        HelpViewer help(&main);
        if (help.OpenFile(sys::ProgramFolder() + "help.chm")) {
            help.show();
            Pump(150);
            failures += !Save(help, out, QStringLiteral("help"));
        } else {
            std::printf("FAILED help.chm could not be opened\n");
            ++failures;
        }
        main.OnCommand(cmd::kExit);
    }
    ras::SetRasService(nullptr);
    sys::SetProgramFolderForTesting({});
    return failures == 0 ? 0 : 1;
}
