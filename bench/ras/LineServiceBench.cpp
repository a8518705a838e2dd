// The line service through its real process, as the client meets it, with
// 10, 1,000, 4,000 and 10,000 other connections open:
//   a Dial + HangUp-until-ERROR_INVALID_HANDLE cycle with zero dial time
//   (goal: median <= 0.3 ms at every size), and EnumConnections listing them
//   all (goal: <= 0.1 us per listed connection); a change of a setting with
//   as many entries in the phone book (goal: flat, <= 0.3 ms); besides, a
//   notification reaching a waiting thread (goal: <= 5 ms). Each prints its
//   median, its goal and their ratio.
#include "platform/ras/LineFolder.h"
#include "platform/ras/LineServiceClient.h"
#include "platform/system/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace ras;
using Clock = std::chrono::steady_clock;

const std::string kEntry = "pppoe_quimbel_default_entry";

// One service in a private folder for the whole run, killed at the end.
class BenchService
{
public:
    BenchService()
    {
        char tmpl[] = "/dev/shm/klb-XXXXXX"; // memory: the phone book is rewritten often
        if (!::mkdtemp(tmpl))
            std::abort();
        m_folder = std::string(tmpl) + '/';
        LineServiceClient::Options o;
        o.folder = m_folder;
        o.program = std::string(KORVANEL_DIST_DIR) + "/korvanel-lined";
        m_client = std::make_unique<LineServiceClient>(o);
        if (m_client->SetDialDelay(std::chrono::milliseconds(0)) != kSuccess ||
            m_client->SetHangUpDelay(std::chrono::milliseconds(0)) != kSuccess)
            std::abort();
        RasEntry e;
        e.deviceType = "pppoe";
        e.deviceName = "WAN Miniport (PPPOE)";
        e.entryType = kRasetBroadband;
        if (m_client->SetEntryProperties(kEntry, e) != kSuccess)
            std::abort();
    }
    ~BenchService()
    {
        m_client->Shutdown();
        m_client.reset();
        std::string pid;
        if (sys::ReadWholeFile(line::ServiceLockPath(m_folder), pid) && std::atoi(pid.c_str()) > 0)
            ::kill(std::atoi(pid.c_str()), SIGKILL);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    LineServiceClient& Client() { return *m_client; }
    LineServiceClient::Options Options() const
    {
        LineServiceClient::Options o;
        o.folder = m_folder;
        o.autoStart = false;
        return o;
    }

private:
    std::string m_folder;
    std::unique_ptr<LineServiceClient> m_client;
};

BenchService& Service()
{
    static BenchService service;
    return service;
}

// Median and p99 of the samples, their goal and the ratio, named with the
// samples' unit.
void Report(benchmark::State& state, std::vector<double>& samples, double goal,
            const std::string& unit = "ms")
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const double median = samples[samples.size() / 2];
    const double p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["median_" + unit] = median;
    state.counters["p99_" + unit] = p99;
    state.counters["goal_" + unit] = goal;
    state.counters["median/goal"] = median / goal;
}

// Exactly `count` other connections open, each on an entry of its own.
bool OpenLines(std::size_t count)
{
    static std::vector<HRASCONN> open;
    LineServiceClient& line = Service().Client();
    RasEntry e;
    e.deviceType = "pppoe";
    e.deviceName = "WAN Miniport (PPPOE)";
    while (open.size() < count) {
        const std::string entry = "bench line " + std::to_string(open.size());
        HRASCONN h = 0;
        if (line.SetEntryProperties(entry, e) != kSuccess ||
            line.Dial({entry, "demo", "demo123"}, h) != kSuccess)
            return false;
        open.push_back(h);
    }
    while (open.size() > count) {
        line.HangUp(open.back());
        open.pop_back();
    }
    return true;
}

// Times `step` with state.range(0) other connections open, and reports its
// median and p99 against 0.3 ms.
template <class Step> void TimeWithLinesOpen(benchmark::State& state, Step step)
{
    if (!OpenLines(static_cast<std::size_t>(state.range(0)))) {
        state.SkipWithError("could not open the connections");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        step();
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1000);
    }
    Report(state, samples, 0.3);
}

// A change of a setting (the dial delay, set to what it is) with the phone
// book holding that many entries besides the benchmark's own: the change is
// on disk when it returns, and should cost the same whatever the size of
// the book (goal: median <= 0.3 ms, as a dial cycle). Entries are never
// removed, so this runs before everything else that opens lines.
void BM_SettingChange(benchmark::State& state)
{
    LineServiceClient& line = Service().Client();
    TimeWithLinesOpen(state, [&] {
        if (line.SetDialDelay(std::chrono::milliseconds(0)) != kSuccess)
            state.SkipWithError("the change failed");
    });
}
BENCHMARK(BM_SettingChange)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

void BM_DialHangUpCycle(benchmark::State& state)
{
    LineServiceClient& line = Service().Client();
    TimeWithLinesOpen(state, [&] {
        HRASCONN h = 0;
        if (line.Dial({kEntry, "demo", "demo123"}, h) != kSuccess)
            state.SkipWithError("dial failed");
        line.HangUp(h);
        RasConnStatus status;
        while (line.GetConnectStatus(h, status) != kErrorInvalidHandle) {
        }
    });
}
BENCHMARK(BM_DialHangUpCycle)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

// The operator drops the line on one thread; the time until the thread
// waiting on the disconnection event wakes.
void BM_NotificationReachesAWaitingThread(benchmark::State& state)
{
    LineServiceClient& line = Service().Client();
    LineServiceClient operatorSide(Service().Options());
    std::mutex mutex;
    std::condition_variable go;
    HRASCONN target = 0;
    bool quit = false;
    std::atomic<Clock::rep> droppedAt{0};
    std::thread dropper([&] {
        std::unique_lock lock(mutex);
        while (true) {
            go.wait(lock, [&] { return quit || target != 0; });
            if (quit)
                return;
            const HRASCONN h = target;
            target = 0;
            lock.unlock();
            droppedAt = Clock::now().time_since_epoch().count();
            operatorSide.DropConnection(h);
            lock.lock();
        }
    });
    std::vector<double> samples;
    for (auto _ : state) {
        HRASCONN h = 0;
        if (line.Dial({kEntry, "demo", "demo123"}, h) != kSuccess)
            state.SkipWithError("dial failed");
        auto ended = std::make_shared<sys::AutoResetEvent>();
        line.ConnectionNotification(h, kRasCnDisconnection, ended);
        {
            std::lock_guard lock(mutex);
            target = h;
        }
        go.notify_one();
        if (!ended->WaitFor(std::chrono::seconds(5)))
            state.SkipWithError("no notification");
        const auto woke = Clock::now();
        const std::chrono::duration<double> took =
            woke - Clock::time_point(Clock::duration(droppedAt.load()));
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1000);
    }
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    go.notify_one();
    dropper.join();
    Report(state, samples, 5.0);
}
BENCHMARK(BM_NotificationReachesAWaitingThread)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

// All open connections listed (capacity for all of them), per listed
// connection; and the short answer ERROR_BUFFER_TOO_SMALL that the client's
// watchers get with their capacity of 10. The third argument 1: into a new
// vector each time, as most callers list, instead of the same one again.
void BM_EnumConnections(benchmark::State& state)
{
    LineServiceClient& line = Service().Client();
    const auto open = static_cast<std::size_t>(state.range(0));
    const auto capacity = static_cast<std::size_t>(state.range(1));
    const bool fresh = state.range(2) != 0;
    if (!OpenLines(open)) {
        state.SkipWithError("could not open the connections");
        return;
    }
    std::vector<double> samples;
    std::vector<RasConn> conns;
    for (auto _ : state) {
        if (fresh)
            std::vector<RasConn>().swap(conns); // freed before the clock starts
        std::size_t count = 0;
        const auto start = Clock::now();
        const std::uint32_t result = line.EnumConnections(capacity, conns, count);
        const std::chrono::duration<double> took = Clock::now() - start;
        if (count != open || (result != kSuccess && result != kErrorBufferTooSmall))
            state.SkipWithError("wrong listing");
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1000);
    }
    if (capacity < open) {
        Report(state, samples, 1.0);
        return;
    }
    // Per listed connection, in microseconds.
    for (double& ms : samples)
        ms = ms * 1000 / static_cast<double>(open);
    Report(state, samples, 0.1, "us_per_conn");
}
BENCHMARK(BM_EnumConnections)
    ->Args({10, 10000, 0})
    ->Args({1000, 10000, 0})
    ->Args({4000, 10000, 0})
    ->Args({10000, 10000, 0})
    ->Args({1000, 10000, 1})
    ->Args({10000, 10000, 1})
    ->Args({10000, 10, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
