#pragma once

#include "client/storage/CConfigXml.h"
#include "library/ConnectManage.h"

#include <memory>

class CMainDlg;
namespace sys {
class SingleInstance;
}

// The application object: the connection manager, then the configuration
// store, built before any window; the single-instance guard; the main
// window run modally.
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

    CConnectManage& Manager() { return m_manager; }
    CConfigXml& Config() { return m_config; }

private:
    std::unique_ptr<sys::SingleInstance> m_instance;
    CConnectManage m_manager;
    CConfigXml m_config;
};
