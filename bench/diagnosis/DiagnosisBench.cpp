// The diagnosis on this host: a full probe run (PCI scan with names,
// adapters, dial-up devices) against `lspci -nn` plus `ip -o addr` run in
// the same bench (goal: ours <= 1x their time, since the window blocks
// while it runs, twice per press); and, as root, the time to the first
// offer of an access concentrator (pppoe-server in a namespace of our own)
// for korvanel-pppoe-probe against `pppoe -A` of the same package (goal
// <= 1x). Prints the time ratios at the end.
#include "client/diagnosis/BroadbandProbe.h"
#include "client/diagnosis/SystemDiagnosisInputs.h"
#include "platform/system/MessageBox.h"
#include "services/LineEngine.h"
#include "tests/diagnosis/LineNamespaces.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class Silent : public sys::IMessageBox
{
public:
    sys::MbAnswer Show(const std::string&, const std::string&, sys::MbIcon, sys::MbButtons) override
    {
        return sys::MbAnswer::Ok;
    }
};

// Starts `args` with its output on a pipe; reads until a line starts with
// `prefix` (or the end), then kills it. Seconds to that line, or -1.
double SecondsToLine(const std::vector<std::string>& args, const std::string& prefix)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    std::string text;
    char buffer[512];
    double seconds = -1;
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.starts_with(prefix) || text.find("\n" + prefix) != std::string::npos) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
    }
    close(fds[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return seconds;
}

void BM_ProbeRun(benchmark::State& state)
{
    lined::LineEngine devices;
    diagnosis::SystemDiagnosisInputs inputs(devices);
    Silent box;
    std::ostringstream out;
    for (auto _ : state) {
        diagnosis::DiagnosisFindings findings;
        diagnosis::BroadbandProbe(inputs, box, out).Run(findings);
        benchmark::DoNotOptimize(findings);
    }
}

void BM_LspciAndIpAddr(benchmark::State& state)
{
    const std::string lspci = LineNamespaces::Which("lspci");
    const std::string ip = LineNamespaces::Which("ip");
    if (lspci.empty() || ip.empty()) {
        state.SkipWithError("lspci or ip is not installed");
        return;
    }
    for (auto _ : state) {
        std::string out;
        RunChild({lspci, "-nn"}, "", out);
        RunChild({ip, "-o", "addr"}, "", out);
        benchmark::DoNotOptimize(out);
    }
}

// One namespace pair with a concentrator for both concentrator benches.
LineNamespaces* Line(std::string& why)
{
    static std::unique_ptr<LineNamespaces> line;
    static std::string error;
    if (!line) {
        line = std::make_unique<LineNamespaces>();
        error = line->Create();
        if (error.empty())
            error = line->StartConcentrator("Bench-AC", "internet");
    }
    why = error;
    return error.empty() ? line.get() : nullptr;
}

void FirstOffer(benchmark::State& state, bool ours)
{
    std::string why;
    LineNamespaces* line = Line(why);
    if (line == nullptr) {
        state.SkipWithError(why.c_str());
        return;
    }
    const std::string ip = LineNamespaces::Which("ip");
    std::vector<std::string> args{ip, "netns", "exec", line->subscriberNs};
    if (ours) {
        args.insert(args.end(), {std::string(KORVANEL_DIST_DIR) + "/korvanel-pppoe-probe",
                                 "--timeout", "3000", line->subscriberIf});
    } else {
        args.insert(args.end(), {LineNamespaces::Which("pppoe"), "-I", line->subscriberIf, "-A"});
    }
    const std::string prefix = ours ? "pado\t" : "Access-Concentrator:";
    for (auto _ : state) {
        const double seconds = SecondsToLine(args, prefix);
        if (seconds < 0) {
            state.SkipWithError("no offer came");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_FirstOfferProbe(benchmark::State& state)
{
    FirstOffer(state, true);
}

void BM_FirstOfferPppoeA(benchmark::State& state)
{
    FirstOffer(state, false);
}

BENCHMARK(BM_ProbeRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_LspciAndIpAddr)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_FirstOfferProbe)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3);
BENCHMARK(BM_FirstOfferPppoeA)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3);

// Keeps the median of each benchmark's repetitions for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0 && run.aggregate_name == "median")
                m_seconds[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    void PrintRatio(const char* what, const std::string& ours, const std::string& reference) const
    {
        auto a = m_seconds.find(ours);
        auto b = m_seconds.find(reference);
        if (a == m_seconds.end() || b == m_seconds.end() || b->second <= 0) {
            std::printf("  %-56s not measured\n", what);
            return;
        }
        std::printf("  %-56s %.3f x  (goal <= 1)\n", what, a->second / b->second);
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMedian time of ours as a multiple of the reference's:\n");
    reporter.PrintRatio("probe run vs lspci -nn + ip -o addr", "BM_ProbeRun", "BM_LspciAndIpAddr");
    reporter.PrintRatio("first PADO: korvanel-pppoe-probe vs pppoe -A", "BM_FirstOfferProbe",
                        "BM_FirstOfferPppoeA");
    benchmark::Shutdown();
    return 0;
}
