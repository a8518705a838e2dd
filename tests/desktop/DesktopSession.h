#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>

namespace desktop {

// What the desktop of a session has.
struct DesktopOptions
{
    // A panel (tint2) at the bottom edge.
    bool panel = true;
    // The panel has a notification area.
    bool tray = true;
    int width = 1024;
    int height = 768;
};

// One window of the display's tree.
struct XWindow
{
    unsigned long id = 0;
    QString title;
    QString windowClass;   // WM_CLASS as xwininfo shows it: "name" "class"
    QRect rect;            // on the screen
    bool topLevel = false; // a child of the root (frames and pop-ups)
    bool inPanel = false;  // inside the panel's window (tray icons)
};

// The answer of one X tool.
struct ToolResult
{
    int code = -1;
    QString out;
};

// One X desktop of its own for a test, as a person has it: an Xvfb display
// (a free number, chosen by the server), the openbox window manager, a tint2
// panel with a notification area, the real line service with the demo
// account in a private folder, and a copy of the program folder with the
// real client. Everything started here is ended by the destructor.
// Acts through xdotool and looks through xwininfo, xprop and the line tool.
class DesktopSession
{
public:
    static constexpr const char* kMainTitle = "ADSL拨号客户端";
    static constexpr const char* kDemoUser = "demo";
    static constexpr const char* kDemoPassword = "demo123";

    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Starts the display, the window manager, the panel (as asked), the
    // line service and the program folder. False with Error() set when a
    // part could not be started.
    bool Start(const DesktopOptions& options = {});
    const QString& Error() const { return m_error; }
    // ":N"
    QString Display() const { return m_display; }
    // The program folder copy, with a trailing '/'.
    QString ProgramFolder() const { return m_program.path() + QLatin1Char('/'); }
    // Writes a file of the program folder (e.g. Korvanel.ini) before the
    // client starts.
    bool WriteProgramFile(const QString& name, const QByteArray& content);
    // A file of the program folder as it is now (e.g. config.xml); empty
    // when it cannot be read.
    QByteArray ProgramFile(const QString& name) const;

    // The panel; for a tray that appears after the client.
    bool StartPanel(bool tray = true);

    // The client: starts it, tells whether it still runs, waits for its end.
    bool StartClient(const QStringList& arguments = {});
    bool ClientRunning() const;
    // Its exit code once ended within `ms`; -1 when it still runs or was
    // killed by a signal.
    int WaitClientEnd(int ms);
    // The client's error output so far (Qt's and Chromium's notes).
    QString ClientLog();
    qint64 ClientPid() const;

    // Every window of the display.
    QList<XWindow> Windows();
    // The X id of a top-level window of the client titled `title`; 0 when
    // none came within `ms`. Hidden windows count.
    unsigned long FindWindow(const QString& title, int ms = 15000);
    // The main window, mapped and settled.
    unsigned long MainWindow(int ms = 20000);

    bool IsMapped(unsigned long window);
    bool WaitMapped(unsigned long window, bool mapped, int ms = 5000);
    // The window's _NET_WM_STATE atoms, e.g. "_NET_WM_STATE_SKIP_TASKBAR".
    QStringList NetWmState(unsigned long window);
    // The outer rectangle on the screen.
    QRect Geometry(unsigned long window);

    // Input as a person gives it.
    void MoveTo(QPoint screen);
    void Click(QPoint screen, int button = 1, int repeat = 1);
    // A point relative to the window's top left corner.
    void ClickIn(unsigned long window, QPoint local, int button = 1, int repeat = 1);
    void Drag(QPoint from, QPoint to);
    // X key names, e.g. "Return", "Down", "ctrl+a".
    void Key(const QString& keys);
    void Type(const QString& text);

    // The main window's caption buttons.
    void ClickClose(unsigned long window);
    void ClickMinimise(unsigned long window);

    // Fills the main window's login page (the first tab) and clicks its
    // log-in button, as a person does.
    void LogIn(unsigned long window, const QString& user = QString::fromLatin1(kDemoUser),
               const QString& password = QString::fromLatin1(kDemoPassword));

    // The client's icon in the panel's notification area: its rectangle on
    // the screen, empty when it is not there within `ms`.
    QRect TrayIcon(int ms = 10000);
    void DoubleClickTrayIcon();
    // Right-clicks the icon; the menu's window, 0 when none opened.
    unsigned long OpenTrayMenu();
    // Opens the tray menu with a right click and chooses an item with the
    // keyboard: `downs` presses of Down (greyed items and separators are
    // skipped, as for a person), then Return. False when no menu opened.
    bool ChooseTrayItem(int downs);
    // "退出", the last item, chosen with one Up press.
    bool ChooseTrayExit();
    // Opens the main window's "工具(&T)" menu by its mnemonic, presses `keys`
    // from its first item, then Return; the window titled `title` once it
    // is on the screen, 0 when none came.
    unsigned long ChooseToolsItem(unsigned long main, const QStringList& keys,
                                  const QString& title);

    // The line tool on this desktop's line service, e.g. {"set-dial-delay", "2000"}.
    ToolResult Line(const QStringList& arguments);
    // The line: the output of `korvanel-line connections`.
    QString LineConnections();
    // Waits until the line's connection list satisfies `test`.
    bool WaitLine(const std::function<bool(const QString&)>& test, int ms = 15000);
    // The default entry is connected / no connection is listed.
    bool WaitLineUp(int ms = 15000);
    bool WaitLineDown(int ms = 15000);
    // The month record files' text (CP936 bytes), all of them.
    QByteArray RecordFiles();

    // The whole screen, or one window's rectangle of it.
    QImage Screenshot();
    QImage Screenshot(unsigned long window);
    bool SaveScreenshot(const QString& path);

    // Runs an X tool on this display.
    ToolResult Run(const QString& program, const QStringList& arguments, int ms = 10000);
    // Runs a Qt program of ours on this display as the client runs.
    ToolResult RunProgram(const QString& program, const QStringList& arguments, int ms);

    // Polls `done` every 20 ms for up to `ms`.
    static bool WaitUntil(const std::function<bool()>& done, int ms);
    static void Pause(int ms);
    // With KORVANEL_DESKTOP_TRACE set, one line of `what` on standard error.
    static void Trace(const QString& what);

private:
    bool StartDisplay(const DesktopOptions& options);
    bool StartWindowManager();
    bool StartLineService();
    bool PrepareProgramFolder();
    bool Fail(const QString& why);
    void EndProcess(std::unique_ptr<QProcess>& process, bool group);
    QProcessEnvironment ClientEnvironment() const;
    ToolResult RunWith(const QProcessEnvironment& env, const QString& program,
                       const QStringList& arguments, int ms);
    unsigned long TrayWindow();
    QList<unsigned long> ShownPopups();

    QString m_error;
    QString m_display;
    QTemporaryDir m_program;
    QTemporaryDir m_home;
    std::string m_lineDir;
    QProcessEnvironment m_env;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_wm;
    std::unique_ptr<QProcess> m_panel;
    std::unique_ptr<QProcess> m_client;
    QByteArray m_clientLog;
};

} // namespace desktop
