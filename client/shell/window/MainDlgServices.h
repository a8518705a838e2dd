#pragma once

#include "client/shell/LoginTimings.h"
#include "client/shell/window/ClientWindows.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>

class CConfigXml;
class CConnectManage;
class DesktopNotifier;
class INotifier;
class QDialog;
class QWidget;
class QtMessageBox;
class QtUiThread;
class LogindShutdown;
namespace records {
class RecordStore;
}
namespace settings {
class ShutdownScheduler;
}
namespace sys {
class IMessageBox;
class IOpener;
} // namespace sys

// What the main window works with. Null members take the real thing.
struct MainDlgServices
{
    CConnectManage* manager = nullptr;
    CConfigXml* config = nullptr;
    records::RecordStore* records = nullptr; // null: the record folder, the system clock
    sys::IMessageBox* messages = nullptr;    // null: modal message boxes
    sys::IOpener* opener = nullptr;          // null: the desktop's opener
    QtUiThread* uiThread = nullptr;          // null: the window's own
    INotifier* notifier = nullptr;           // null: desktop notifications
    std::function<bool()> trayExists;        // null: ask Qt
    // Starts a program of the program folder (the updater).
    std::function<bool(const std::string&)> startProgram;
    // Runs the update check for the update trigger; null: the real check.
    std::function<void()> updateCheck;
    // Entries here replace those of ClientWindows().
    WindowTable windows;
    // Shows a modal dialog (tests answer it instead of running its loop).
    std::function<int(QDialog&)> runModal;
    // Timer 4's check, once a second; null: the scheduled shutdown.
    std::function<void()> onTimer4;
    // A label got a new text (UTF-8), on the user-interface thread.
    std::function<void(int id, const QString& text)> onLabelChanged;
    bool withBrowser = true;
    LoginTimings timings{};
};

// The services with every null member replaced by a real one owned here.
class OwnServices
{
    // First, so that they exist before the pointers below are set.
    std::unique_ptr<CConnectManage> m_manager;
    std::unique_ptr<CConfigXml> m_config;
    std::unique_ptr<records::RecordStore> m_records;
    std::unique_ptr<QtMessageBox> m_messages;
    std::unique_ptr<QtUiThread> m_ui;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<LogindShutdown> m_shutdown;
    std::unique_ptr<settings::ShutdownScheduler> m_shutdownPlan;

public:
    OwnServices(const MainDlgServices& given, QWidget* owner);
    ~OwnServices();
    OwnServices(const OwnServices&) = delete;
    OwnServices& operator=(const OwnServices&) = delete;

    CConnectManage* const manager;
    CConfigXml* const config;
    records::RecordStore* const records;
    sys::IMessageBox* const messages;
    sys::IOpener* const opener;
    QtUiThread* const ui;
    INotifier* const notifier;
    // Set when the notifier is the desktop's, which shows through the tray.
    DesktopNotifier* const desktopNotifier;
    // Timer 4's check.
    std::function<void()> timer4;
};
