#pragma once

#include "client/storage/CConfigXml.h"
#include "library/ConnectManage.h"

#include <QPointer>
#include <functional>
#include <memory>

class CMainDlg;
class QObject;
namespace sys {
class SingleInstance;
}

// The application object: the connection manager, then the configuration
// store, built before any window; the single-instance guard; the main
// window, shown until an exit command finishes it.
class CDialApp
{
public:
    static constexpr const char* kInstanceName = "KorvanelInstance";

    CDialApp();
    ~CDialApp();
    CDialApp(const CDialApp&) = delete;
    CDialApp& operator=(const CDialApp&) = delete;

    // The only way in: returns the process's exit code.
    int InitInstance(int argc, char** argv);

    // The single-instance guard's activation handler: runs on the guard's
    // thread and brings `*window` forward on the user-interface thread of
    // `context`.
    // Before the application object: what the embedded browser needs.
    static void PrepareBrowser();

    static std::function<void()> ForwardRequests(QObject* context, QPointer<CMainDlg>* window);

    CConnectManage& Manager() { return m_manager; }
    CConfigXml& Config() { return m_config; }

private:
    std::unique_ptr<sys::SingleInstance> m_instance;
    CConnectManage m_manager;
    CConfigXml m_config;
};
