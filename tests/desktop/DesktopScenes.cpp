// desktop-scenes OUTDIR - the pictures that need a real desktop, each on a
// desktop of its own (Xvfb, openbox, a tint2 panel with its tray, the line
// service): every window of the client rendered on the display, so that
// the advertisement pane shows its page, and whole-desktop scenes of the
// real program. A new scene is one row of the table below.
#include "DesktopSession.h"

#include <QDir>
#include <cstdio>
#include <functional>

namespace {

using desktop::DesktopSession;

// The window pictures of KorvanelScreenshots, taken on this display.
bool Windows(DesktopSession& desktop, const QString& out)
{
    const desktop::ToolResult r =
        desktop.RunProgram(QString::fromUtf8(KORVANEL_SCREENSHOTS), {out}, 120000);
    std::fputs(qPrintable(r.out), stdout);
    return r.code == 0;
}

// The whole screen: the panel with the tray icon, the window docked at the
// top edge after a log-in, the pointer resting on it.
bool DockedDesktop(DesktopSession& desktop, const QString& out)
{
    if (!desktop.StartClient())
        return false;
    const unsigned long window = desktop.MainWindow();
    if (window == 0)
        return false;
    desktop.LogIn(window);
    if (!desktop.WaitLineUp())
        return false;
    const QRect before = desktop.Geometry(window);
    const QPoint grab = before.topLeft() + QPoint(90, 12);
    desktop.Drag(grab, QPoint(grab.x() - 300, 4));
    DesktopSession::WaitUntil([&] { return desktop.Geometry(window).top() <= 0; }, 3000);
    desktop.MoveTo(desktop.Geometry(window).center());
    DesktopSession::Pause(2500); // the connected page and the tray icon settle
    return desktop.SaveScreenshot(out + QStringLiteral("/desktop-docked.png"));
}

struct Scene
{
    const char* name;
    std::function<bool(DesktopSession&, const QString&)> run;
};

const Scene kScenes[] = {
    {"windows", Windows},
    {"desktop-docked", DockedDesktop},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: desktop-scenes OUTDIR\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    int failures = 0;
    for (const Scene& scene : kScenes) {
        DesktopSession desktop;
        if (!desktop.Start()) {
            std::fprintf(stderr, "%s: %s\n", scene.name, qPrintable(desktop.Error()));
            ++failures;
            continue;
        }
        const bool ok = scene.run(desktop, out);
        std::printf("%s %s\n", ok ? "done" : "FAILED", scene.name);
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
