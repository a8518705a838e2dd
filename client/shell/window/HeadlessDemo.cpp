#include "client/shell/window/HeadlessDemo.h"

#include "client/common/Gbk.h"
#include "client/shell/window/CLoginDlg.h"
#include "client/shell/window/CMainDlg.h"
#include "client/shell/window/Commands.h"
#include "client/shell/window/MainMenus.h"
#include "client/shell/window/PasswordEdit.h"
#include "client/shell/window/PictureButton.h"
#include "client/shell/window/StatusLabels.h"
#include "client/shell/window/TrayIcon.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const char* LabelName(int id)
{
    switch (id) {
    case IStatusSink::kStatusLine:
        return "状态栏";
    case IStatusSink::kNetworkState:
        return "当前状态";
    case IStatusSink::kConnectionName:
        return "连接名";
    case IStatusSink::kIpAddress:
        return "当前IP";
    default:
        return "标签";
    }
}

QString OneLine(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String(" / "))
        .replace(QLatin1Char('\n'), QLatin1String(" / "));
}

} // namespace

HeadlessDemo::HeadlessDemo(std::string user, std::string password)
    : m_user(std::move(user)), m_password(std::move(password))
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        Print(QStringLiteral("没有在 %1 秒内连接成功，程序退出。").arg(kTimeoutMs / 1000));
        Finish(1);
    });
}

void HeadlessDemo::Print(const QString& line)
{
    std::printf("[%6.2fs] %s\n", static_cast<double>(m_clock.elapsed()) / 1000.0,
                line.toUtf8().constData());
    std::fflush(stdout);
}

void HeadlessDemo::PrintWindow()
{
    for (int id : {int(IStatusSink::kNetworkState), int(IStatusSink::kConnectionName),
                   int(IStatusSink::kIpAddress), int(IStatusSink::kStatusLine)})
        Print(QStringLiteral("  %1：%2")
                  .arg(QString::fromUtf8(LabelName(id)),
                       OneLine(FindStatusLabel(*m_window, id)->text())));
    Print(QStringLiteral("  工具栏：登录连接%1，断开连接%2")
              .arg(FindCommand(*m_window, cmd::kConnect)->isEnabled() ? "可用" : "不可用",
                   FindCommand(*m_window, cmd::kDisconnect)->isEnabled() ? "可用" : "不可用"));
    Print(QStringLiteral("  托盘图标：%1，提示：%2")
              .arg(m_window->Tray()->IconId())
              .arg(OneLine(FromGbk(m_window->Tray()->Tooltip()))));
}

void HeadlessDemo::Start(CMainDlg& window)
{
    m_window = &window;
    m_clock.start();
    Print(QStringLiteral("ADSL拨号客户端已启动（无显示器，离屏运行）。窗口显示："));
    PrintWindow();
    Print(QStringLiteral("以用户 %1 登录……").arg(FromGbk(m_user)));
    m_timeout.start();
    CLoginDlg* page = window.LoginPage();
    page->UserBox()->setEditText(FromGbk(m_user));
    page->PasswordField()->setText(FromGbk(m_password));
    m_password.assign(m_password.size(), '\0');
    page->LoginButton()->click();
    // KORVANEL_DEMO_EXIT_MS: the exit comes that long after the click,
    // whatever the line is doing then (a slow dial, for example).
    if (const char* exitMs = std::getenv("KORVANEL_DEMO_EXIT_MS")) {
        QTimer::singleShot(std::max(0, std::atoi(exitMs)), this, [this] {
            Print(QStringLiteral("执行“退出”（%1 毫秒后）。").arg(m_clock.elapsed()));
            Finish(0);
        });
    }
}

void HeadlessDemo::OnLabelChanged(int id, const QString& text)
{
    if (m_window == nullptr || m_finished)
        return;
    Print(QStringLiteral("%1：%2").arg(QString::fromUtf8(LabelName(id)), OneLine(text)));
    if (id == IStatusSink::kStatusLine && text.startsWith(QStringLiteral("连接错误"))) {
        Print(QStringLiteral("拨号失败，程序退出。"));
        QTimer::singleShot(0, this, [this] { Finish(1); });
    }
}

void HeadlessDemo::Notify(const std::string& title, const std::string& text, int)
{
    if (m_window == nullptr || m_finished)
        return;
    Print(QStringLiteral("气泡通知：%1 %2").arg(FromGbk(title), FromGbk(text)).trimmed());
    if (m_connected || title.empty())
        return;
    m_connected = true;
    // Let the labels and the tray settle, show them, then exit as the
    // user's exit command does.
    QTimer::singleShot(kLingerMs, this, [this] {
        Print(QStringLiteral("连接已建立。窗口显示："));
        PrintWindow();
        Print(QStringLiteral("执行“退出”：挂断并关闭本次上网记录。"));
        Finish(0);
    });
}

void HeadlessDemo::Finish(int code)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timeout.stop();
    m_exitCode = code;
    m_window->OnCommand(cmd::kExit);
}
