#pragma once

#include "client/shell/window/TrayIcon.h"

#include <QObject>
#include <functional>

class DesktopNotifier;
class MainMenus;
class StatusBoard;

// The main window's tray icon as the board has it: the offline or
// connected icon, the tooltip with the line's address and speed while the
// client follows its connection, and the tray menu's states.
class MainTray : public QObject
{
    Q_OBJECT
public:
    // `notifier` (may be null) shows its balloons through this icon.
    MainTray(const StatusBoard& board, MainMenus& menus, std::function<bool()> trayExists,
             DesktopNotifier* notifier, QObject* parent);

    TrayIcon& Icon() { return m_icon; }
    // Shows the icon (connect to Icon()'s signals first: a tray that exists
    // reports so at once).
    void Add();
    // After a connection of the client came up or ended.
    void ShowConnected();
    // Before the tray menu opens: its states and the tooltip.
    void Sync();

private:
    void RefreshTooltip();

    const StatusBoard& m_board;
    MainMenus& m_menus;
    TrayIcon m_icon;
    DesktopNotifier* m_notifier;
};
