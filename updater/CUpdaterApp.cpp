#include "CUpdaterApp.h"

#include "client/common/QtMessageBox.h"
#include "CUpdaterDlg.h"
#include "ProcessControl.h"
#include "UpdateRun.h"
#include "client/update/UpdateFiles.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/ProgramFolder.h"
#include "platform/system/SingleInstance.h"

#include <QApplication>
#include <QPointer>

using namespace cp936::literals;

CUpdaterApp::CUpdaterApp(std::shared_ptr<sys::IMessageBox> box,
                         std::function<void(CUpdaterDlg&)> onWindow)
    : m_box(std::move(box)), m_onWindow(std::move(onWindow))
{
}

int CUpdaterApp::Run()
{
    auto window = std::make_unique<QPointer<CUpdaterDlg>>();
    QPointer<CUpdaterDlg>* current = window.get();
    sys::SingleInstance instance("BrindleInstance");
    bool first = instance.Acquire([current] {
        // On the listener's thread: the window comes forward on its own.
        QMetaObject::invokeMethod(
            qApp,
            [current] {
                if (*current)
                    (*current)->BringForward();
            },
            Qt::QueuedConnection);
    });
    if (!first) {
        instance.ActivateFirst();
        return 0;
    }

    SystemProcessControl processes;
    CUpdaterDlg dlg(m_box);
    CUpdateRun run(dlg.View(), dlg.WorkerBox(), processes, sys::ProgramFolder(),
                   update::TempFolder(), &dlg.CancelFlag());
    if (!run.ReadConfig()) {
        std::shared_ptr<sys::IMessageBox> box =
            m_box ? m_box : std::make_shared<QtMessageBox>(nullptr);
        box->Show("软件更新配置文件错误,更新失败!"_gbk, "", sys::MbIcon::Error, sys::MbButtons::Ok);
        return 0;
    }
    dlg.SetWork([&run] { run.Check(); });
    *current = &dlg;
    if (m_onWindow)
        m_onWindow(dlg);
    dlg.exec();
    *current = nullptr;
    dlg.StopWork(); // before `run` goes
    return 0;
}
