// The record window's query with every filter "所有" over 120 month files of
// 1,000 entries each, until the rows are listed and the totals line is
// written, against pugixml only loading the same files; the ratio of the
// two is printed at the end (goal: at most 1.0). The model takes the rows
// by move, so their filling is the query's own vector.

#include "bench/records/MonthFiles.h"
#include "bench/records/RatioMain.h"
#include "client/records/RecordQuery.h"
#include "client/records/RecordStore.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using recordbench::MonthFiles;

void Query(const records::RecordStore& store)
{
    records::RecordQueryResult result = records::RunRecordQuery(store, records::RecordFilter{});
    std::string line = result.totals.Line();
    benchmark::DoNotOptimize(result.rows.data());
    benchmark::DoNotOptimize(line.data());
    if (result.rows.size() != recordbench::kRows)
        std::abort();
}

void BM_QueryEveryMonth(benchmark::State& state)
{
    const records::RecordStore store(MonthFiles::Get().Folder());
    for (auto _ : state)
        Query(store);
}
BENCHMARK(BM_QueryEveryMonth)->Unit(benchmark::kMillisecond);

void BM_PugixmlLoadEveryMonth(benchmark::State& state)
{
    const MonthFiles& files = MonthFiles::Get();
    for (auto _ : state)
        files.PugixmlLoad();
}
BENCHMARK(BM_PugixmlLoadEveryMonth)->Unit(benchmark::kMillisecond);

// Both turn about in one loop, so that a shared machine's changing load
// falls on both alike.
void BM_QueryOverPugixml(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const MonthFiles& files = MonthFiles::Get();
    const records::RecordStore store(files.Folder());
    Clock::duration query{}, pugixml{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Query(store);
        const Clock::time_point middle = Clock::now();
        files.PugixmlLoad();
        const Clock::time_point end = Clock::now();
        query += middle - start;
        pugixml += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["ratio"] = std::chrono::duration<double>(query).count() /
                              std::chrono::duration<double>(pugixml).count();
}
BENCHMARK(BM_QueryOverPugixml)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    return RunWithRatio(argc, argv, "query / pugixml load", "1.0");
}
