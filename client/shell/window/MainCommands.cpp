#include "client/shell/window/MainCommands.h"

#include "client/common/ClientLinks.h"
#include "client/common/QtUiThread.h"
#include "client/shell/window/CAboutDlg.h"
#include "client/shell/window/CLoginDlg.h"
#include "client/shell/window/CNoticeDlg.h"
#include "client/shell/window/Commands.h"
#include "client/shell/window/HelpViewer.h"
#include "client/storage/CConfigXml.h"
#include "client/update/UpdateCheck.h"
#include "library/ConnectManage.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/MessageBox.h"
#include "platform/system/Opener.h"
#include "platform/system/ProgramFolder.h"

using cp936::operator""_gbk;

MainCommands::MainCommands(QWidget& window, const MainDlgServices& services, const OwnServices& own,
                           WindowActions actions)
    : m_window(window), m_services(services), m_own(own), m_actions(std::move(actions)),
      m_windows(ClientWindows())
{
    for (const auto& [which, open] : m_services.windows)
        m_windows[which] = open;

    Bind({cmd::kConnect, cmd::kMenuLogin, cmd::kTrayLogin}, [this] { m_page->OnLogin(); });
    Bind({cmd::kDisconnect, cmd::kMenuLogout, cmd::kTrayLogout},
         [this] { m_page->OnDisconnect(); });
    Bind({cmd::kSettings, cmd::kMenuSettings}, [this] { OpenWindow(ClientWindow::Settings); });
    Bind({cmd::kUpgrade}, [this] { update::StartUpdater(m_services.startProgram); });
    Bind({cmd::kStatistics, cmd::kTrayStatus}, [this] { OpenWindow(ClientWindow::Statistics); });
    Bind({cmd::kUserManage}, [this] { OpenWindow(ClientWindow::UserManagement); });
    Bind({cmd::kDiagnose}, [this] { Diagnose(); });
    Bind({cmd::kRecordQuery}, [this] { OpenWindow(ClientWindow::RecordQuery); });
    Bind({cmd::kErrorLog}, [this] { m_own.opener->Open(sys::ProgramFolder() + "error.txt"); });
    Bind({cmd::kHelp}, [this] { ShowHelp(); });
    Bind({cmd::kAbout, cmd::kTrayAbout}, [this] { ShowAbout(); });
    Bind({cmd::kTrayShow}, [this] { m_actions.bringForward(); });
    Bind({cmd::kExit, cmd::kTrayExit}, [this] { m_actions.exit(); });
    Bind({kUpdateTrigger}, [this] { OnUpdateTrigger(); });
}

MainCommands::~MainCommands() = default;

void MainCommands::Attach(CLoginDlg& page, ClientContext& context)
{
    m_page = &page;
    m_context = &context;
}

void MainCommands::Bind(std::initializer_list<int> commands, std::function<void()> action)
{
    for (int command : commands)
        m_table[command] = action;
}

void MainCommands::Run(int command)
{
    const auto it = m_table.find(command);
    if (m_page != nullptr && it != m_table.end())
        it->second();
}

void MainCommands::OpenWindow(ClientWindow window)
{
    const auto it = m_windows.find(window);
    if (it != m_windows.end() && it->second)
        it->second(*m_context, &m_window);
}

void MainCommands::Diagnose()
{
    // With a line already up the probe has nothing to find: a notice.
    if (m_own.manager->CheckNet() == 1) {
        CNoticeDlg notice(&m_window);
        RunModal(notice);
        return;
    }
    OpenWindow(ClientWindow::Diagnosis);
}

int MainCommands::RunModal(QDialog& dialog)
{
    if (m_services.runModal)
        return m_services.runModal(dialog);
    return dialog.exec();
}

void MainCommands::ShowHelp()
{
    const std::string path = sys::ProgramFolder() + "help.chm";
    if (m_help == nullptr)
        m_help = new HelpViewer(&m_window);
    if (!m_help->OpenFile(path)) {
        m_own.messages->Show("拨号客户端帮助文件没找到！请确定帮助文件是否存在！"_gbk, "提示"_gbk,
                             sys::MbIcon::Error, sys::MbButtons::Ok);
        return;
    }
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void MainCommands::ShowAbout()
{
    const QString address = QString::fromStdString(links::MakerSite());
    CAboutDlg about(
        address, [this](const QString& url) { m_own.opener->Open(url.toStdString()); }, &m_window);
    RunModal(about);
}

void MainCommands::OnUpdateTrigger()
{
    if (m_services.updateCheck) {
        m_services.updateCheck();
        return;
    }
    if (!m_updateCheck) {
        CConfigXml* config = m_own.config;
        m_updateCheck = std::make_unique<update::CUpdateCheck>(
            *m_own.messages, *m_own.ui, [config] { return config->GetAutoUpdate(); },
            m_services.startProgram);
    }
    m_updateCheck->RunInBackground();
}

void MainCommands::StopUpdateCheck()
{
    m_updateCheck.reset();
}
