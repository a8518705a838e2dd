// Cold start of the client's window against an empty window embedding the
// same browser, and the time from the log-in click to the status line
// "已经成功地建立了连接" with a dial that takes no time.
#include "client/shell/window/CLoginDlg.h"
#include "client/shell/window/CMainDlg.h"
#include "client/shell/window/Commands.h"
#include "client/shell/window/MainMenus.h"
#include "client/shell/window/Notifier.h"
#include "client/shell/window/PasswordEdit.h"
#include "client/shell/window/PictureButton.h"
#include "client/shell/window/StatusLabels.h"
#include "client/storage/CConfigXml.h"
#include "library/ConnectManage.h"
#include "library/HalvexStart.h"
#include "platform/system/ProgramFolder.h"
#include "services/LineEngine.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <utility>

extern char** environ;

namespace {

QString g_folder;

void PrepareFolder(QTemporaryDir& dir)
{
    g_folder = dir.path();
    for (const char* file : {"DefaultAD.html", "help.chm"}) {
        std::error_code ec;
        std::filesystem::copy_file(std::string(KORVANEL_DIST_DIR) + "/" + file,
                                   dir.path().toStdString() + "/" + file, ec);
    }
}

// Wall time of one probe process, start to exit.
double RunProbe(const char* mode)
{
    const std::string folder = g_folder.toStdString();
    char* const args[] = {const_cast<char*>(KORVANEL_START_PROBE), const_cast<char*>(mode),
                          const_cast<char*>(folder.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, KORVANEL_START_PROBE, nullptr, nullptr, args, environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

// Mean cold start per probe mode, for the ratio printed at the end.
std::map<std::string, std::pair<double, int>> g_starts;

void BM_ColdStart(benchmark::State& state, const char* mode)
{
    for (auto _ : state) {
        const double seconds = RunProbe(mode);
        if (seconds < 0) {
            state.SkipWithError("the probe failed");
            return;
        }
        state.SetIterationTime(seconds);
        g_starts[mode].first += seconds;
        g_starts[mode].second += 1;
    }
}

double MeanStart(const char* mode)
{
    const auto it = g_starts.find(mode);
    if (it == g_starts.end() || it->second.second == 0)
        return 0;
    return it->second.first / it->second.second;
}
BENCHMARK_CAPTURE(BM_ColdStart, EmptyWindowWithBrowser, "empty")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ColdStart, ClientMainWindow, "client")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

class SilentNotifier : public INotifier
{
public:
    void Notify(const std::string&, const std::string&, int) override {}
};

template <typename F> bool PumpUntil(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

void BM_ClickToConnected(benchmark::State& state)
{
    auto engine = std::make_shared<lined::LineEngine>();
    engine->SetDevices({{"pppoe", "eth0"}});
    engine->AddAccount("demo", "demo1234");
    engine->SetDialDelay(std::chrono::milliseconds(0));
    engine->SetHangUpDelay(std::chrono::milliseconds(0));
    ras::SetRasService(engine);
    halvex::StartWithThisProgram();
    {
        CConnectManage manager;
        CConfigXml config;
        SilentNotifier notifier;
        MainDlgServices services;
        services.manager = &manager;
        services.config = &config;
        services.notifier = &notifier;
        services.trayExists = [] {
            return true;
        };
        services.withBrowser = false;
        services.updateCheck = [] {
        };
        services.timings.lookAgain = std::chrono::milliseconds(5);
        CMainDlg window(services);
        window.OnInitDialog();
        window.show();
        window.LoginPage()->UserBox()->setEditText(QStringLiteral("demo"));
        window.LoginPage()->PasswordField()->setText(QStringLiteral("demo1234"));
        QLabel* status = FindStatusLabel(window, IStatusSink::kStatusLine);
        const QString connected = QStringLiteral("已经成功地建立了连接");
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            window.LoginPage()->LoginButton()->click();
            if (!PumpUntil([&] { return status->text() == connected; }, 5000)) {
                state.SkipWithError("no connection");
                break;
            }
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            // Back to offline, outside the measurement.
            PumpUntil([&] { return window.Board().ConnectedByClient(); }, 5000);
            window.OnCommand(cmd::kDisconnect);
            PumpUntil(
                [&] {
                    return !window.Board().ConnectedByClient() &&
                           FindCommand(window, cmd::kConnect)->isEnabled() &&
                           status->text() != connected;
                },
                5000);
        }
        window.Shutdown();
    }
    ras::SetRasService(nullptr);
}
BENCHMARK(BM_ClickToConnected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    PrepareFolder(dir);
    sys::SetProgramFolderForTesting(dir.path().toStdString());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double empty = MeanStart("empty");
    const double client = MeanStart("client");
    if (empty > 0 && client > 0)
        std::printf("cold start: client %.1f ms, empty window with the browser %.1f ms, ratio %.2f "
                    "(goal: at most 2)\n",
                    client * 1000, empty * 1000, client / empty);
    return 0;
}
