#include "client/shell/window/CDialApp.h"

#include "client/shell/window/CMainDlg.h"
#include "client/shell/window/HeadlessDemo.h"
#include "library/HalvexStart.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/ProgramFolder.h"
#include "platform/system/SingleInstance.h"

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// The run without a display: KORVANEL_DEMO_LOGIN names the account, the
// password is the first line of standard input.
std::unique_ptr<HeadlessDemo> MakeDemo()
{
    const char* user = std::getenv("KORVANEL_DEMO_LOGIN");
    if (user == nullptr || *user == '\0')
        return nullptr;
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return std::make_unique<HeadlessDemo>(cp936::FromUtf8(user), cp936::FromUtf8(password));
}

} // namespace

void CDialApp::PrepareBrowser()
{
    // Chromium refuses to start as root with its sandbox on; only then is
    // it turned off.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

CDialApp::CDialApp() : m_instance(std::make_unique<sys::SingleInstance>(kInstanceName))
{
    halvex::StartWithThisProgram();
}

CDialApp::~CDialApp() = default;

std::function<void()> CDialApp::ForwardRequests(QObject* context, QPointer<CMainDlg>* window)
{
    return [context, window] {
        QMetaObject::invokeMethod(
            context,
            [window] {
                if (*window)
                    (*window)->BringForward();
            },
            Qt::QueuedConnection);
    };
}

int CDialApp::InitInstance(int argc, char** argv)
{
    PrepareBrowser();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvanel"));
    QApplication::setApplicationDisplayName(QStringLiteral("ADSL拨号客户端"));
    QApplication::setQuitOnLastWindowClosed(false);
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    QPointer<CMainDlg> window;
    // The first start listens; a later one asks it to come forward and ends.
    const bool first = m_instance->Acquire(ForwardRequests(&app, &window));
    if (!first) {
        m_instance->ActivateFirst();
        return 0;
    }
    (void)::chdir(sys::ProgramFolder().c_str());

    MainDlgServices services;
    services.manager = &m_manager;
    services.config = &m_config;
    std::unique_ptr<HeadlessDemo> demo = MakeDemo();
    if (demo) {
        services.notifier = demo.get();
        services.onLabelChanged = [&demo](int id, const QString& text) {
            demo->OnLabelChanged(id, text);
        };
    }
    int code = 0;
    {
        CMainDlg dialog(services);
        window = &dialog;
        dialog.OnInitDialog();
        // Shown without a loop of its own: hiding a dialog ends its loop, and
        // the window hides into the tray. Only the exit commands finish it.
        QObject::connect(&dialog, &QDialog::finished, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        dialog.show();
        if (demo)
            demo->Start(dialog);
        QApplication::exec();
        window = nullptr;
        if (demo)
            code = demo->ExitCode();
    }
    // ExitInstance: the guard goes with the process's last window.
    m_instance.reset();
    return code;
}
