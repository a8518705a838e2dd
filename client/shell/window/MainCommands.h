#pragma once

#include "client/shell/window/ClientWindows.h"
#include "client/shell/window/MainDlgServices.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

class CLoginDlg;
class HelpViewer;
class QDialog;
class QWidget;
namespace update {
class CUpdateCheck;
}

// The main window's commands as one table, command id -> action, for the
// menu bar, the toolbar, the tray menu, the keys and the update trigger. The windows that
// commands open come from ClientWindows() and get the ClientContext.
class MainCommands
{
public:
    static constexpr int kUpdateTrigger = 11029; // WM_USER+10005, from the net type watcher

    // What the commands do to the main window itself.
    struct WindowActions
    {
        std::function<void()> bringForward;
        std::function<void()> exit;
    };

    MainCommands(QWidget& window, const MainDlgServices& services, const OwnServices& own,
                 WindowActions actions);
    ~MainCommands();
    MainCommands(const MainCommands&) = delete;
    MainCommands& operator=(const MainCommands&) = delete;

    // Once the login page and the context exist; commands do nothing before.
    void Attach(CLoginDlg& page, ClientContext& context);
    void Run(int command);
    // Stops a running update check and waits for it (shutdown).
    void StopUpdateCheck();

private:
    void Bind(std::initializer_list<int> commands, std::function<void()> action);
    void OpenWindow(ClientWindow window);
    void Diagnose();
    void ShowHelp();
    void ShowAbout();
    int RunModal(QDialog& dialog);
    void OnUpdateTrigger();

    QWidget& m_window;
    const MainDlgServices& m_services;
    const OwnServices& m_own;
    WindowActions m_actions;
    CLoginDlg* m_page = nullptr;
    ClientContext* m_context = nullptr;
    WindowTable m_windows;
    std::map<int, std::function<void()>> m_table;
    HelpViewer* m_help = nullptr; // a child of the window, made on first use
    // One per run of the client, so that one check runs at most.
    std::unique_ptr<update::CUpdateCheck> m_updateCheck;
};
