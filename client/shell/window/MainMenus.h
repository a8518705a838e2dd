#pragma once

#include "client/shell/StatusBoard.h"

#include <QObject>
#include <array>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

// The action of `command` inside `window` (menu bar, toolbar or tray
// menu); null when there is none.
QAction* FindCommand(const QWidget& window, int command);

// The main window's menu bar (menu 133), toolbar and tray menu (menu 130),
// built from their tables. Every action is named "command<id>" and runs
// its command through `onCommand`. The items of the StatusBoard follow it:
// the menu bar and toolbar through Show, the tray menu at SyncTray.
class MainMenus : public QObject
{
    Q_OBJECT
public:
    // The items start as `board` has them.
    MainMenus(QWidget& window, const StatusBoard& board,
              std::function<void(int command)> onCommand);

    QMenuBar* MenuBar() const { return m_menuBar; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QMenu* TrayMenu() const { return m_trayMenu; }

    // An item's state as the board has it.
    void Show(StatusItem item, bool enabled);
    // The tray menu's log-in, log-out and status entries take the board's
    // states (before the tray menu opens).
    void SyncTray(const StatusBoard& board);

private:
    void BuildMenuBar(QWidget& window);
    void BuildToolBar(QWidget& window);
    void BuildTrayMenu(QWidget& window);
    QAction* AddCommand(QWidget& to, const char* text, int command);

    std::function<void(int)> m_onCommand;
    QMenuBar* m_menuBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_trayMenu = nullptr;
    std::array<QAction*, kStatusItemCount> m_items{};     // on the menu bar and toolbar
    std::array<QAction*, kStatusItemCount> m_trayItems{}; // null: not in the tray menu
};
