#include "client/shell/window/CMainDlg.h"

#include "client/common/ClientContext.h"
#include "client/common/ClientLinks.h"
#include "client/common/Gbk.h"
#include "client/common/QtUiThread.h"
#include "client/records/RecordStore.h"
#include "client/shell/LoginControl.h"
#include "client/shell/NetTypeWatcher.h"
#include "client/shell/window/AdPane.h"
#include "client/shell/window/CLoginDlg.h"
#include "client/shell/window/CaptionBar.h"
#include "client/shell/window/Commands.h"
#include "client/shell/window/DockController.h"
#include "client/shell/window/MainMenus.h"
#include "client/shell/window/MainTray.h"
#include "client/shell/window/Notifier.h"
#include "client/shell/window/Pictures.h"
#include "client/shell/window/SkinTabBar.h"
#include "client/shell/window/StatusLabels.h"
#include "client/shell/window/StringTable.h"
#include "client/shell/window/TaskbarHints.h"
#include "client/storage/CConfigXml.h"
#include "library/ConnectManage.h"
#include "library/HalvexHost.h"
#include "platform/net/InterfaceTable.h"
#include "platform/system/Opener.h"
#include "platform/system/ProgramFolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

using cp936::operator""_gbk;

CMainDlg::CMainDlg(const MainDlgServices& services, QWidget* parent)
    : QDialog(parent), m_services(services), m_own(services, this),
      m_commands(*this, m_services, m_own,
                 {[this] { BringForward(); },
                  [this] {
                      Shutdown();
                      done(0);
                  }}),
      m_dock(new DockController(*this))
{
    m_timer4.setInterval(1000);
    connect(&m_timer4, &QTimer::timeout, this, [this] { m_own.timer4(); });
    setObjectName(QStringLiteral("CMainDlg"));
    setWindowTitle(QStringLiteral("ADSL拨号客户端"));
    setProperty("ADSL拨号客户端", 1);
    FollowBoard();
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

void CMainDlg::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    setWindowIcon(pictures::MainIcon());
    ApplyWindowFlags(false);
    m_skin = pictures::Render(QStringLiteral("skin"), QSize(kWidth, kHeight));
    BuildCaption();
    m_menus = new MainMenus(*this, m_board, [this](int command) { OnCommand(command); });
    m_labels = new StatusLabels(this);
    BuildTabs();
    BuildLayout();
    setFixedSize(kWidth, kHeight);
    m_dock->PlaceAtRightEdge(kRightMargin);

    // The library writes into the board from now on.
    halvex::SetMainWindow(&m_board);
    halvex::SetMessageBox(m_own.messages);
    BuildTray();

    m_loginPage->OnInitDialog();
    m_loginPage->StartMonitoring();

    CConnectManage* manager = m_own.manager;
    m_netTypeWatcher = std::make_unique<NetTypeWatcher>(
        [manager] { return manager->CheckNetType(); },
        [this] { m_own.ui->Post([this] { OnCommand(kUpdateTrigger); }); });
    m_netTypeWatcher->Start();

    m_loginPage->AutoLogin();
    m_timer4.start();

    m_ad->Navigate(
        QUrl::fromLocalFile(QString::fromStdString(sys::ProgramFolder() + "DefaultAD.html")));
    qApp->installEventFilter(this);
}

// The window shows what the board holds: every change is drawn on the
// user-interface thread, in the order of the writes.
void CMainDlg::FollowBoard()
{
    m_board.Follow(
        [this](int id, const std::string& text) {
            m_own.ui->RunOrPost([this, id, text] {
                const QString shown = FromGbk(text);
                if (m_labels != nullptr && m_labels->Show(id, shown) && m_services.onLabelChanged)
                    m_services.onLabelChanged(id, shown);
            });
        },
        [this](StatusItem item, bool enabled) {
            m_own.ui->RunOrPost([this, item, enabled] {
                if (m_menus != nullptr)
                    m_menus->Show(item, enabled);
            });
        });
    // The hang-up poll and the exit's waits keep the window alive: its own
    // queue, then Qt's events. Input waits until the exit is over, so no
    // command (the exit itself included) runs inside it.
    m_board.SetDispatcher([this] {
        m_own.ui->RunPending();
        if (QThread::currentThread() == thread())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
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

void CMainDlg::BuildCaption()
{
    m_caption = new CaptionBar(QStringLiteral("ADSL拨号客户端"), this);
    connect(m_caption, &CaptionBar::closeClicked, this, [this] { close(); });
    connect(m_caption, &CaptionBar::minimiseClicked, this, [this] { Minimise(); });
    connect(m_caption, &CaptionBar::dragged, m_dock, &DockController::OnCaptionDrag);
    // The pointer is still over the window when a drag docks it; it counts
    // as entering, so that leaving afterwards slides the window away.
    connect(m_caption, &CaptionBar::dragFinished, m_dock, &DockController::OnPointerOver);
}

void CMainDlg::BuildTabs()
{
    m_tabs = new SkinTabBar(this);
    const char* const pictureNames[] = {"tab-login", "tab-tools", "tab-services", "tab-broadband"};
    for (int i = 0; i < 4; ++i)
        m_tabs->AddItem(QString::fromUtf8(pictureNames[i]), strings::Load(32785 + i));

    records::RecordStore& store = *m_own.records;
    LoginServices login{m_own.manager, *m_own.config,   m_board,        *m_own.ui,
                        *this,         *m_own.messages, &store.Clock(), m_services.timings};
    m_loginPage = new CLoginDlg(login, this);
    m_context = std::make_unique<ClientContext>(
        ClientContext{*m_own.config, *m_own.manager, m_loginPage->Control(), store, *m_own.messages,
                      *m_own.opener, *m_own.ui, store.Clock()});
    m_commands.Attach(*m_loginPage, *m_context);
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

void CMainDlg::BuildLayout()
{
    m_ad = new AdPane(m_services.withBrowser, this);
    m_ad->setFixedHeight(118);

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
    layout->addWidget(m_menus->MenuBar());
    layout->addWidget(m_menus->ToolBar());
    layout->addWidget(m_labels);
    layout->addLayout(pages, 1);
    layout->addWidget(m_ad);
}

void CMainDlg::BuildTray()
{
    m_tray = new MainTray(m_board, *m_menus, m_services.trayExists, m_own.desktopNotifier, this);
    TrayIcon* icon = &m_tray->Icon();
    connect(icon, &TrayIcon::doubleClicked, this, [this] { OnTrayDoubleClick(); });
    connect(icon, &TrayIcon::availabilityChanged, this,
            [this](bool available) { ApplyWindowFlags(available); });
    m_tray->Add();
    // The tray icon stands for the window: no taskbar or pager entry then.
    new TaskbarHints(*this, [this] { return m_tray != nullptr && m_tray->Icon().Available(); });
}

void CMainDlg::OnCommand(int command)
{
    m_commands.Run(command);
}

void CMainDlg::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    if (!m_initialised)
        return;
    qApp->removeEventFilter(this);
    m_dock->Stop();
    m_timer4.stop();
    if (m_netTypeWatcher)
        m_netTypeWatcher->Stop();
    // From here the watchers' notices are dropped instead of waiting for
    // this thread, which is about to wait for them.
    m_own.ui->Close();
    // Ends a dial under way, waits for the connection threads, closes the
    // online record and hangs up.
    m_loginPage->Shutdown();
    m_commands.StopUpdateCheck();
    if (m_tray != nullptr)
        m_tray->Icon().Remove();
    halvex::SetMainWindow(nullptr);
    halvex::SetMessageBox(nullptr);
    setProperty("ADSL拨号客户端", QVariant());
}

std::string CMainDlg::StatusLineText()
{
    return m_board.Text(IStatusSink::kStatusLine);
}

void CMainDlg::OnConnected()
{
    m_board.SetConnectedByClient(true);
    m_ad->Navigate(QUrl(QString::fromStdString(links::ConnectedAdPage())),
                   QUrl::fromLocalFile(QString::fromStdString(links::LocalConnectedAdPage())));
    m_own.notifier->Notify("ADSL拨号客户端已连接"_gbk, net::HostSpeedText(), 100);
    m_tray->ShowConnected();
}

void CMainDlg::OnDisconnected()
{
    m_board.SetConnectedByClient(false);
    m_own.notifier->Notify(std::string(), "ADSL拨号客户端连接已断开"_gbk, 100);
    m_tray->ShowConnected();
}

TrayIcon* CMainDlg::Tray() const
{
    return m_tray != nullptr ? &m_tray->Icon() : nullptr;
}

void CMainDlg::OnTrayDoubleClick()
{
    m_dock->StartShowSlide();
    BringForward();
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
    m_tray->Sync();
}

void CMainDlg::enterEvent(QEnterEvent* event)
{
    QDialog::enterEvent(event);
    m_dock->OnPointerOver();
}

void CMainDlg::Minimise()
{
    m_dock->Stop();
    if (m_tray != nullptr && m_tray->Icon().Available()) {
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
    m_dock->Stop();
    if (m_tray != nullptr && m_tray->Icon().Available())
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
