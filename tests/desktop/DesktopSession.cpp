#include "DesktopSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <sys/prctl.h>
#include <unistd.h>

namespace desktop {
namespace {

namespace fs = std::filesystem;

// A panel whose notification area stands at its right end; the taskbar
// beside it shows which windows ask for an entry.
QByteArray PanelConfig(bool tray)
{
    QByteArray rc = "rounded = 0\n"
                    "border_width = 0\n"
                    "background_color = #3a1458 100\n"
                    "border_color = #000000 0\n"
                    "rounded = 3\n"
                    "border_width = 0\n"
                    "background_color = #7b3fc4 100\n"
                    "border_color = #000000 0\n"
                    "panel_size = 100% 30\n"
                    "panel_position = bottom center horizontal\n"
                    "panel_background_id = 1\n"
                    "panel_padding = 4 2 4\n"
                    "task_text = 1\n"
                    "task_icon = 1\n"
                    "task_background_id = 2\n"
                    "task_font_color = #ffffff 100\n"
                    "task_maximum_size = 160 26\n"
                    "systray_padding = 4 2 6\n"
                    "systray_icon_size = 22\n";
    rc += tray ? "panel_items = TS\n" : "panel_items = T\n";
    return rc;
}

bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

// Where the build put the program and its tools.
QString DistFolder()
{
    return QString::fromUtf8(KORVANEL_DIST_DIR);
}

QString ShotTool()
{
    return QString::fromUtf8(KORVANEL_DESKTOP_SHOT);
}

} // namespace

DesktopSession::DesktopSession()
{
    // Services whose starter lets go of them become our children, so that
    // they are reaped.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Short: the line service's socket path has a small limit.
    char tmpl[] = "/tmp/kdl-XXXXXX";
    if (::mkdtemp(tmpl) != nullptr)
        m_lineDir = std::string(tmpl) + '/';
}

DesktopSession::~DesktopSession()
{
    EndProcess(m_client, true);
    if (!m_lineDir.empty() && m_xvfb)
        Line({QStringLiteral("stop")});
    EndProcess(m_panel, false);
    EndProcess(m_wm, false);
    EndProcess(m_xvfb, false);
    if (!m_lineDir.empty()) {
        std::error_code ignored;
        fs::remove_all(m_lineDir, ignored);
    }
}

bool DesktopSession::Fail(const QString& why)
{
    m_error = why;
    return false;
}

bool DesktopSession::Start(const DesktopOptions& options)
{
    if (!m_program.isValid() || !m_home.isValid() || m_lineDir.empty())
        return Fail(QStringLiteral("no temporary folder"));
    fs::permissions(m_home.path().toStdString(), fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(m_lineDir, fs::perms::owner_all, fs::perm_options::replace);
    m_env = QProcessEnvironment::systemEnvironment();
    // Nothing of the user's desktop: no session bus (the tray is the
    // panel's), no configuration of the window manager or panel.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                             "XDG_CURRENT_DESKTOP", "XAUTHORITY", "SESSION_MANAGER"})
        m_env.remove(QString::fromLatin1(name));
    m_env.insert(QStringLiteral("HOME"), m_home.path());
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/.config"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    m_env.insert(QStringLiteral("KORVANEL_RUNTIME_DIR"), m_home.path());
    m_env.insert(QStringLiteral("KORVANEL_LINE_DIR"), QString::fromStdString(m_lineDir));
    if (!PrepareProgramFolder() || !StartDisplay(options) || !StartWindowManager())
        return false;
    if (options.panel && !StartPanel(options.tray))
        return false;
    return StartLineService();
}

bool DesktopSession::PrepareProgramFolder()
{
    // The programs and read-only files; no settings or logs of earlier runs.
    const QStringList state = {QStringLiteral("config.xml"), QStringLiteral("error.txt"),
                               QStringLiteral("*.ini")};
    const QDir dist(DistFolder());
    for (const QString& name : dist.entryList(QDir::Files)) {
        if (QDir::match(state, name))
            continue;
        if (!QFile::copy(dist.filePath(name), m_program.filePath(name)))
            return Fail(QStringLiteral("cannot copy ") + name);
        if (QFileInfo(dist.filePath(name)).isExecutable())
            QFile::setPermissions(m_program.filePath(name),
                                  QFile::permissions(dist.filePath(name)));
    }
    if (!QFile::exists(m_program.filePath(QStringLiteral("Korvanel"))))
        return Fail(QStringLiteral("the build has no Korvanel"));
    return true;
}

bool DesktopSession::StartDisplay(const DesktopOptions& options)
{
    // -displayfd: the server takes the first free display number and says
    // which on its standard output.
    m_xvfb = std::make_unique<QProcess>();
    m_xvfb->setProcessEnvironment(m_env);
    m_xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    m_xvfb->start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(options.width).arg(options.height),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_xvfb->waitForStarted(5000))
        return Fail(QStringLiteral("Xvfb did not start (is the xvfb package installed?)"));
    QByteArray number;
    QElapsedTimer t;
    t.start();
    while (!number.contains('\n') && t.elapsed() < 10000) {
        if (m_xvfb->state() != QProcess::Running)
            return Fail(QStringLiteral("Xvfb ended: ") +
                        QString::fromLocal8Bit(m_xvfb->readAllStandardError()));
        m_xvfb->waitForReadyRead(100);
        number += m_xvfb->readAllStandardOutput();
    }
    if (!number.contains('\n'))
        return Fail(QStringLiteral("Xvfb named no display"));
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    m_env.insert(QStringLiteral("DISPLAY"), m_display);
    return true;
}

bool DesktopSession::StartWindowManager()
{
    m_wm = std::make_unique<QProcess>();
    m_wm->setProcessEnvironment(m_env);
    m_wm->setStandardOutputFile(QProcess::nullDevice());
    m_wm->setStandardErrorFile(QProcess::nullDevice());
    m_wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_wm->waitForStarted(5000))
        return Fail(QStringLiteral("openbox did not start (is the openbox package installed?)"));
    // The manager is up once it has named itself on the root window.
    const bool up = WaitUntil(
        [this] {
            return Run(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .out.contains(QLatin1String("window id"));
        },
        10000);
    return up || Fail(QStringLiteral("openbox did not take the display"));
}

bool DesktopSession::StartPanel(bool tray)
{
    EndProcess(m_panel, false);
    const QString rc = m_home.filePath(QStringLiteral("tint2rc"));
    if (!WriteFile(rc, PanelConfig(tray)))
        return Fail(QStringLiteral("cannot write the panel's configuration"));
    m_panel = std::make_unique<QProcess>();
    m_panel->setProcessEnvironment(m_env);
    m_panel->setStandardOutputFile(QProcess::nullDevice());
    m_panel->setStandardErrorFile(QProcess::nullDevice());
    m_panel->start(QStringLiteral("tint2"), {QStringLiteral("-c"), rc});
    if (!m_panel->waitForStarted(5000))
        return Fail(QStringLiteral("tint2 did not start (is the tint2 package installed?)"));
    const bool up = WaitUntil(
        [this] {
            for (const XWindow& w : Windows())
                if (w.title == QLatin1String("tint2") && IsMapped(w.id))
                    return true;
            return false;
        },
        10000);
    if (!up)
        return Fail(QStringLiteral("the panel did not show"));
    // The notification area is there once the panel owns its selection,
    // which it announces on the root window's manager message; the panel's
    // own window list says the same in practice a moment later.
    QThread::msleep(300);
    return true;
}

bool DesktopSession::StartLineService()
{
    const ToolResult started = Line({QStringLiteral("start")});
    if (started.code != 0)
        return Fail(QStringLiteral("the line service did not start: ") + started.out);
    const ToolResult accounts = Line({QStringLiteral("accounts")});
    if (!accounts.out.split(QLatin1Char('\n')).contains(QString::fromLatin1(kDemoUser)))
        return Fail(QStringLiteral("the line service has no demo account"));
    return true;
}

bool DesktopSession::WriteProgramFile(const QString& name, const QByteArray& content)
{
    return WriteFile(m_program.filePath(name), content);
}

QByteArray DesktopSession::ProgramFile(const QString& name) const
{
    QFile file(m_program.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QProcessEnvironment DesktopSession::ClientEnvironment() const
{
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Xvfb has no GPU; Chromium draws in software without trying one.
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    return env;
}

bool DesktopSession::StartClient(const QStringList& arguments)
{
    EndProcess(m_client, true);
    m_clientLog.clear();
    m_client = std::make_unique<QProcess>();
    m_client->setProcessEnvironment(ClientEnvironment());
    m_client->setWorkingDirectory(m_home.path());
    m_client->setStandardOutputFile(QProcess::nullDevice());
    // Its own process group, so that Chromium's helpers end with it.
    m_client->setChildProcessModifier([] { ::setpgid(0, 0); });
    m_client->start(m_program.filePath(QStringLiteral("Korvanel")), arguments);
    return m_client->waitForStarted(5000);
}

bool DesktopSession::ClientRunning() const
{
    return m_client && m_client->state() == QProcess::Running;
}

qint64 DesktopSession::ClientPid() const
{
    return m_client ? m_client->processId() : 0;
}

int DesktopSession::WaitClientEnd(int ms)
{
    if (!m_client)
        return -1;
    if (m_client->state() != QProcess::NotRunning && !m_client->waitForFinished(ms))
        return -1;
    if (m_client->exitStatus() != QProcess::NormalExit)
        return -1;
    return m_client->exitCode();
}

QString DesktopSession::ClientLog()
{
    if (m_client)
        m_clientLog += m_client->readAllStandardError();
    return QString::fromLocal8Bit(m_clientLog);
}

void DesktopSession::EndProcess(std::unique_ptr<QProcess>& process, bool group)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        const auto pid = static_cast<pid_t>(process->processId());
        if (group)
            ::kill(-pid, SIGTERM);
        else
            process->terminate();
        if (!process->waitForFinished(3000)) {
            if (group)
                ::kill(-pid, SIGKILL);
            process->kill();
            process->waitForFinished(3000);
        }
    }
    if (process.get() == m_client.get())
        m_clientLog += process->readAllStandardError();
    process.reset();
}

void DesktopSession::Trace(const QString& what)
{
    // KORVANEL_DESKTOP_TRACE=1 shows every step with its time.
    static const bool on = qEnvironmentVariableIsSet("KORVANEL_DESKTOP_TRACE");
    static QElapsedTimer clock;
    if (!on)
        return;
    if (!clock.isValid())
        clock.start();
    std::cerr << clock.elapsed() << " ms: " << what.toStdString() << '\n';
}

ToolResult DesktopSession::Run(const QString& program, const QStringList& arguments, int ms)
{
    // Window names in UTF-8, whatever the test's locale.
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return RunWith(env, program, arguments, ms);
}

ToolResult DesktopSession::RunProgram(const QString& program, const QStringList& arguments, int ms)
{
    return RunWith(ClientEnvironment(), program, arguments, ms);
}

ToolResult DesktopSession::RunWith(const QProcessEnvironment& env, const QString& program,
                                   const QStringList& arguments, int ms)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    ToolResult r;
    if (!p.waitForStarted(5000))
        return r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(1000);
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAll());
    Trace(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
          QStringLiteral(" -> %1").arg(r.code));
    return r;
}

ToolResult DesktopSession::Line(const QStringList& arguments)
{
    return Run(m_program.filePath(QStringLiteral("korvanel-line")), arguments, 15000);
}

bool DesktopSession::WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done())
            return true;
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
}

void DesktopSession::Pause(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

// ---------------------------------------------------------------- windows

QList<XWindow> DesktopSession::Windows()
{
    // One walk of the whole tree; xdotool's search can stall while windows
    // come and go.
    QList<XWindow> all;
    const ToolResult r =
        Run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    static const QRegularExpression line(
        QStringLiteral("^(\\s*)(0x[0-9a-f]+) (?:\\(has no name\\)|\"(.*)\"): "
                       "\\((.*)\\)\\s+(\\d+)x(\\d+)\\+-?\\d+\\+-?"
                       "\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)$"));
    // The names of the windows above the current line, by indentation.
    QList<QPair<qsizetype, QString>> above;
    for (const QString& text : r.out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        const qsizetype indent = m.captured(1).size();
        while (!above.isEmpty() && above.last().first >= indent)
            above.removeLast();
        XWindow w;
        w.id = m.captured(2).toULong(nullptr, 16);
        w.title = m.captured(3);
        w.windowClass = m.captured(4);
        w.rect = QRect(m.captured(7).toInt(), m.captured(8).toInt(), m.captured(5).toInt(),
                       m.captured(6).toInt());
        w.topLevel = above.isEmpty();
        for (const auto& a : above)
            if (a.second == QLatin1String("tint2"))
                w.inPanel = true;
        all << w;
        above.append({indent, w.title});
    }
    return all;
}

unsigned long DesktopSession::FindWindow(const QString& title, int ms)
{
    unsigned long found = 0;
    WaitUntil(
        [&] {
            if (!ClientRunning())
                return true;
            // Qt's hidden group leader (no class) and the tray icon's window
            // (icon sized, in the panel) carry the program's title too.
            for (const XWindow& w : Windows())
                if (w.title == title && !w.windowClass.isEmpty() && !w.inPanel &&
                    w.rect.width() > 32 && w.rect.height() > 32) {
                    found = w.id;
                    return true;
                }
            return false;
        },
        ms);
    return found;
}

unsigned long DesktopSession::MainWindow(int ms)
{
    const unsigned long window = FindWindow(QString::fromUtf8(kMainTitle), ms);
    if (window != 0)
        WaitMapped(window, true, ms);
    return window;
}

bool DesktopSession::IsMapped(unsigned long window)
{
    const ToolResult r =
        Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    return r.code == 0 && r.out.contains(QLatin1String("Map State: IsViewable"));
}

bool DesktopSession::WaitMapped(unsigned long window, bool mapped, int ms)
{
    return WaitUntil([&] { return IsMapped(window) == mapped; }, ms);
}

QStringList DesktopSession::NetWmState(unsigned long window)
{
    const ToolResult r =
        Run(QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_STATE")});
    // "_NET_WM_STATE(ATOM) = _NET_WM_STATE_ABOVE, _NET_WM_STATE_SKIP_TASKBAR"
    const qsizetype eq = r.out.indexOf(QLatin1Char('='));
    if (r.code != 0 || eq < 0)
        return {};
    QStringList atoms;
    for (const QString& a : r.out.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        atoms << a.trimmed();
    return atoms;
}

QRect DesktopSession::Geometry(unsigned long window)
{
    const ToolResult r =
        Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    auto value = [&](const char* key) {
        const QRegularExpression re(QString::fromLatin1(key) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(r.out).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                 value("Height"));
}

// ---------------------------------------------------------------- input

void DesktopSession::MoveTo(QPoint screen)
{
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y())});
}

void DesktopSession::Click(QPoint screen, int button, int repeat)
{
    MoveTo(screen);
    // The pointer's arrival first, as a hand gives it, then the press.
    QThread::msleep(80);
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
         QStringLiteral("--delay"), QStringLiteral("120"), QString::number(button)});
}

void DesktopSession::ClickIn(unsigned long window, QPoint local, int button, int repeat)
{
    Click(Geometry(window).topLeft() + local, button, repeat);
}

void DesktopSession::Drag(QPoint from, QPoint to)
{
    MoveTo(from);
    QThread::msleep(80);
    Run(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QStringLiteral("1")});
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        MoveTo(from + (to - from) * i / steps);
        QThread::msleep(20);
    }
    Run(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
}

void DesktopSession::Key(const QString& keys)
{
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), keys});
}

void DesktopSession::Type(const QString& text)
{
    Run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

void DesktopSession::ClickClose(unsigned long window)
{
    // The caption's buttons, 20 x 18, stand 5 pixels from the right edge,
    // 3 apart, 4 from the top.
    ClickIn(window, QPoint(Geometry(window).width() - 15, 13));
}

void DesktopSession::ClickMinimise(unsigned long window)
{
    ClickIn(window, QPoint(Geometry(window).width() - 38, 13));
}

void DesktopSession::LogIn(unsigned long window, const QString& user, const QString& password)
{
    // Where the page puts its user box, password field and log-in button.
    ClickIn(window, QPoint(150, 256));
    Key(QStringLiteral("ctrl+a"));
    Type(user);
    ClickIn(window, QPoint(160, 290));
    Key(QStringLiteral("ctrl+a"));
    Type(password);
    ClickIn(window, QPoint(191, 359));
}

// ---------------------------------------------------------------- tray

unsigned long DesktopSession::TrayWindow()
{
    // The icon is a window of the client embedded into the panel.
    for (const XWindow& w : Windows())
        if (w.inPanel && w.windowClass.contains(QLatin1String("Korvanel")) && IsMapped(w.id))
            return w.id;
    return 0;
}

QRect DesktopSession::TrayIcon(int ms)
{
    QRect rect;
    WaitUntil(
        [&] {
            const unsigned long id = TrayWindow();
            if (id == 0)
                return false;
            rect = Geometry(id);
            return !rect.isEmpty();
        },
        ms);
    return rect;
}

void DesktopSession::DoubleClickTrayIcon()
{
    const QRect icon = TrayIcon();
    Click(icon.center(), 1, 2);
}

QList<unsigned long> DesktopSession::ShownPopups()
{
    // Menus are override-redirect windows straight under the root.
    QList<unsigned long> ids;
    for (const XWindow& w : Windows())
        if (w.topLevel && w.windowClass.contains(QLatin1String("Korvanel")) &&
            w.rect.height() > 40 && IsMapped(w.id))
            ids << w.id;
    return ids;
}

unsigned long DesktopSession::OpenTrayMenu()
{
    const QRect icon = TrayIcon();
    if (icon.isEmpty())
        return 0;
    const QList<unsigned long> before = ShownPopups();
    Click(icon.center(), 3);
    // The menu is a new pop-up window of the client.
    unsigned long menu = 0;
    WaitUntil(
        [&] {
            for (unsigned long id : ShownPopups())
                if (!before.contains(id))
                    menu = id;
            return menu != 0;
        },
        5000);
    return menu;
}

bool DesktopSession::ChooseTrayItem(int downs)
{
    const unsigned long menu = OpenTrayMenu();
    if (menu == 0)
        return false;
    QThread::msleep(150);
    if (downs < 0)
        Key(QStringLiteral("Up"));
    for (int i = 0; i < downs; ++i)
        Key(QStringLiteral("Down"));
    Key(QStringLiteral("Return"));
    return WaitMapped(menu, false, 3000);
}

bool DesktopSession::ChooseTrayExit()
{
    return ChooseTrayItem(-1);
}

// ---------------------------------------------------------------- line, files

QString DesktopSession::LineConnections()
{
    return Line({QStringLiteral("connections")}).out;
}

bool DesktopSession::WaitLine(const std::function<bool(const QString&)>& test, int ms)
{
    return WaitUntil([&] { return test(LineConnections()); }, ms);
}

bool DesktopSession::WaitLineUp(int ms)
{
    return WaitLine(
        [](const QString& list) {
            return list.contains(QLatin1String(" connected  entry=pppoe_quimbel_default_entry"));
        },
        ms);
}

bool DesktopSession::WaitLineDown(int ms)
{
    return WaitLine(
        [](const QString& list) { return list.trimmed() == QLatin1String("no connections"); }, ms);
}

unsigned long DesktopSession::ChooseToolsItem(unsigned long main, const QStringList& keys,
                                              const QString& title)
{
    ClickIn(main, QPoint(125, 12)); // the menu bar, so that the mnemonic reaches it
    Key(QStringLiteral("alt+t"));
    Pause(400);
    for (const QString& key : keys)
        Key(key);
    Key(QStringLiteral("Return"));
    const unsigned long window = FindWindow(title, 5000);
    if (window == 0 || !WaitMapped(window, true))
        return 0;
    Pause(400);
    return window;
}

QByteArray DesktopSession::RecordFiles()
{
    QByteArray all;
    const QDir records(ProgramFolder() + QStringLiteral("data/record"));
    for (const QString& name : records.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        QFile f(records.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

// ---------------------------------------------------------------- pictures

bool DesktopSession::SaveScreenshot(const QString& path)
{
    return Run(ShotTool(), {path}, 15000).code == 0;
}

QImage DesktopSession::Screenshot()
{
    const QString path = m_home.filePath(QStringLiteral("screen.png"));
    QFile::remove(path);
    if (!SaveScreenshot(path))
        return {};
    return QImage(path);
}

QImage DesktopSession::Screenshot(unsigned long window)
{
    const QRect g = Geometry(window);
    return Screenshot().copy(g);
}

} // namespace desktop
