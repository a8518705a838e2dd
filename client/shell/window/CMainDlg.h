#pragma once

#include "client/shell/ConnectionNotices.h"
#include "client/shell/DockGeometry.h"
#include "client/shell/LoginTimings.h"
#include "client/shell/window/ClientWindows.h"
#include "library/StatusSink.h"

#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class AdPane;
class CaptionBar;
class CConfigXml;
class CConnectManage;
class CLoginDlg;
class DesktopNotifier;
class HelpViewer;
class INotifier;
class NetTypeWatcher;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;
class QtMessageBox;
class QtUiThread;
class SkinTabBar;
class TrayIcon;
struct ClientContext;
namespace records {
class RecordStore;
}
namespace sys {
class IMessageBox;
class IOpener;
} // namespace sys
namespace update {
class CUpdateCheck;
}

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
    // Timer 4's check, once a second.
    std::function<void()> onTimer4;
    // A label got a new text (UTF-8), on the user-interface thread.
    std::function<void(int id, const QString& text)> onLabelChanged;
    bool withBrowser = true;
    LoginTimings timings{};
};

// The main window: a narrow, frameless, always-on-top window without a
// taskbar entry at the right edge of the screen, with its own caption, the
// menu bar, the toolbar, the status labels, the tab pages (login page
// first), the advertisement pane and the tray icon. It is the status sink
// of the dial library, runs the watchers' notices on its thread and docks
// and slides at the screen edges. Its commands are one table; the windows
// they open and the tab pages get the ClientContext.
class CMainDlg : public QDialog, public IStatusSink, public IConnectionNotices
{
    Q_OBJECT
public:
    static constexpr int kWidth = 250;
    static constexpr int kHeight = 560;
    static constexpr int kUpdateTrigger = 11029; // WM_USER+10005

    explicit CMainDlg(const MainDlgServices& services, QWidget* parent = nullptr);
    ~CMainDlg() override;

    // The initialisation sequence of the window, before it is shown.
    void OnInitDialog();
    // Runs one command of the menu bar, toolbar or tray menu.
    void OnCommand(int command);
    // The ordered shutdown of the exit commands; the modal loop then ends.
    void Shutdown();
    // Comes to the front, also from the tray (a second start asks this).
    void BringForward();

    // IStatusSink
    void SetText(int id, const char* text) override;
    void SetCtrlEnable(int command, int enable) override;
    void SetMenuEnable(int popup, unsigned position) override;
    void SetMenuDisable(int popup, unsigned position) override;
    void DispatchPendingWork() override;
    // IConnectionNotices
    void OnConnected() override;
    void OnDisconnected() override;
    std::string StatusLineText() override;

    // Tray callbacks.
    void OnTrayDoubleClick();
    // Gives the tray menu's items 2-4 the states of the main menu's items.
    void SyncTrayMenu();

    // Window frame.
    void OnCaptionDrag(QPoint cursor, QPoint grab);
    void Minimise();
    // Applies a proposed rectangle of a drag (the WM_MOVING rules).
    void OnMoving(QPoint cursor, QRect proposed);
    // The pointer is over the window: a docked window starts its hide check
    // and slides fully in.
    void OnPointerOver();

    // For tests and screenshots.
    QLabel* Label(int id) const;
    QAction* ToolAction(int command) const;
    QAction* MenuItem(int popup, int position) const;
    QMenu* TrayMenu() const { return m_trayMenu; }
    QMenuBar* MenuBar() const { return m_menuBar; }
    QToolBar* ToolBar() const { return m_toolBar; }
    SkinTabBar* Tabs() const { return m_tabs; }
    QWidget* Page(int index) const;
    CLoginDlg* LoginPage() const { return m_loginPage; }
    TrayIcon* Tray() const { return m_tray.get(); }
    AdPane* Advertisement() const { return m_ad; }
    CaptionBar* Caption() const { return m_caption; }
    HelpViewer* Help() const { return m_help; }
    bool ConnectedByClient() const { return m_connectedByClient; }
    bool HideCheckRunning() const { return m_timer1.isActive(); }
    bool SlideRunning() const { return m_timer2.isActive(); }
    int Timer4Ticks() const { return m_timer4Ticks; }
    const dock::State& DockState() const { return m_dock; }
    dock::Metrics Metrics() const;
    int UpdateTriggers() const { return m_updateTriggers; }
    bool ShutDown() const { return m_shutDown; }
    // One step of timers 1 and 2 (tests drive them without waiting).
    void OnTimer1();
    void OnTimer2();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override;

private:
    void BuildCommands();
    void Bind(std::initializer_list<int> commands, std::function<void()> action);
    void BuildCaption();
    void BuildMenuBar();
    void BuildToolBar();
    void BuildLabels();
    void BuildTabs();
    void BuildTrayMenu();
    void BuildLayout();
    void OnTabChanged(int index);
    void ApplyWindowFlags(bool trayAvailable);
    void PlaceAtRightEdge();
    void StartShowSlide();

    void Login();
    void Disconnect();
    void Diagnose();
    void ShowHelp();
    void ShowAbout();
    void OpenInProgramFolder(const std::string& file);
    void OpenWindow(ClientWindow window);
    void OnUpdateTrigger();
    void RefreshTooltip();
    int RunModal(QDialog& dialog);

    MainDlgServices m_services;
    std::unique_ptr<CConnectManage> m_ownManager;
    std::unique_ptr<CConfigXml> m_ownConfig;
    std::unique_ptr<records::RecordStore> m_ownRecords;
    std::unique_ptr<QtMessageBox> m_ownMessages;
    std::unique_ptr<QtUiThread> m_ownUiThread;
    std::unique_ptr<DesktopNotifier> m_ownNotifier;
    CConnectManage* m_manager = nullptr;
    CConfigXml* m_config = nullptr;
    records::RecordStore* m_records = nullptr;
    sys::IMessageBox* m_messages = nullptr;
    sys::IOpener* m_opener = nullptr;
    QtUiThread* m_ui = nullptr;
    INotifier* m_notifier = nullptr;
    // Built with the login page, whose machinery it names.
    std::unique_ptr<ClientContext> m_context;
    // Command id -> action, for the menu bar, toolbar, tray menu and keys.
    std::map<int, std::function<void()>> m_commands;
    WindowTable m_windows;

    CaptionBar* m_caption = nullptr;
    QMenuBar* m_menuBar = nullptr;
    std::vector<QMenu*> m_popups;
    QToolBar* m_toolBar = nullptr;
    std::map<int, QAction*> m_toolActions;
    std::map<int, QLabel*> m_labels;
    SkinTabBar* m_tabs = nullptr;
    std::vector<QWidget*> m_pages;
    CLoginDlg* m_loginPage = nullptr;
    AdPane* m_ad = nullptr;
    QMenu* m_trayMenu = nullptr;
    std::unique_ptr<TrayIcon> m_tray;
    HelpViewer* m_help = nullptr;
    QPixmap m_skin;

    dock::State m_dock;
    dock::Direction m_slideDirection = dock::Direction::Show;
    bool m_slideFinished = true;
    QTimer m_timer1;
    QTimer m_timer2;
    QTimer m_timer4;
    int m_timer4Ticks = 0;

    bool m_connectedByClient = false;
    int m_updateTriggers = 0;
    bool m_initialised = false;
    bool m_shutDown = false;
    std::unique_ptr<NetTypeWatcher> m_netTypeWatcher;
    std::unique_ptr<update::CUpdateCheck> m_updateCheck;

    // Status texts as last written (CP936), readable from any thread.
    mutable std::mutex m_textMutex;
    std::map<int, std::string> m_texts;
};
