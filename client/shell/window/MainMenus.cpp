#include "client/shell/window/MainMenus.h"

#include "client/shell/window/Commands.h"
#include "client/shell/window/Pictures.h"
#include "client/shell/window/StringTable.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>
#include <vector>

namespace {

const QColor kMenuColour(246, 192, 254);

// Empty entries are separators, so positions count them as the menu does.
struct MenuEntry
{
    const char* text; // null: separator
    int command;
};
const std::vector<std::vector<MenuEntry>> kMenuItems = {
    {{"登陆Ctrl+N (&N)", cmd::kMenuLogin},
     {nullptr, 0},
     {"注销Ctrl+D (&D)", cmd::kMenuLogout},
     {nullptr, 0},
     {"退出", cmd::kExit}},
    {{"设置", cmd::kMenuSettings},
     {nullptr, 0},
     {"统计", cmd::kStatistics},
     {nullptr, 0},
     {"用户管理", cmd::kUserManage},
     {nullptr, 0},
     {"宽带故障检测(&C)", cmd::kDiagnose},
     {nullptr, 0},
     {"查询上网记录", cmd::kRecordQuery},
     {nullptr, 0},
     {"错误日志", cmd::kErrorLog}},
    {{"帮助    F1", cmd::kHelp}, {"关于", cmd::kAbout}}};
const char* const kMenuTitles[] = {"网 络(&N)", "工具(&T)", "帮助(&H)"};

// Menu 130: the tray menu by position.
const std::vector<MenuEntry> kTrayItems = {
    {"显示主界面", cmd::kTrayShow}, {nullptr, 0},
    {"登录连接", cmd::kTrayLogin},  {"断开连接", cmd::kTrayLogout},
    {"连接状态", cmd::kTrayStatus}, {nullptr, 0},
    {"关于程序", cmd::kTrayAbout},  {"退出", cmd::kTrayExit}};

struct ToolButton
{
    int command;
    const char* picture;
};
constexpr ToolButton kToolButtons[] = {{cmd::kConnect, "tb-connect"},
                                       {cmd::kDisconnect, "tb-disconnect"},
                                       {cmd::kSettings, "tb-settings"},
                                       {cmd::kUpgrade, "tb-upgrade"}};

// The command of each board item, on the menu bar or toolbar and in the
// tray menu (0: none).
struct ItemCommands
{
    StatusItem item;
    int command;
    int trayCommand;
};
constexpr ItemCommands kItemCommands[] = {
    {StatusItem::ConnectButton, cmd::kConnect, 0},
    {StatusItem::DisconnectButton, cmd::kDisconnect, 0},
    {StatusItem::LoginMenu, cmd::kMenuLogin, cmd::kTrayLogin},
    {StatusItem::LogoutMenu, cmd::kMenuLogout, cmd::kTrayLogout},
    {StatusItem::StatisticsMenu, cmd::kStatistics, cmd::kTrayStatus}};

QString ActionName(int command)
{
    return QStringLiteral("command%1").arg(command);
}

std::size_t Index(StatusItem item)
{
    return static_cast<std::size_t>(item);
}

} // namespace

QAction* FindCommand(const QWidget& window, int command)
{
    return window.findChild<QAction*>(ActionName(command));
}

MainMenus::MainMenus(QWidget& window, const StatusBoard& board, std::function<void(int)> onCommand)
    : QObject(&window), m_onCommand(std::move(onCommand))
{
    BuildMenuBar(window);
    BuildToolBar(window);
    BuildTrayMenu(window);
    for (const ItemCommands& c : kItemCommands) {
        m_items[Index(c.item)] = FindCommand(window, c.command);
        if (c.trayCommand != 0)
            m_trayItems[Index(c.item)] = FindCommand(*m_trayMenu, c.trayCommand);
        Show(c.item, board.Enabled(c.item));
    }
}

QAction* MainMenus::AddCommand(QWidget& to, const char* text, int command)
{
    QAction* a = new QAction(QString::fromUtf8(text), &to);
    to.addAction(a);
    a->setObjectName(ActionName(command));
    connect(a, &QAction::triggered, this, [this, command] { m_onCommand(command); });
    return a;
}

void MainMenus::BuildMenuBar(QWidget& window)
{
    m_menuBar = new QMenuBar(&window);
    m_menuBar->setNativeMenuBar(false);
    m_menuBar->setStyleSheet(
        QStringLiteral(
            "QMenuBar { background: %1; border: none; padding: 1px 2px; }"
            "QMenuBar::item { background: transparent; padding: 3px 8px; color: #3a1458; }"
            "QMenuBar::item:selected { background: #e49af5; border-radius: 3px; }"
            "QMenu { background: %1; border: 1px solid #c58ad8; padding: 3px; }"
            "QMenu::item { padding: 4px 22px 4px 18px; color: #3a1458; }"
            "QMenu::item:selected { background: #e49af5; }"
            "QMenu::item:disabled { color: #a58bb0; }"
            "QMenu::separator { height: 1px; background: #d9a0e8; margin: 3px 6px; }")
            .arg(kMenuColour.name()));
    for (std::size_t p = 0; p < kMenuItems.size(); ++p) {
        QMenu* menu = m_menuBar->addMenu(QString::fromUtf8(kMenuTitles[p]));
        for (const MenuEntry& item : kMenuItems[p]) {
            if (item.text == nullptr)
                menu->addSeparator();
            else
                AddCommand(*menu, item.text, item.command);
        }
    }
}

void MainMenus::BuildToolBar(QWidget& window)
{
    m_toolBar = new QToolBar(&window);
    m_toolBar->setIconSize(QSize(48, 48));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setStyleSheet(QStringLiteral(
        "QToolBar { background: transparent; border: none; spacing: 6px; padding: 2px 8px; }"
        "QToolButton { border: none; border-radius: 8px; padding: 1px; }"
        "QToolButton:hover { background: rgba(255, 255, 255, 110); }"
        "QToolButton:pressed { background: rgba(120, 60, 170, 60); }"));
    for (const ToolButton& b : kToolButtons) {
        QAction* a = AddCommand(*m_toolBar, "", b.command);
        a->setIcon(pictures::ToolIcon(QString::fromUtf8(b.picture), QSize(48, 48)));
        a->setText(strings::ToolTip(b.command));
        a->setToolTip(strings::ToolTip(b.command));
    }
}

void MainMenus::BuildTrayMenu(QWidget& window)
{
    m_trayMenu = new QMenu(&window);
    m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
    m_trayMenu->setStyleSheet(m_menuBar->styleSheet());
    for (const MenuEntry& item : kTrayItems) {
        if (item.text == nullptr)
            m_trayMenu->addSeparator();
        else
            AddCommand(*m_trayMenu, item.text, item.command);
    }
}

void MainMenus::Show(StatusItem item, bool enabled)
{
    if (QAction* a = m_items[Index(item)])
        a->setEnabled(enabled);
}

void MainMenus::SyncTray(const StatusBoard& board)
{
    for (std::size_t i = 0; i < m_trayItems.size(); ++i) {
        if (m_trayItems[i] != nullptr)
            m_trayItems[i]->setEnabled(board.Enabled(static_cast<StatusItem>(i)));
    }
}
