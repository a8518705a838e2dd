// window_start_probe client|empty PROGRAM_FOLDER - starts cold and exits at
// the first paint of its window: the client's main window (application
// object members, store, manager, window initialisation, advertisement
// page) or an empty window that embeds the same browser with the same page.
#include "client/shell/window/CMainDlg.h"
#include "client/shell/window/Notifier.h"
#include "client/storage/CConfigXml.h"
#include "library/ConnectManage.h"
#include "library/HalvexStart.h"
#include "platform/system/ProgramFolder.h"
#include "services/LineEngine.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Ends the process at the first paint of the watched window.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            std::_Exit(0);
        return QObject::eventFilter(watched, event);
    }
};

class SilentNotifier : public INotifier
{
public:
    void Notify(const std::string&, const std::string&, int) override {}
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const bool client = std::strcmp(argv[1], "client") == 0;
    sys::SetProgramFolderForTesting(argv[2]);
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    FirstPaint watcher;

    if (!client) {
        QApplication app(argc, argv);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* view = new QWebEngineView(&window);
        layout->addWidget(view);
        view->load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2]) + "/DefaultAD.html"));
        window.resize(CMainDlg::kWidth, CMainDlg::kHeight);
        window.installEventFilter(&watcher);
        window.show();
        return app.exec();
    }

    ras::SetRasService(std::make_shared<lined::LineEngine>());
    halvex::StartWithThisProgram();
    CConnectManage manager;
    CConfigXml config;
    QApplication app(argc, argv);
    SilentNotifier notifier;
    MainDlgServices services;
    services.manager = &manager;
    services.config = &config;
    services.notifier = &notifier;
    services.updateCheck = [] {
    };
    CMainDlg window(services);
    window.OnInitDialog();
    window.installEventFilter(&watcher);
    window.show();
    return app.exec();
}
