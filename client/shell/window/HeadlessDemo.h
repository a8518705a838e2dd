#pragma once

#include "client/shell/window/Notifier.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <string>

class CMainDlg;

// The client's run on a machine without a display: it logs in through the
// login page with the given account as a user would, prints what the
// window shows (status line, labels, tray and balloons) as the line comes
// up, and ends the program by its exit command. Started by the client when
// KORVANEL_DEMO_LOGIN names the user; the password is the first line of
// standard input, so it never appears in the environment or a process list.
// With KORVANEL_DEMO_EXIT_MS it runs the exit command that many
// milliseconds after the log-in click instead.
class HeadlessDemo : public QObject, public INotifier
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 30000;
    static constexpr int kLingerMs = 1500;

    HeadlessDemo(std::string user, std::string password);

    // Runs against an initialised window; the program's exit code comes
    // from ExitCode() once the window's loop has ended.
    void Start(CMainDlg& window);
    int ExitCode() const { return m_exitCode; }

    // The window's labels changed (UTF-8).
    void OnLabelChanged(int id, const QString& text);
    void Notify(const std::string& title, const std::string& text, int timeoutMs) override;

private:
    void Print(const QString& line);
    void PrintWindow();
    void Finish(int code);

    std::string m_user;
    std::string m_password;
    CMainDlg* m_window = nullptr;
    QElapsedTimer m_clock;
    QTimer m_timeout;
    bool m_connected = false;
    bool m_finished = false;
    int m_exitCode = 1;
};
