#include "client/shell/window/CDialApp.h"

#include "client/shell/window/CMainDlg.h"
#include "platform/system/ProgramFolder.h"
#include "platform/system/SingleInstance.h"

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <cstdlib>
#include <unistd.h>

namespace {

// Chromium refuses to start as root with its sandbox on; only then is it
// turned off.
void PrepareBrowser()
{
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace

CDialApp::CDialApp() : m_instance(std::make_unique<sys::SingleInstance>(kInstanceName)) {}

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
    {
        CMainDlg dialog(services);
        window = &dialog;
        dialog.OnInitDialog();
        dialog.show();
        dialog.exec();
        window = nullptr;
    }
    // ExitInstance: the guard goes with the process's last window.
    m_instance.reset();
    return 0;
}
