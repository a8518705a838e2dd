#pragma once

#include "client/shell/ConnectionNotices.h"
#include "client/shell/StatusBoard.h"
#include "client/shell/window/MainCommands.h"
#include "client/shell/window/MainDlgServices.h"

#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AdPane;
class CaptionBar;
class CLoginDlg;
class DockController;
class MainMenus;
class MainTray;
class NetTypeWatcher;
class SkinTabBar;
class StatusLabels;
class TrayIcon;
struct ClientContext;

// The main window: a narrow, frameless, always-on-top window without a
// taskbar entry at the right edge of the screen, with its own caption, the
// menu bar, the toolbar, the status labels, the tab pages (login page
// first), the advertisement pane and the tray icon. It shows its
// StatusBoard, the status sink of the dial library and the login
// machinery; its commands are one table; the windows they open and the tab
// pages get the ClientContext. Docking and sliding are its DockController's.
class CMainDlg : public QDialog, public IConnectionNotices
{
    Q_OBJECT
public:
    static constexpr int kWidth = 250;
    static constexpr int kHeight = 560;
    static constexpr int kRightMargin = 20; // from the screen's right edge
    static constexpr int kUpdateTrigger = MainCommands::kUpdateTrigger;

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

    // IConnectionNotices
    void OnConnected() override;
    void OnDisconnected() override;
    std::string StatusLineText() override;

    // Tray callbacks.
    void OnTrayDoubleClick();
    // Gives the tray menu's items the board's states.
    void SyncTrayMenu();
    void Minimise();

    const StatusBoard& Board() const { return m_board; }
    DockController& Dock() { return *m_dock; }
    CLoginDlg* LoginPage() const { return m_loginPage; }
    TrayIcon* Tray() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override;

private:
    void BuildCaption();
    void BuildTabs();
    void BuildLayout();
    void BuildTray();
    void FollowBoard();
    void OnTabChanged(int index);
    void ApplyWindowFlags(bool trayAvailable);

    MainDlgServices m_services;
    OwnServices m_own;
    StatusBoard m_board;
    // Built with the login page, whose machinery it names.
    std::unique_ptr<ClientContext> m_context;
    MainCommands m_commands;

    DockController* m_dock = nullptr;
    CaptionBar* m_caption = nullptr;
    MainMenus* m_menus = nullptr;
    StatusLabels* m_labels = nullptr;
    SkinTabBar* m_tabs = nullptr;
    std::vector<QWidget*> m_pages;
    CLoginDlg* m_loginPage = nullptr;
    AdPane* m_ad = nullptr;
    MainTray* m_tray = nullptr;
    QPixmap m_skin;
    QTimer m_timer4;

    bool m_initialised = false;
    bool m_shutDown = false;
    std::unique_ptr<NetTypeWatcher> m_netTypeWatcher;
};
