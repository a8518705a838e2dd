// OpenOnlineRecord followed by CloseOnlineRecord on a month file that holds
// 10,000 entries, and reading plus writing that file's bytes once; the
// ratio of the two is printed at the end (goal: at most 2.5). The files live
// in $TMPDIR (or /tmp): run it once with TMPDIR=/dev/shm, where no disk
// hides the CPU cost, and once on a disk folder.

#include "bench/records/RatioMain.h"
#include "client/records/LocalClock.h"
#include "client/records/OnlineRecordWriter.h"
#include "platform/system/AtomicFile.h"
#include "services/LineEngine.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// One open and close on a fresh copy of the month file.
void OpenThenClose(records::OnlineRecordWriter& writer)
{
    benchmark::DoNotOptimize(writer.OpenOnlineRecord("alice"));
    benchmark::DoNotOptimize(writer.CloseOnlineRecord());
}

// Reading the month file and writing it back once, the reference.
void ReadAndWrite(Fixture& f, std::string& read)
{
    sys::ReadWholeFile(f.path, read);
    benchmark::DoNotOptimize(sys::WriteFileAtomically(f.path, read));
}

void BM_OpenThenCloseRecord(benchmark::State& state)
{
    Fixture& f = TheFixture();
    records::OnlineRecordWriter writer(f.clock, f.folder);
    for (auto _ : state) {
        state.PauseTiming();
        sys::WriteFileAtomically(f.path, f.bytes);
        state.ResumeTiming();
        OpenThenClose(writer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_OpenThenCloseRecord)->Unit(benchmark::kMillisecond);

void BM_ReadAndWriteFileOnce(benchmark::State& state)
{
    Fixture& f = TheFixture();
    std::string read;
    for (auto _ : state) {
        // The same fresh file as the open and close get, so that both pay
        // the same page-cache churn.
        state.PauseTiming();
        sys::WriteFileAtomically(f.path, f.bytes);
        state.ResumeTiming();
        ReadAndWrite(f, read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_ReadAndWriteFileOnce)->Unit(benchmark::kMillisecond);

// The ratio of the two, measured turn about in one loop so that a shared
// machine's changing load falls on both alike.
void BM_OpenCloseOverReadWrite(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Fixture& f = TheFixture();
    records::OnlineRecordWriter writer(f.clock, f.folder);
    std::string read;
    Clock::duration edit{}, copy{};
    for (auto _ : state) {
        sys::WriteFileAtomically(f.path, f.bytes);
        const Clock::time_point start = Clock::now();
        OpenThenClose(writer);
        const Clock::time_point middle = Clock::now();
        sys::WriteFileAtomically(f.path, f.bytes);
        const Clock::time_point again = Clock::now();
        ReadAndWrite(f, read);
        const Clock::time_point end = Clock::now();
        edit += middle - start;
        copy += end - again;
        state.SetIterationTime(
            std::chrono::duration<double>((middle - start) + (end - again)).count());
    }
    state.counters["ratio"] =
        std::chrono::duration<double>(edit).count() / std::chrono::duration<double>(copy).count();
}
BENCHMARK(BM_OpenCloseOverReadWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return RunWithRatio(argc, argv, "open + close / read + write once", "2.5");
}
