// Cold start of the client's window against an empty window embedding the
// same browser, and the time from the log-in click to the status line
// "已经成功地建立了连接" against the real line service with a dial that
// takes no time, with the timings the client ships with.
//
// "First paint" on the offscreen platform: the first paint event that
// reaches the top-level window, once Qt has created, laid out and painted
// its widgets into the window's backing store. The offscreen platform shows
// nothing, and the browser's page renders in Chromium's own processes
// afterwards, so its content is not part of the figure on either side.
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
#include "platform/ras/LineServiceClient.h"
#include "platform/system/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

QString g_folder;

// The program files the window reads, copied into a program folder.
void PrepareFolder(QTemporaryDir& dir)
{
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

struct Spread
{
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread SpreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

// The nearest-rank percentile, p in (0, 100].
double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// Cold starts of both programs, the order swapped every round so that
// neither always runs on the cache the other warmed. False when a probe
// failed.
bool MeasureColdStarts(int rounds, std::vector<double>& client, std::vector<double>& empty)
{
    for (int round = 0; round < rounds; ++round) {
        const bool clientFirst = round % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isClient = (k == 0) == clientFirst;
            const double seconds = RunProbe(isClient ? "client" : "empty");
            if (seconds < 0)
                return false;
            (isClient ? client : empty).push_back(seconds);
        }
    }
    return true;
}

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

// The real line service in a private folder of its own below `parent`,
// reached through the client's own backend, with the demo account and no
// dial or hang-up time.
class PrivateLineService
{
public:
    explicit PrivateLineService(const std::string& parent)
    {
        std::string folder = parent + "/kwb-XXXXXX"; // short: socket paths have a small limit
        if (::mkdtemp(folder.data()) == nullptr)
            return;
        m_folder = folder + '/';
        ras::LineServiceClient::Options options;
        options.folder = m_folder;
        options.program = std::string(KORVANEL_DIST_DIR) + "/korvanel-lined";
        m_client = std::make_shared<ras::LineServiceClient>(options);
        m_ready = m_client->EnsureRunning() == ras::kSuccess &&
                  m_client->AddAccount("demo", "demo1234") == ras::kSuccess &&
                  m_client->SetDialDelay(std::chrono::milliseconds(0)) == ras::kSuccess &&
                  m_client->SetHangUpDelay(std::chrono::milliseconds(0)) == ras::kSuccess;
    }
    ~PrivateLineService()
    {
        if (m_client)
            m_client->Shutdown();
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    PrivateLineService(const PrivateLineService&) = delete;
    PrivateLineService& operator=(const PrivateLineService&) = delete;

    bool Ready() const { return m_ready; }
    std::shared_ptr<ras::LineServiceClient> Backend() const { return m_client; }

private:
    std::string m_folder;
    std::shared_ptr<ras::LineServiceClient> m_client;
    bool m_ready = false;
};

// The click saves config.xml and the service saves its phone book, each
// through an atomic replace that waits for the disk: the figures are taken
// with the program folder and the service's folder on disk, as installed,
// and on tmpfs, where the CPU's share shows.
const char* const kMedia[] = {"/tmp", "/dev/shm"};
std::map<int, std::vector<double>> g_clicks;

void BM_ClickToConnected(benchmark::State& state)
{
    const int medium = static_cast<int>(state.range(0));
    QTemporaryDir dir(QString::fromLatin1(kMedia[medium]) + "/kwb-program-XXXXXX");
    if (!dir.isValid()) {
        state.SkipWithError("no program folder");
        return;
    }
    PrepareFolder(dir);
    sys::SetProgramFolderForTesting(dir.path().toStdString());
    PrivateLineService line(kMedia[medium]);
    if (!line.Ready()) {
        state.SkipWithError("the line service did not start");
        return;
    }
    ras::SetRasService(line.Backend());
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
            const double seconds = std::chrono::duration<double>(end - start).count();
            state.SetIterationTime(seconds);
            g_clicks[medium].push_back(seconds);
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
    sys::SetProgramFolderForTesting(g_folder.toStdString());
}
BENCHMARK(BM_ClickToConnected)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    PrepareFolder(dir);
    g_folder = dir.path();
    sys::SetProgramFolderForTesting(dir.path().toStdString());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [medium, clicks] : g_clicks)
        std::printf("log-in click to connected, real line service, shipped timings, folders in "
                    "%s, %zu clicks: p50 %.2f ms, p99 %.2f ms (goal: p99 at most 20 ms)\n",
                    kMedia[medium], clicks.size(), Percentile(clicks, 50) * 1000,
                    Percentile(clicks, 99) * 1000);
    std::vector<double> client;
    std::vector<double> empty;
    constexpr int kRounds = 12;
    if (!MeasureColdStarts(kRounds, client, empty)) {
        std::printf("cold start: a probe failed\n");
        return 1;
    }
    const Spread c = SpreadOf(client);
    const Spread e = SpreadOf(empty);
    std::printf("cold start to first paint, %d runs each in alternating order (median, min-max):\n"
                "  client main window            %6.1f ms (%.1f-%.1f)\n"
                "  empty window with the browser %6.1f ms (%.1f-%.1f)\n"
                "  ratio of the medians %.2f (goal: at most 2)\n",
                kRounds, c.median * 1000, c.low * 1000, c.high * 1000, e.median * 1000,
                e.low * 1000, e.high * 1000, c.median / e.median);
    return 0;
}
