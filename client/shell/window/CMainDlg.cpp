#include "client/shell/window/CMainDlg.h"

#include "client/common/ClientContext.h"
#include "client/common/Gbk.h"
#include "client/common/QtMessageBox.h"
#include "client/common/QtUiThread.h"
#include "client/records/RecordStore.h"
#include "client/shell/LoginControl.h"
#include "client/shell/NetTypeWatcher.h"
#include "client/shell/TrayInfo.h"
#include "client/shell/window/AdPane.h"
#include "client/shell/window/CAboutDlg.h"
#include "client/shell/window/CLoginDlg.h"
#include "client/shell/window/CNoticeDlg.h"
#include "client/shell/window/CaptionBar.h"
#include "client/shell/window/ClientLinks.h"
#include "client/shell/window/Commands.h"
#include "client/shell/window/HelpViewer.h"
#include "client/shell/window/Notifier.h"
#include "client/shell/window/Pictures.h"
#include "client/shell/window/SkinTabBar.h"
#include "client/shell/window/StringTable.h"
#include "client/shell/window/TrayIcon.h"
#include "client/storage/CConfigXml.h"
#include "client/update/UpdateCheck.h"
#include "library/ConnectManage.h"
#include "library/HalvexHost.h"
#include "platform/ras/RasApi.h"
#include "platform/system/Opener.h"
#include "platform/system/ProgramFolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <filesystem>

using cp936::operator""_gbk;

namespace {

constexpr int kRightMargin = 20;
const QColor kMenuColour(246, 192, 254);

// Menu 133 by pop-up; empty entries are separators, so positions count
// them as the menu does.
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

// The label ids of the dial library and the three captions.
constexpr int kCaptionState = 1;
constexpr int kCaptionName = 2;
constexpr int kCaptionIp = 3;

} // namespace

CMainDlg::CMainDlg(const MainDlgServices& services, QWidget* parent)
    : QDialog(parent), m_services(services)
{
    // Construction: not docked, the slide finished, remembered height 400.
    m_dock = dock::State{};
    m_slideFinished = true;
    m_manager = m_services.manager;
    if (m_manager == nullptr) {
        m_ownManager = std::make_unique<CConnectManage>();
        m_manager = m_ownManager.get();
    }
    m_config = m_services.config;
    if (m_config == nullptr) {
        m_ownConfig = std::make_unique<CConfigXml>();
        m_config = m_ownConfig.get();
    }
    m_records = m_services.records;
    if (m_records == nullptr) {
        m_ownRecords = std::make_unique<records::RecordStore>();
        m_records = m_ownRecords.get();
    }
    m_messages = m_services.messages;
    if (m_messages == nullptr) {
        m_ownMessages = std::make_unique<QtMessageBox>(this);
        m_messages = m_ownMessages.get();
    }
    m_opener = m_services.opener != nullptr ? m_services.opener : &sys::DesktopOpener();
    m_ui = m_services.uiThread;
    if (m_ui == nullptr) {
        m_ownUiThread = std::make_unique<QtUiThread>();
        m_ui = m_ownUiThread.get();
    }
    m_notifier = m_services.notifier;
    if (m_notifier == nullptr) {
        m_ownNotifier = std::make_unique<DesktopNotifier>();
        m_notifier = m_ownNotifier.get();
    }
    m_timer1.setInterval(200);
    m_timer2.setInterval(5);
    m_timer4.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, [this] { OnTimer1(); });
    connect(&m_timer2, &QTimer::timeout, this, [this] { OnTimer2(); });
    connect(&m_timer4, &QTimer::timeout, this, [this] {
        ++m_timer4Ticks;
        if (m_services.onTimer4)
            m_services.onTimer4();
    });
    setObjectName(QStringLiteral("CMainDlg"));
    setWindowTitle(QStringLiteral("ADSL拨号客户端"));
    setProperty("ADSL拨号客户端", 1);
    m_windows = ClientWindows();
    for (const auto& [window, open] : m_services.windows)
        m_windows[window] = open;
    BuildCommands();
}

CMainDlg::~CMainDlg()
{
    Shutdown();
    // The page's connection machinery refers to this window; it goes
    // while the window is still whole rather than with the other children.
    m_pages.clear();
    delete m_loginPage;
    m_loginPage = nullptr;
}

// ---------------------------------------------------------------- start-up

void CMainDlg::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    setWindowIcon(pictures::MainIcon());
    ApplyWindowFlags(false);
    m_skin = pictures::Render(QStringLiteral("skin"), QSize(kWidth, kHeight));
    BuildCaption();
    BuildMenuBar();
    BuildToolBar();
    BuildLabels();
    BuildTabs();
    BuildTrayMenu();
    BuildLayout();
    setFixedSize(kWidth, kHeight);
    PlaceAtRightEdge();

    // The library writes into this window from now on.
    halvex::SetMainWindow(this);
    halvex::SetMessageBox(m_messages);

    m_tray = std::make_unique<TrayIcon>(nullptr, m_services.trayExists);
    connect(m_tray.get(), &TrayIcon::doubleClicked, this, [this] { OnTrayDoubleClick(); });
    connect(m_tray.get(), &TrayIcon::contextMenuRequested, this, [this] { SyncTrayMenu(); });
    connect(m_tray.get(), &TrayIcon::availabilityChanged, this,
            [this](bool available) { ApplyWindowFlags(available); });
    m_tray->Add(TrayIcon::kOfflineIcon, "ADSL拨号客户端"_gbk, m_trayMenu);
    if (m_ownNotifier)
        m_ownNotifier->SetTrayIcon(m_tray->Icon());
    // The desktop tells us of no pointer over the icon, so the tooltip is
    // rebuilt at once and at every change instead of at each mouse move.
    RefreshTooltip();

    m_loginPage->OnInitDialog();
    m_loginPage->StartMonitoring();

    CConnectManage* manager = m_manager;
    m_netTypeWatcher =
        std::make_unique<NetTypeWatcher>([manager] { return manager->CheckNetType(); },
                                         [this] { m_ui->Post([this] { OnUpdateTrigger(); }); });
    m_netTypeWatcher->Start();

    m_loginPage->AutoLogin();
    m_timer4.start();

    m_ad->Navigate(
        QUrl::fromLocalFile(QString::fromStdString(sys::ProgramFolder() + "DefaultAD.html")));
    qApp->installEventFilter(this);
}

void CMainDlg::ApplyWindowFlags(bool trayAvailable)
{
    // Without a tray the window keeps a taskbar entry, or it could not be
    // found again once minimised.
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (trayAvailable)
        flags |= Qt::Tool;
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    if (wasVisible)
        show();
}

void CMainDlg::PlaceAtRightEdge()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect s = screen->geometry();
    const int top = s.top() + (s.height() - kHeight) / 3;
    move(s.left() + s.width() - kRightMargin - kWidth, top > s.top() ? top : s.top());
}

void CMainDlg::BuildCaption()
{
    m_caption = new CaptionBar(QStringLiteral("ADSL拨号客户端"), this);
    connect(m_caption, &CaptionBar::closeClicked, this, [this] { close(); });
    connect(m_caption, &CaptionBar::minimiseClicked, this, [this] { Minimise(); });
    connect(m_caption, &CaptionBar::dragged, this,
            [this](QPoint cursor, QPoint grab) { OnCaptionDrag(cursor, grab); });
    // The pointer is still over the window when a drag docks it; it counts
    // as entering, so that leaving afterwards slides the window away.
    connect(m_caption, &CaptionBar::dragFinished, this, [this] { OnPointerOver(); });
}

void CMainDlg::BuildMenuBar()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setNativeMenuBar(false);
    const QString colour = kMenuColour.name();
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
            .arg(colour));
    for (std::size_t p = 0; p < kMenuItems.size(); ++p) {
        QMenu* menu = m_menuBar->addMenu(QString::fromUtf8(kMenuTitles[p]));
        for (const MenuEntry& item : kMenuItems[p]) {
            if (item.text == nullptr) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(QString::fromUtf8(item.text));
            const int command = item.command;
            connect(a, &QAction::triggered, this, [this, command] { OnCommand(command); });
        }
        m_popups.push_back(menu);
    }
    // Disabled at start: "统计" (1, 2) and "注销" (0, 2).
    MenuItem(1, 2)->setEnabled(false);
    MenuItem(0, 2)->setEnabled(false);
}

void CMainDlg::BuildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(48, 48));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setStyleSheet(QStringLiteral(
        "QToolBar { background: transparent; border: none; spacing: 6px; padding: 2px 8px; }"
        "QToolButton { border: none; border-radius: 8px; padding: 1px; }"
        "QToolButton:hover { background: rgba(255, 255, 255, 110); }"
        "QToolButton:pressed { background: rgba(120, 60, 170, 60); }"));
    for (const ToolButton& b : kToolButtons) {
        QAction* a =
            m_toolBar->addAction(pictures::ToolIcon(QString::fromUtf8(b.picture), QSize(48, 48)),
                                 strings::ToolTip(b.command));
        a->setToolTip(strings::ToolTip(b.command));
        const int command = b.command;
        connect(a, &QAction::triggered, this, [this, command] { OnCommand(command); });
        m_toolActions[b.command] = a;
    }
    m_toolActions[cmd::kDisconnect]->setEnabled(false);
}

void CMainDlg::BuildLabels()
{
    auto make = [this](int id, const QString& text) {
        auto* label = new QLabel(text, this);
        if (id != IStatusSink::kStatusLine)
            label->setAttribute(Qt::WA_TranslucentBackground);
        m_labels[id] = label;
        return label;
    };
    make(kCaptionState, QStringLiteral("当前状态："));
    make(kCaptionName, QStringLiteral("连接名："));
    make(kCaptionIp, QStringLiteral("当前IP："));
    make(IStatusSink::kNetworkState, QStringLiteral("网络未连接"));
    make(IStatusSink::kConnectionName, QString());
    make(IStatusSink::kIpAddress, QStringLiteral("未连接因特网"));
    QLabel* status = make(IStatusSink::kStatusLine, QStringLiteral("欢迎使用ADSL拨号客户端"));
    status->setWordWrap(true);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setObjectName(QStringLiteral("statusLine"));
    for (int id : {kCaptionState, kCaptionName, kCaptionIp})
        m_labels[id]->setStyleSheet(QStringLiteral("color: #6a32ad; font-weight: bold;"));
    for (int id : {int(IStatusSink::kNetworkState), int(IStatusSink::kConnectionName),
                   int(IStatusSink::kIpAddress)})
        m_labels[id]->setStyleSheet(QStringLiteral("color: #2b1740;"));
    status->setStyleSheet(
        QStringLiteral("QLabel#statusLine { color: #5b2a9e; background: rgba(255, 255, 255, 150);"
                       " border: 1px solid #dcbcef; border-radius: 4px; padding: 3px 5px; }"));
    {
        std::lock_guard lock(m_textMutex);
        m_texts[IStatusSink::kStatusLine] = "欢迎使用ADSL拨号客户端"_gbk;
    }
}

void CMainDlg::BuildTabs()
{
    m_tabs = new SkinTabBar(this);
    const char* const pictureNames[] = {"tab-login", "tab-tools", "tab-services", "tab-broadband"};
    for (int i = 0; i < 4; ++i)
        m_tabs->AddItem(QString::fromUtf8(pictureNames[i]), strings::Load(32785 + i));

    LoginServices login{m_manager,           *m_config,         *this, *m_ui, *this, *m_messages,
                        &m_records->Clock(), m_services.timings};
    m_loginPage = new CLoginDlg(login, this);
    m_context = std::make_unique<ClientContext>(
        ClientContext{*m_config, *m_manager, m_loginPage->Control(), *m_records, *m_messages,
                      *m_opener, *m_ui, m_records->Clock()});
    m_pages.push_back(m_loginPage);
    for (int tab = 1; tab < 4; ++tab)
        m_pages.push_back(MakeTabPage(tab, *m_context, this));
    connect(m_tabs, &SkinTabBar::currentChanged, this, [this](int index) { OnTabChanged(index); });
    m_tabs->SetCurrent(0);
    OnTabChanged(0);
}

void CMainDlg::OnTabChanged(int index)
{
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(static_cast<int>(i) == index);
}

void CMainDlg::BuildTrayMenu()
{
    m_trayMenu = new QMenu(this);
    m_trayMenu->setStyleSheet(m_menuBar->styleSheet());
    for (const MenuEntry& item : kTrayItems) {
        if (item.text == nullptr) {
            m_trayMenu->addSeparator();
            continue;
        }
        QAction* a = m_trayMenu->addAction(QString::fromUtf8(item.text));
        const int command = item.command;
        connect(a, &QAction::triggered, this, [this, command] { OnCommand(command); });
    }
}

void CMainDlg::BuildLayout()
{
    m_ad = new AdPane(m_services.withBrowser, this);
    m_ad->setFixedHeight(118);

    auto* labels = new QGridLayout;
    labels->setContentsMargins(12, 2, 12, 2);
    labels->setHorizontalSpacing(4);
    labels->setVerticalSpacing(3);
    labels->addWidget(m_labels[kCaptionState], 0, 0);
    labels->addWidget(m_labels[IStatusSink::kNetworkState], 0, 1);
    labels->addWidget(m_labels[kCaptionName], 1, 0);
    labels->addWidget(m_labels[IStatusSink::kConnectionName], 1, 1);
    labels->addWidget(m_labels[kCaptionIp], 2, 0);
    labels->addWidget(m_labels[IStatusSink::kIpAddress], 2, 1);
    labels->addWidget(m_labels[IStatusSink::kStatusLine], 3, 0, 1, 2);
    labels->setColumnStretch(1, 1);
    m_labels[IStatusSink::kStatusLine]->setMinimumHeight(38);

    auto* pages = new QGridLayout;
    pages->setContentsMargins(6, 4, 6, 4);
    pages->setSpacing(0);
    pages->addWidget(m_tabs, 0, 0);
    for (QWidget* page : m_pages)
        pages->addWidget(page, 0, 1);
    pages->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_caption);
    layout->addWidget(m_menuBar);
    layout->addWidget(m_toolBar);
    layout->addLayout(labels);
    layout->addLayout(pages, 1);
    layout->addWidget(m_ad);
}

// ---------------------------------------------------------------- commands

void CMainDlg::BuildCommands()
{
    Bind({cmd::kConnect, cmd::kMenuLogin, cmd::kTrayLogin}, [this] { Login(); });
    Bind({cmd::kDisconnect, cmd::kMenuLogout, cmd::kTrayLogout}, [this] { Disconnect(); });
    Bind({cmd::kSettings, cmd::kMenuSettings}, [this] { OpenWindow(ClientWindow::Settings); });
    Bind({cmd::kUpgrade}, [this] { update::StartUpdater(m_services.startProgram); });
    Bind({cmd::kStatistics, cmd::kTrayStatus}, [this] { OpenWindow(ClientWindow::Statistics); });
    Bind({cmd::kUserManage}, [this] { OpenWindow(ClientWindow::UserManagement); });
    Bind({cmd::kDiagnose}, [this] { Diagnose(); });
    Bind({cmd::kRecordQuery}, [this] { OpenWindow(ClientWindow::RecordQuery); });
    Bind({cmd::kErrorLog}, [this] { OpenInProgramFolder("error.txt"); });
    Bind({cmd::kHelp}, [this] { ShowHelp(); });
    Bind({cmd::kAbout, cmd::kTrayAbout}, [this] { ShowAbout(); });
    Bind({cmd::kTrayShow}, [this] { BringForward(); });
    Bind({cmd::kExit, cmd::kTrayExit}, [this] {
        Shutdown();
        done(0);
    });
}

void CMainDlg::Bind(std::initializer_list<int> commands, std::function<void()> action)
{
    for (int command : commands)
        m_commands[command] = action;
}

void CMainDlg::OnCommand(int command)
{
    const auto it = m_commands.find(command);
    if (it != m_commands.end())
        it->second();
}

void CMainDlg::Login()
{
    m_loginPage->OnLogin();
}

void CMainDlg::Disconnect()
{
    m_loginPage->OnDisconnect();
}

void CMainDlg::OpenWindow(ClientWindow window)
{
    const auto it = m_windows.find(window);
    if (it != m_windows.end() && it->second)
        it->second(*m_context, this);
}

void CMainDlg::Diagnose()
{
    if (m_manager->CheckNet() == 1) {
        CNoticeDlg notice(this);
        RunModal(notice);
        return;
    }
    OpenWindow(ClientWindow::Diagnosis);
}

int CMainDlg::RunModal(QDialog& dialog)
{
    if (m_services.runModal)
        return m_services.runModal(dialog);
    return dialog.exec();
}

void CMainDlg::OpenInProgramFolder(const std::string& file)
{
    m_opener->Open(sys::ProgramFolder() + file);
}

void CMainDlg::ShowHelp()
{
    const std::string path = sys::ProgramFolder() + "help.chm";
    if (m_help == nullptr)
        m_help = new HelpViewer(this);
    if (!m_help->OpenFile(path)) {
        m_messages->Show("拨号客户端帮助文件没找到！请确定帮助文件是否存在！"_gbk, "提示"_gbk,
                         sys::MbIcon::Error, sys::MbButtons::Ok);
        return;
    }
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void CMainDlg::ShowAbout()
{
    const QString address = QString::fromStdString(links::MakerSite());
    CAboutDlg about(
        address, [this](const QString& url) { m_opener->Open(url.toStdString()); }, this);
    RunModal(about);
}

void CMainDlg::OnUpdateTrigger()
{
    ++m_updateTriggers;
    if (m_services.updateCheck) {
        m_services.updateCheck();
        return;
    }
    if (!m_updateCheck) {
        CConfigXml* config = m_config;
        m_updateCheck = std::make_unique<update::CUpdateCheck>(
            *m_messages, *m_ui, [config] { return config->GetAutoUpdate(); },
            m_services.startProgram);
    }
    m_updateCheck->RunInBackground();
}

// ---------------------------------------------------------------- shutdown

void CMainDlg::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    if (!m_initialised)
        return;
    qApp->removeEventFilter(this);
    m_timer1.stop();
    m_timer2.stop();
    m_timer4.stop();
    if (m_netTypeWatcher)
        m_netTypeWatcher->Stop();
    // From here the watchers' notices are dropped instead of waiting for
    // this thread, which is about to wait for them.
    m_ui->Close();
    m_loginPage->Shutdown();
    m_loginPage->Control().Records().CloseOnlineRecord();
    m_manager->Close();
    m_loginPage->Control().WaitForWorkers();
    m_updateCheck.reset();
    if (m_tray)
        m_tray->Remove();
    halvex::SetMainWindow(nullptr);
    halvex::SetMessageBox(nullptr);
    setProperty("ADSL拨号客户端", QVariant());
}

// ---------------------------------------------------------------- status sink

QLabel* CMainDlg::Label(int id) const
{
    const auto it = m_labels.find(id);
    return it == m_labels.end() ? nullptr : it->second;
}

QAction* CMainDlg::ToolAction(int command) const
{
    const auto it = m_toolActions.find(command);
    return it == m_toolActions.end() ? nullptr : it->second;
}

QAction* CMainDlg::MenuItem(int popup, int position) const
{
    if (popup < 0 || popup >= static_cast<int>(m_popups.size()))
        return nullptr;
    const QList<QAction*> actions = m_popups[static_cast<std::size_t>(popup)]->actions();
    if (position < 0 || position >= actions.size())
        return nullptr;
    return actions[position];
}

QWidget* CMainDlg::Page(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return nullptr;
    return m_pages[static_cast<std::size_t>(index)];
}

void CMainDlg::SetText(int id, const char* text)
{
    const std::string value = text != nullptr ? text : "";
    {
        std::lock_guard lock(m_textMutex);
        m_texts[id] = value;
    }
    m_ui->RunOrPost([this, id, value] {
        QLabel* label = Label(id);
        if (label == nullptr)
            return;
        const QString shown = FromGbk(value);
        if (label->text() == shown)
            return;
        label->setText(shown);
        if (m_services.onLabelChanged)
            m_services.onLabelChanged(id, shown);
    });
}

void CMainDlg::SetCtrlEnable(int command, int enable)
{
    m_ui->RunOrPost([this, command, enable] {
        if (QAction* a = ToolAction(command))
            a->setEnabled(enable != 0);
    });
}

void CMainDlg::SetMenuEnable(int popup, unsigned position)
{
    m_ui->RunOrPost([this, popup, position] {
        if (QAction* a = MenuItem(popup, static_cast<int>(position)))
            a->setEnabled(true);
    });
}

void CMainDlg::SetMenuDisable(int popup, unsigned position)
{
    m_ui->RunOrPost([this, popup, position] {
        if (QAction* a = MenuItem(popup, static_cast<int>(position)))
            a->setEnabled(false);
    });
}

std::string CMainDlg::StatusLineText()
{
    std::lock_guard lock(m_textMutex);
    return m_texts[IStatusSink::kStatusLine];
}

void CMainDlg::DispatchPendingWork()
{
    m_ui->RunPending();
}

// ---------------------------------------------------------------- notices

void CMainDlg::OnConnected()
{
    m_connectedByClient = true;
    m_ad->Navigate(QUrl(QString::fromStdString(links::ConnectedAdPage())));
    const std::string speed = tray::HostSpeedText();
    m_notifier->Notify("ADSL拨号客户端已连接"_gbk, speed, 100);
    m_tray->SetIcon(TrayIcon::kConnectedIcon);
    RefreshTooltip();
}

void CMainDlg::OnDisconnected()
{
    m_connectedByClient = false;
    m_notifier->Notify(std::string(), "ADSL拨号客户端连接已断开"_gbk, 100);
    m_tray->SetIcon(TrayIcon::kOfflineIcon);
    RefreshTooltip();
}

void CMainDlg::RefreshTooltip()
{
    std::string ip;
    std::string speed;
    if (m_connectedByClient) {
        ip = tray::LineIpAddress(ras::Ras(), LoginControl::kEntryName);
        speed = tray::HostSpeedText();
    }
    m_tray->SetTooltip(tray::Tooltip(m_connectedByClient, ip, speed));
}

// ---------------------------------------------------------------- tray

void CMainDlg::OnTrayDoubleClick()
{
    StartShowSlide();
    BringForward();
}

void CMainDlg::StartShowSlide()
{
    m_slideDirection = dock::Direction::Show;
    m_slideFinished = false;
    m_timer2.start();
}

void CMainDlg::BringForward()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void CMainDlg::SyncTrayMenu()
{
    const QList<QAction*> items = m_trayMenu->actions();
    items[2]->setEnabled(MenuItem(0, 0)->isEnabled());
    items[3]->setEnabled(MenuItem(0, 2)->isEnabled());
    items[4]->setEnabled(MenuItem(1, 2)->isEnabled());
    RefreshTooltip();
}

// ---------------------------------------------------------------- frame

dock::Metrics CMainDlg::Metrics() const
{
    dock::Metrics m;
    const QScreen* screen = windowHandle() != nullptr && windowHandle()->screen() != nullptr
                                ? windowHandle()->screen()
                                : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return m;
    const QRect full = screen->geometry();
    const QRect avail = screen->availableGeometry();
    m.screenWidth = full.width();
    m.screenHeight = full.height();
    // The panel at the bottom (or else the top) edge; 30 when there is none.
    const int bottomPanel = full.bottom() - avail.bottom();
    const int topPanel = avail.top() - full.top();
    m.taskbarHeight = bottomPanel > 0 ? bottomPanel : topPanel > 0 ? topPanel : 30;
    m.edgeHeight = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    m.frameWidth = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    if (m.frameWidth <= 0)
        m.frameWidth = 4;
    return m;
}

void CMainDlg::OnCaptionDrag(QPoint cursor, QPoint grab)
{
    const QRect proposed(cursor - grab, size());
    OnMoving(cursor, proposed);
}

void CMainDlg::OnMoving(QPoint cursor, QRect proposed)
{
    const dock::Rect r{proposed.left(), proposed.top(), proposed.left() + proposed.width(),
                       proposed.top() + proposed.height()};
    const dock::MoveResult result =
        dock::OnMoving(m_dock, cursor.x(), cursor.y(), r, height(), Metrics());
    if (result.stopHideCheck)
        m_timer1.stop();
    const QRect target(result.rect.left, result.rect.top, result.rect.Width(),
                       result.rect.Height());
    if (target.size() != size())
        setFixedSize(target.size());
    move(target.topLeft());
}

void CMainDlg::enterEvent(QEnterEvent* event)
{
    QDialog::enterEvent(event);
    OnPointerOver();
}

void CMainDlg::OnPointerOver()
{
    if (!dock::ShouldStartShow(m_dock.edge, m_timer1.isActive(), QCursor::pos().x(), Metrics()))
        return;
    m_timer1.start();
    StartShowSlide();
}

void CMainDlg::OnTimer1()
{
    const QRect g = geometry();
    const dock::Rect r{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    const QPoint c = QCursor::pos();
    if (!dock::ShouldStartHide(r, c.x(), c.y()))
        return;
    m_timer1.stop();
    m_slideDirection = dock::Direction::Hide;
    m_slideFinished = false;
    m_timer2.start();
}

void CMainDlg::OnTimer2()
{
    if (m_slideFinished) {
        m_timer2.stop();
        return;
    }
    const QRect g = geometry();
    const dock::Rect r{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    const dock::StepResult step = dock::SlideStep(m_dock.edge, m_slideDirection, r, Metrics());
    m_slideFinished = step.finished;
    if (m_dock.edge == dock::Edge::None)
        return;
    move(step.rect.left, step.rect.top);
    show();
    raise();
}

void CMainDlg::Minimise()
{
    m_timer1.stop();
    m_timer2.stop();
    if (m_tray && m_tray->Available()) {
        hide();
        return;
    }
    // No tray to come back from: an ordinary minimise.
    showMinimized();
}

void CMainDlg::closeEvent(QCloseEvent* event)
{
    if (m_shutDown) {
        QDialog::closeEvent(event);
        return;
    }
    // Closing minimises; only the exit commands end the program.
    event->ignore();
    QMetaObject::invokeMethod(
        this, [this] { Minimise(); }, Qt::QueuedConnection);
}

void CMainDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    m_timer1.stop();
    m_timer2.stop();
    if (m_tray && m_tray->Available())
        QMetaObject::invokeMethod(
            this, [this] { hide(); }, Qt::QueuedConnection);
}

void CMainDlg::reject()
{
    // A cancel from anywhere minimises, as closing does.
    if (!m_shutDown)
        Minimise();
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_F1) {
        OnCommand(cmd::kHelp);
        return true;
    }
    // The page sees the key first, then the main window.
    if (m_loginPage->isAncestorOf(widget) && m_loginPage->HandleKey(key))
        return true;
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

void CMainDlg::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (key == Qt::Key_F1) {
        OnCommand(cmd::kHelp);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMainDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(rect(), m_skin);
    // Our own border.
    p.setPen(QColor(106, 50, 173));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
