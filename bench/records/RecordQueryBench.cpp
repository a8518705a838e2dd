// The record window's query with every filter "所有" over 120 month files of
// 1,000 entries each, until the rows are listed and the totals line is
// written, against pugixml only loading the same files; the ratio of the
// two is printed at the end (goal: at most 1.0). The model takes the rows
// by move, so their filling is the query's own vector.

#include "bench/records/RatioMain.h"
#include "client/records/RecordQuery.h"
#include "client/records/RecordStore.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <string>

namespace {

constexpr int kFiles = 120;
constexpr int kEntries = 1000;

struct Fixture
{
    Fixture()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvanel-query-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern + "/";
        for (int f = 0; f < kFiles; ++f) {
            const int year = 2015 + f / 12;
            const int month = 1 + f % 12;
            char name[16];
            std::snprintf(name, sizeof name, "%04d-%02d", year, month);
            std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n";
            for (int i = 0; i < kEntries; ++i) {
                char line[400];
                std::snprintf(line, sizeof line,
                              "<ITEM user=\"user%d\" start_time=\"%s-%02d %02d:%02d:10\" "
                              "end_time=\"%s-%02d %02d:%02d:50\" ip=\"10.64.0.%d\" "
                              "error_code=\"normal\" send=\"%d\" recv=\"%d\"/>\r\n",
                              i % 37, name, 1 + i % 28, i % 24, i % 60, name, 1 + i % 28,
                              (i + 1) % 24, i % 60, 2 + i % 200, 1000 + i, 50000 + i);
                text += line;
            }
            text += "</record>\r\n";
            const std::string path = folder + name + ".xml";
            paths.push_back(path);
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size())
                std::abort();
            std::fclose(file);
        }
    }
    ~Fixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::vector<std::string> paths;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void Query(const records::RecordStore& store)
{
    records::RecordQueryResult result = records::RunRecordQuery(store, records::RecordFilter{});
    std::string line = result.totals.Line();
    benchmark::DoNotOptimize(result.rows.data());
    benchmark::DoNotOptimize(line.data());
    if (result.rows.size() != static_cast<std::size_t>(kFiles) * kEntries)
        std::abort();
}

void PugixmlLoad(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        pugi::xml_document document;
        if (!document.load_file(path.c_str()))
            std::abort();
        benchmark::DoNotOptimize(document.first_child());
    }
}

void BM_QueryEveryMonth(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const records::RecordStore store(f.folder);
    for (auto _ : state)
        Query(store);
}
BENCHMARK(BM_QueryEveryMonth)->Unit(benchmark::kMillisecond);

void BM_PugixmlLoadEveryMonth(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state)
        PugixmlLoad(f.paths);
}
BENCHMARK(BM_PugixmlLoadEveryMonth)->Unit(benchmark::kMillisecond);

// Both turn about in one loop, so that a shared machine's changing load
// falls on both alike.
void BM_QueryOverPugixml(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Fixture& f = TheFixture();
    const records::RecordStore store(f.folder);
    Clock::duration query{}, pugixml{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Query(store);
        const Clock::time_point middle = Clock::now();
        PugixmlLoad(f.paths);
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
