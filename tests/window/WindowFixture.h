#pragma once

#include "client/shell/window/AdPane.h"
#include "client/shell/window/CLoginDlg.h"
#include "client/shell/window/CMainDlg.h"
#include "client/shell/window/CaptionBar.h"
#include "client/shell/window/DockController.h"
#include "client/shell/window/HelpViewer.h"
#include "client/shell/window/MainMenus.h"
#include "client/shell/window/Notifier.h"
#include "client/shell/window/PasswordEdit.h"
#include "client/shell/window/SkinTabBar.h"
#include "client/shell/window/StatusLabels.h"
#include "client/storage/CConfigXml.h"
#include "library/ConnectManage.h"
#include "library/HalvexStart.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/MessageBox.h"
#include "platform/system/Opener.h"
#include "platform/system/ProgramFolder.h"
#include "services/LineEngine.h"
#include "tests/support/RecordingMessageBox.h"
#include "tests/support/RecordingOpener.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Pumps events until `done` or `ms` have passed.
template <typename F> bool WaitFor(F done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

inline void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

struct RecordedBalloon
{
    std::string title;
    std::string text;
};

class RecordingNotifier : public INotifier
{
public:
    std::vector<RecordedBalloon> shown;
    void Notify(const std::string& title, const std::string& text, int) override
    {
        shown.push_back({title, text});
    }
};

// A temporary program folder with the read-only files, an in-process line
// engine with the demo account, the store and the manager, and the main
// window with every outside effect recorded.
class WindowFixture : public testing::Test
{
protected:
    static constexpr const char* kUser = "demo";
    static constexpr const char* kPassword = "demo1234";

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_programFolder = m_folder.path().toStdString() + "/";
        for (const char* file : {"DefaultAD.html", "help.chm"}) {
            std::error_code ec;
            std::filesystem::copy_file(std::string(KORVANEL_DIST_DIR) + "/" + file,
                                       m_programFolder + file, ec);
        }
        sys::SetProgramFolderForTesting(m_programFolder);
        m_engine = std::make_shared<lined::LineEngine>();
        m_engine->SetDevices({{"pppoe", "eth0"}});
        m_engine->AddAccount(kUser, kPassword);
        ras::SetRasService(m_engine);
        halvex::StartWithThisProgram();
        m_manager = std::make_unique<CConnectManage>();
        m_config = std::make_unique<CConfigXml>();
    }

    void TearDown() override
    {
        if (m_window) {
            m_window->Shutdown();
            m_window.reset();
        }
        m_manager.reset();
        m_config.reset();
        ras::SetRasService(nullptr);
        sys::SetProgramFolderForTesting({});
    }

    MainDlgServices Services()
    {
        MainDlgServices s;
        s.manager = m_manager.get();
        s.config = m_config.get();
        s.messages = &m_messages;
        s.notifier = &m_notifier;
        s.trayExists = [this] {
            return m_trayExists;
        };
        s.opener = &m_opener;
        s.startProgram = [this](const std::string& program) {
            m_started.push_back(program);
            return true;
        };
        s.updateCheck = [this] {
            ++m_updateChecks;
        };
        s.windows[ClientWindow::Diagnosis] = [this](ClientContext&, QWidget*) {
            ++m_diagnosisWindows;
        };
        s.runModal = [this](QDialog& dialog) {
            m_modals.push_back(dialog.metaObject()->className());
            if (auto* text = dialog.findChild<QLabel*>(QStringLiteral("text")))
                m_modalTexts.push_back(text->text().toStdString());
            return 0;
        };
        s.onTimer4 = [this] {
            ++m_timer4Ticks;
        };
        s.withBrowser = false;
        s.timings.lookAgain = std::chrono::milliseconds(10);
        s.timings.redialSecond = std::chrono::milliseconds(1);
        return s;
    }

    CMainDlg& Open()
    {
        m_window = std::make_unique<CMainDlg>(Services());
        m_window->OnInitDialog();
        m_window->show();
        QCoreApplication::processEvents();
        return *m_window;
    }

    void TypeAccount(const QString& user = QString::fromLatin1(kUser),
                     const QString& password = QString::fromLatin1(kPassword))
    {
        m_window->LoginPage()->UserBox()->setEditText(user);
        m_window->LoginPage()->PasswordField()->setText(password);
    }

    // The window's widgets, found as the desktop would show them.
    QLabel* Label(int id) const { return FindStatusLabel(*m_window, id); }
    QAction* ToolAction(int command) const { return FindCommand(*m_window, command); }
    QMenuBar* MenuBar() const { return m_window->findChild<QMenuBar*>(); }
    QToolBar* ToolBar() const { return m_window->findChild<QToolBar*>(); }
    QMenu* TrayMenu() const { return m_window->findChild<QMenu*>(QStringLiteral("trayMenu")); }
    SkinTabBar* Tabs() const { return m_window->findChild<SkinTabBar*>(); }
    AdPane* Advertisement() const { return m_window->findChild<AdPane*>(); }
    CaptionBar* Caption() const { return m_window->findChild<CaptionBar*>(); }
    HelpViewer* Help() const { return m_window->findChild<HelpViewer*>(); }
    // The item at `position` of pop-up `popup` of the menu bar, separators
    // counted.
    QAction* MenuItem(int popup, int position) const
    {
        const QList<QAction*> popups = MenuBar()->actions();
        if (popup < 0 || popup >= popups.size())
            return nullptr;
        const QList<QAction*> items = popups[popup]->menu()->actions();
        return position >= 0 && position < items.size() ? items[position] : nullptr;
    }
    // Tab 0 is the login page.
    QWidget* Page(int index) const
    {
        if (index == 0)
            return m_window->LoginPage();
        const char* const pages[] = {"shortcutPage", "servicesPage", "contactPage"};
        if (index < 0 || index > 3)
            return nullptr;
        return m_window->findChild<QWidget*>(QString::fromUtf8(pages[index - 1]));
    }
    // The exit commands' shutdown ran: the window no longer marks itself.
    bool ShutDown() const { return !m_window->property("ADSL拨号客户端").isValid(); }
    int Timer4Ticks() const { return m_timer4Ticks; }

    std::string Text(int id) const { return Label(id)->text().toStdString(); }

    bool WaitConnected()
    {
        return WaitFor([this] {
            return m_window->Board().ConnectedByClient() &&
                   Text(IStatusSink::kStatusLine) == "已经成功地建立了连接";
        });
    }

    // The handles of the engine's live connections.
    std::vector<ras::HRASCONN> LiveConnections()
    {
        std::vector<ras::HRASCONN> handles;
        for (const ras::LineConnectionInfo& c : m_engine->Snapshot().connections) {
            if (c.listed && c.state == ras::kRasConnStateConnected)
                handles.push_back(c.handle);
        }
        return handles;
    }

    QTemporaryDir m_folder;
    std::string m_programFolder;
    std::shared_ptr<lined::LineEngine> m_engine;
    std::unique_ptr<CConnectManage> m_manager;
    std::unique_ptr<CConfigXml> m_config;
    RecordingMessageBox m_messages{sys::MbAnswer::No};
    RecordingNotifier m_notifier;
    bool m_trayExists = true;
    std::vector<std::string> m_opened;
    RecordingOpener m_opener{m_opened};
    std::vector<std::string> m_started;
    std::vector<std::string> m_modals;
    std::vector<std::string> m_modalTexts;
    int m_updateChecks = 0;
    int m_diagnosisWindows = 0;
    int m_timer4Ticks = 0;
    std::unique_ptr<CMainDlg> m_window;
};
