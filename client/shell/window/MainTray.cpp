#include "client/shell/window/MainTray.h"

#include "client/shell/StatusBoard.h"
#include "client/shell/TrayInfo.h"
#include "client/shell/window/MainMenus.h"
#include "client/shell/window/Notifier.h"
#include "platform/codepage/Codepage.h"
#include "platform/net/DefaultEntry.h"
#include "platform/net/InterfaceTable.h"
#include "platform/ras/RasApi.h"

using cp936::operator""_gbk;

MainTray::MainTray(const StatusBoard& board, MainMenus& menus, std::function<bool()> trayExists,
                   DesktopNotifier* notifier, QObject* parent)
    : QObject(parent), m_board(board), m_menus(menus), m_icon(nullptr, std::move(trayExists)),
      m_notifier(notifier)
{
    connect(&m_icon, &TrayIcon::contextMenuRequested, this, [this] { Sync(); });
}

void MainTray::Add()
{
    m_icon.Add(TrayIcon::kOfflineIcon, "ADSL拨号客户端"_gbk, m_menus.TrayMenu());
    if (m_notifier != nullptr)
        m_notifier->SetTrayIcon(m_icon.Icon());
    // The desktop tells us of no pointer over the icon, so the tooltip is
    // rebuilt at once and at every change instead of at each mouse move.
    RefreshTooltip();
}

void MainTray::ShowConnected()
{
    m_icon.SetIcon(m_board.ConnectedByClient() ? TrayIcon::kConnectedIcon : TrayIcon::kOfflineIcon);
    RefreshTooltip();
}

void MainTray::Sync()
{
    m_menus.SyncTray(m_board);
    RefreshTooltip();
}

void MainTray::RefreshTooltip()
{
    const bool connected = m_board.ConnectedByClient();
    std::string ip;
    std::string speed;
    if (connected) {
        ip = net::EntryAddress(ras::Ras());
        speed = net::HostSpeedText();
    }
    m_icon.SetTooltip(tray::Tooltip(connected, ip, speed));
}
