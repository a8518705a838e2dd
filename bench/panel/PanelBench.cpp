// Loading and writing the shortcut panel's Settings.ini with 8 groups of
// 200 items, and reading or writing the same file's bytes once; the ratios
// are printed at the end (goal: at most 3 each).

#include "client/panel/OutBarModel.h"
#include "client/panel/PanelSettings.h"
#include "client/panel/PanelShell.h"
#include "platform/codepage/Codepage.h"
#include "platform/profile/ProfileSyntax.h"
#include "platform/system/AtomicFile.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace cp936::literals;

namespace {

constexpr int kGroups = 8;
constexpr int kItems = 200;

// Every path has an icon: the figures are those of the file, not of the
// icon theme.
class AnyIcons : public IShellIcons
{
public:
    IconIndex IconFor(std::string_view) override { return m_next++; }
    int WebPageIcon() override { return m_next++; }

private:
    int m_next = 0;
};

// The bar as the client starts it, before its groups are loaded.
OutBarModel StartBar()
{
    OutBarModel bar;
    bar.AddFolder("我的电脑"_gbk);
    return bar;
}

OutBarModel Layout()
{
    OutBarModel bar = StartBar();
    for (int g = 1; g <= kGroups; ++g) {
        bar.AddFolder(g == 1 ? "常用软件"_gbk : "分组"_gbk + std::to_string(g));
        bar.SelectFolder(g, false);
        for (int i = 1; i <= kItems; ++i) {
            const std::string n = std::to_string(i);
            const std::string target = i % 10 == 0
                                           ? "http://www.example" + n + ".org/index.html"
                                           : "/home/user/" + "文档"_gbk + "/project-" +
                                                 std::to_string(g) + "/tools/program-" + n + ".bin";
            bar.AppendItem(CBarItem::Make(0, "程序"_gbk + n, target));
        }
    }
    bar.SelectFolder(3, false);
    return bar;
}

struct Fixture
{
    Fixture()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvanel-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        path = folder + "/Settings.ini";
        bar = Layout();
        if (!panelsettings::Write(bar, path) || !sys::ReadWholeFile(path, bytes))
            std::abort();
    }
    ~Fixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::string path;
    std::string bytes;
    OutBarModel bar;
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_LoadSettings(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        OutBarModel bar = StartBar();
        AnyIcons icons;
        panelsettings::Load(bar, icons, f.path);
        if (bar.FolderCount() != kGroups + 1)
            state.SkipWithError("the layout did not load");
        benchmark::DoNotOptimize(bar);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

// The same layout put together from texts already in one buffer, as a
// load finds them in the file: what a load costs beyond the file and its
// keys, whatever the file's format.
void BM_BuildLayout(benchmark::State& state)
{
    Fixture& f = TheFixture();
    std::string all;
    for (int n = 1; n < f.bar.FolderCount(); ++n)
        for (const CBarItem& item : f.bar.Folder(n).items)
            all += std::string(item.label.View()) + std::string(item.target.View());
    std::shared_ptr<char[]> kept = std::make_shared_for_overwrite<char[]>(all.size() + 1);
    std::memcpy(kept.get(), all.data(), all.size());
    const std::shared_ptr<const char[]> texts = std::move(kept);
    struct Found // an item's texts as a load finds them in the buffer
    {
        std::string_view label;
        std::string_view target;
    };
    std::vector<std::vector<Found>> folders(1);
    std::size_t at = 0;
    for (int n = 1; n < f.bar.FolderCount(); ++n) {
        folders.emplace_back();
        for (const CBarItem& item : f.bar.Folder(n).items) {
            const std::string_view label(texts.get() + at, item.label.size());
            const std::string_view target(label.data() + label.size(), item.target.size());
            folders.back().push_back({label, target});
            at += label.size() + target.size();
        }
    }
    for (auto _ : state) {
        OutBarModel bar = StartBar();
        AnyIcons icons;
        for (int n = 1; n < f.bar.FolderCount(); ++n)
            bar.AddFolder(f.bar.Folder(n).label);
        for (int n = 1; n < f.bar.FolderCount(); ++n) {
            const std::vector<Found>& found = folders[static_cast<std::size_t>(n)];
            OutBarModel::LoadedItems items = bar.AppendLoaded(n, texts, all.size(), found.size());
            for (const Found& item : found)
                items.Append(icons.IconFor(item.target).value_or(0), item.label, item.target);
        }
        benchmark::DoNotOptimize(bar);
    }
}
BENCHMARK(BM_BuildLayout)->Unit(benchmark::kMicrosecond);

// One walk over the file's lines as the load reads them, nothing kept:
// the floor of any load that reads the file's syntax.
void BM_WalkLines(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        std::size_t entries = 0;
        profile::ForEachLine(f.bytes, [&](const profile::ProfileLine& line) {
            entries += line.kind == profile::ProfileLine::kEntry ? line.value.size() : 0;
        });
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_WalkLines)->Unit(benchmark::kMicrosecond);

void BM_ReadFileOnce(benchmark::State& state)
{
    Fixture& f = TheFixture();
    std::string read;
    for (auto _ : state) {
        sys::ReadWholeFile(f.path, read);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_ReadFileOnce)->Unit(benchmark::kMicrosecond);

// The save of a layout over the file that holds it, as after every command.
void BM_WriteSettings(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(panelsettings::Write(f.bar, f.path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_WriteSettings)->Unit(benchmark::kMicrosecond);

void BM_WriteFileOnce(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(sys::WriteFileAtomically(f.path, f.bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_WriteFileOnce)->Unit(benchmark::kMicrosecond);

// Ours and the reference alternate in one loop, so that both meet the same
// load of a shared machine; the ratio of their summed times is the figure.
template <class Ours, class Reference>
void Alternating(benchmark::State& state, Ours ours, Reference reference)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{}, referenceTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ours();
        const Clock::time_point between = Clock::now();
        reference();
        oursTime += between - start;
        referenceTime += Clock::now() - between;
    }
    if (referenceTime.count() > 0)
        state.counters["ratio"] =
            static_cast<double>(oursTime.count()) / static_cast<double>(referenceTime.count());
}

void BM_LoadAgainstRead(benchmark::State& state)
{
    Fixture& f = TheFixture();
    std::string read;
    Alternating(
        state,
        [&] {
            OutBarModel bar = StartBar();
            AnyIcons icons;
            panelsettings::Load(bar, icons, f.path);
            benchmark::DoNotOptimize(bar);
        },
        [&] {
            sys::ReadWholeFile(f.path, read);
            benchmark::DoNotOptimize(read);
        });
}
BENCHMARK(BM_LoadAgainstRead)->Unit(benchmark::kMicrosecond);

void BM_WriteAgainstWriteOnce(benchmark::State& state)
{
    Fixture& f = TheFixture();
    Alternating(
        state, [&] { benchmark::DoNotOptimize(panelsettings::Write(f.bar, f.path)); },
        [&] { benchmark::DoNotOptimize(sys::WriteFileAtomically(f.path, f.bytes)); });
}
BENCHMARK(BM_WriteAgainstWriteOnce)->Unit(benchmark::kMicrosecond);

// Keeps the real time per iteration of every run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
            const auto ratio = run.counters.find("ratio");
            if (ratio != run.counters.end())
                m_ratios[run.benchmark_name()] = ratio->second.value;
        }
    }
    double Ratio(const std::string& name) const
    {
        const auto it = m_ratios.find(name);
        return it == m_ratios.end() ? 0.0 : it->second;
    }
    double Time(const std::string& name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_ratios;
};

void PrintRatio(const RatioReporter& reporter, const char* what, const char* ours,
                const char* reference)
{
    const double a = reporter.Time(ours);
    const double b = reporter.Time(reference);
    if (a > 0 && b > 0)
        std::printf("%s: %.2f\n", what, a / b);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("Settings.ini: %zu bytes, %d groups x %d items\n", TheFixture().bytes.size(),
                kGroups, kItems);
    PrintRatio(reporter, "load / read once, run apart", "BM_LoadSettings", "BM_ReadFileOnce");
    PrintRatio(reporter, "load / build in memory", "BM_LoadSettings", "BM_BuildLayout");
    PrintRatio(reporter, "load / walk the lines", "BM_LoadSettings", "BM_WalkLines");
    PrintRatio(reporter, "write / write once, run apart", "BM_WriteSettings", "BM_WriteFileOnce");
    for (const char* name : {"BM_LoadAgainstRead", "BM_WriteAgainstWriteOnce"})
        if (reporter.Ratio(name) > 0)
            std::printf("%s, alternating (goal <= 3): %.2f\n", name + 3, reporter.Ratio(name));
    benchmark::Shutdown();
    return 0;
}
