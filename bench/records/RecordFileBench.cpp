// OpenOnlineRecord followed by CloseOnlineRecord on a month file that holds
// 10,000 entries, and reading plus writing that file's bytes once; the
// ratio of the two is printed at the end (goal: at most 3).

#include "client/records/LocalClock.h"
#include "client/records/OnlineRecordWriter.h"
#include "platform/system/AtomicFile.h"
#include "services/LineEngine.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kEntries = 10000;

class FixedClock : public records::ILocalClock
{
public:
    std::tm Now() const override
    {
        std::tm time{};
        time.tm_year = 2024 - 1900;
        time.tm_mon = 2;
        time.tm_mday = 5;
        time.tm_hour = 8;
        return time;
    }
};

struct Fixture
{
    Fixture()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvanel-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern + "/";
        path = folder + "2024-03.xml";
        bytes = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n";
        for (int i = 0; i < kEntries; ++i) {
            bytes += "<ITEM user=\"user" + std::to_string(i % 37) +
                     "\" start_time=\"2024-03-01 10:00:00\" end_time=\"2024-03-01 11:00:00\" "
                     "ip=\"10.64.0." +
                     std::to_string(2 + i % 200) +
                     "\" error_code=\"normal\" send=\"123456\" recv=\"7654321\"/>\r\n";
        }
        bytes += "</record>\r\n";
        ras::SetRasService(std::make_shared<lined::LineEngine>());
    }
    ~Fixture()
    {
        ras::SetRasService(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::string path;
    std::string bytes;
    FixedClock clock;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_OpenThenCloseRecord(benchmark::State& state)
{
    Fixture& f = TheFixture();
    records::OnlineRecordWriter writer(f.clock, f.folder);
    for (auto _ : state) {
        state.PauseTiming();
        sys::WriteFileAtomically(f.path, f.bytes);
        state.ResumeTiming();
        benchmark::DoNotOptimize(writer.OpenOnlineRecord("alice"));
        benchmark::DoNotOptimize(writer.CloseOnlineRecord());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_OpenThenCloseRecord)->Unit(benchmark::kMillisecond);

void BM_ReadAndWriteFileOnce(benchmark::State& state)
{
    Fixture& f = TheFixture();
    sys::WriteFileAtomically(f.path, f.bytes);
    std::string read;
    for (auto _ : state) {
        sys::ReadWholeFile(f.path, read);
        benchmark::DoNotOptimize(sys::WriteFileAtomically(f.path, read));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_ReadAndWriteFileOnce)->Unit(benchmark::kMillisecond);

// Keeps the real time per iteration of every run for the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    double Time(const std::string& name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double edit = reporter.Time("BM_OpenThenCloseRecord");
    const double copy = reporter.Time("BM_ReadAndWriteFileOnce");
    if (edit > 0 && copy > 0)
        std::printf("open + close / read + write once: %.2f (goal <= 3)\n", edit / copy);
    benchmark::Shutdown();
    return 0;
}
