// CXmlDoc on record files like the system writes: the declaration,
// <record>, empty ITEM elements with seven attributes each (GBK text in
// one), one per line with CR LF, </record>; at 1,000 to 1,000,000 ITEMs.
// Every figure is compared with pugixml doing the same work in the same
// run, and the ratios are printed at the end.
#include "client/storage/CXmlDoc.h"
#include "platform/codepage/Codepage.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace cp936::literals;

namespace {

// Names as each parser's interface takes them.
constexpr std::string_view kAttributes[] = {"user",       "start_time", "end_time", "ip",
                                            "error_code", "send",       "recv"};
const char* const kAttributeNames[] = {"user",       "start_time", "end_time", "ip",
                                       "error_code", "send",       "recv"};

std::string ItemLine(int i)
{
    static const std::string normal = "正常断开"_gbk;
    char line[512];
    std::snprintf(line, sizeof line,
                  "<ITEM user=\"user%05d\" start_time=\"2026-12-%02d %02d:%02d:%02d\" "
                  "end_time=\"2026-12-%02d %02d:%02d:%02d\" ip=\"10.%d.%d.%d\" "
                  "error_code=\"%s\" send=\"%d\" recv=\"%d\"/>\r\n",
                  i % 1000, 1 + i % 28, i % 24, i % 60, (i * 7) % 60, 1 + i % 28, (i + 1) % 24,
                  (i * 3) % 60, (i * 11) % 60, i % 256, (i / 256) % 256, 1 + i % 254,
                  normal.c_str(), i * 37 % 1000003, i * 91 % 10000019);
    return line;
}

std::string RecordFile(int items)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n";
    for (int i = 0; i < items; ++i)
        text += ItemLine(i);
    text += "</record>\r\n";
    return text;
}

// The sizes every figure is taken at, so that a cliff shows.
constexpr int kSizes[] = {1000, 10000, 100000, 1000000};

const std::string& FileOf(int items)
{
    static std::map<int, std::string> files;
    auto it = files.find(items);
    if (it == files.end())
        it = files.emplace(items, RecordFile(items)).first;
    return it->second;
}

// The CPU time of one piece of work on this shared machine changes by a
// third from one second to the next, so two figures taken one after the
// other compared the moments more than the parsers. Every compared figure
// is the median of repetitions that run interleaved in random order with
// those of the other side (see main), so both sample the same moments.
constexpr int kRepetitions = 5;

void Compared(benchmark::internal::Benchmark* b)
{
    b->Repetitions(kRepetitions)->DisplayAggregatesOnly(true);
}

void SizeArgs(benchmark::internal::Benchmark* b)
{
    for (int items : kSizes)
        b->Arg(items);
    Compared(b);
}

// The name of a compared figure's median.
std::string MedianOf(const std::string& name)
{
    return name + "/repeats:" + std::to_string(kRepetitions) + "_median";
}

void BM_XmlDocParseText(benchmark::State& state)
{
    const std::string& text = FileOf(static_cast<int>(state.range(0)));
    CXmlDoc doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.ParseText(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_XmlDocParseText)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);

void BM_PugixmlLoadBuffer(benchmark::State& state)
{
    const std::string& text = FileOf(static_cast<int>(state.range(0)));
    pugi::xml_document doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PugixmlLoadBuffer)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);

// Parse, then read all seven attributes of every ITEM, as the record
// file's reader does: each value is copied into a string the caller keeps.
void BM_XmlDocReadAll(benchmark::State& state)
{
    const std::string& text = FileOf(static_cast<int>(state.range(0)));
    CXmlDoc doc;
    std::string value;
    for (auto _ : state) {
        doc.ParseText(text);
        doc.FindNext("record");
        std::size_t bytes = 0;
        while (doc.FindNextChild("ITEM"))
            for (std::string_view name : kAttributes) {
                doc.ReadChildAttribute(name, value);
                bytes += value.size();
            }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_XmlDocReadAll)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);

// The same through the form that returns a new string for every value.
void BM_XmlDocReadAllStrings(benchmark::State& state)
{
    const std::string& text = FileOf(static_cast<int>(state.range(0)));
    CXmlDoc doc;
    for (auto _ : state) {
        doc.ParseText(text);
        doc.FindNext("record");
        std::size_t bytes = 0;
        while (doc.FindNextChild("ITEM"))
            for (std::string_view name : kAttributes)
                bytes += doc.ReadChildAttribute(name).size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_XmlDocReadAllStrings)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);

void BM_PugixmlReadAll(benchmark::State& state)
{
    const std::string& text = FileOf(static_cast<int>(state.range(0)));
    pugi::xml_document doc;
    for (auto _ : state) {
        doc.load_buffer(text.data(), text.size());
        std::size_t bytes = 0;
        for (pugi::xml_node item : doc.child("record").children("ITEM"))
            for (const char* name : kAttributeNames)
                bytes += std::strlen(item.attribute(name).value());
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_PugixmlReadAll)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);

// A damaged file: deep markup that is never ended, followed by as many end
// tags that match nothing. Each end tag must cost the same, however deep
// the open markup is.
void BM_XmlDocStrayEndTags(benchmark::State& state)
{
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "<a>";
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "</b>";
    CXmlDoc doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.ParseText(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_XmlDocStrayEndTags)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

double Fastest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// Finding the first ITEM and reading its seven attributes. Microseconds are
// at the mercy of the machine: the figure is the fastest of several
// repetitions.
void BM_FirstItem(benchmark::State& state)
{
    const std::string& text = FileOf(static_cast<int>(state.range(0)));
    CXmlDoc doc;
    doc.ParseText(text);
    for (auto _ : state) {
        doc.RewindLevel();
        doc.FindNext("record");
        doc.FindNextChild("ITEM");
        for (std::string_view name : kAttributes)
            benchmark::DoNotOptimize(doc.ReadChildAttribute(name));
    }
}
BENCHMARK(BM_FirstItem)
    ->Apply(SizeArgs)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

const std::string kNewStart = "2026-12-31 23:59:59";
const std::string kSaveFolder = "/dev/shm/";

std::string SavePath(const char* who)
{
    return kSaveFolder + "korvanel-bench-" + who + "-" + std::to_string(::getpid()) + ".xml";
}

// A new first ITEM with its seven attributes on a freshly parsed file, as a
// connection start does after loading the month file; with range(1) set,
// the document is saved as well (to tmpfs, so that the CPU cost shows).
void BM_XmlDocInsertItem(benchmark::State& state)
{
    const std::string& text = FileOf(static_cast<int>(state.range(0)));
    const bool save = state.range(1) != 0;
    const std::string path = SavePath("ours");
    CXmlDoc doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.ParseText(text);
        doc.FindNext("record");
        doc.Descend();
        state.ResumeTiming();
        doc.InsertElement("ITEM");
        doc.WriteAttribute("user", "user99999");
        doc.WriteAttribute("start_time", kNewStart);
        doc.WriteAttribute("end_time", "");
        doc.WriteAttribute("ip", "10.1.2.3");
        doc.WriteAttribute("error_code", "");
        doc.WriteAttribute("send", "");
        doc.WriteAttribute("recv", "");
        if (save && !doc.SaveFile(path))
            state.SkipWithError("save failed");
    }
    std::remove(path.c_str());
}

// The same with pugixml: a new node before the first ITEM, its seven
// attributes, and with range(1) set a save of the whole document.
void BM_PugixmlInsertItem(benchmark::State& state)
{
    const std::string& text = FileOf(static_cast<int>(state.range(0)));
    const bool save = state.range(1) != 0;
    const std::string path = SavePath("pugixml");
    pugi::xml_document doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.load_buffer(text.data(), text.size());
        pugi::xml_node record = doc.child("record");
        state.ResumeTiming();
        pugi::xml_node item = record.insert_child_before("ITEM", record.first_child());
        item.append_attribute("user") = "user99999";
        item.append_attribute("start_time") = kNewStart.c_str();
        item.append_attribute("end_time") = "";
        item.append_attribute("ip") = "10.1.2.3";
        item.append_attribute("error_code") = "";
        item.append_attribute("send") = "";
        item.append_attribute("recv") = "";
        if (save && !doc.save_file(path.c_str(), "", pugi::format_raw))
            state.SkipWithError("save failed");
    }
    std::remove(path.c_str());
}

// Each iteration parses afresh outside the timing, so the count is fixed
// and the same for both. Twenty iterations of a small file were a few
// milliseconds in all, and one preemption of the loaded machine could
// double a figure: small files get as many as make up some hundred
// milliseconds. The counts are per repetition.
int InsertIterations(int items)
{
    return items <= 1000 ? 80 : items <= 10000 ? 20 : 4;
}

std::string InsertName(const char* benchmark, int items, int save)
{
    return MedianOf(std::string(benchmark) + "/" + std::to_string(items) + "/" +
                    std::to_string(save) +
                    "/iterations:" + std::to_string(InsertIterations(items)));
}

void RegisterInsertBenchmarks()
{
    for (auto [name, function] : {std::pair{"BM_XmlDocInsertItem", &BM_XmlDocInsertItem},
                                  std::pair{"BM_PugixmlInsertItem", &BM_PugixmlInsertItem}})
        for (int save : {0, 1})
            for (int items : kSizes)
                Compared(benchmark::RegisterBenchmark(name, function)
                             ->Args({items, save})
                             ->Unit(benchmark::kMicrosecond)
                             ->Iterations(InsertIterations(items)));
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            m_seconds[run.benchmark_name()] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Seconds(const std::string& name) const
    {
        auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_seconds;
};

long ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The growth of the resident set while `parse` holds the document, in a
// child process of its own, so that neither parser reuses pages the other
// freed. -1 when the child failed.
template <typename Parse> long ResidentGrowth(Parse parse)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return -1;
    pid_t child = ::fork();
    if (child == 0) {
        long before = ResidentBytes();
        long after = parse();
        long growth = after - before;
        ssize_t n = ::write(pipe[1], &growth, sizeof growth);
        ::_exit(n == sizeof growth ? 0 : 1);
    }
    ::close(pipe[1]);
    long growth = -1;
    if (::read(pipe[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return growth;
}

std::string MeasureMemory()
{
    std::string out = "\nResident memory while a document is held (growth of the resident set):\n";
    for (int items : kSizes) {
        const std::string& text = FileOf(items);
        long ours = ResidentGrowth([&text] {
            CXmlDoc doc;
            doc.ParseText(text);
            return ResidentBytes();
        });
        long pugi = ResidentGrowth([&text] {
            pugi::xml_document doc;
            doc.load_buffer(text.data(), text.size());
            return ResidentBytes();
        });
        char line[256];
        std::snprintf(line, sizeof line,
                      "  %8d ITEMs, %10zu-byte file: ours %6.3f x the file, pugixml %6.3f x "
                      "(goal <= 1.1 at 1,000,000)\n",
                      items, text.size(),
                      static_cast<double>(ours) / static_cast<double>(text.size()),
                      static_cast<double>(pugi) / static_cast<double>(text.size()));
        out += line;
    }
    return out;
}

void PrintRatio(const std::string& what, double ours, double reference, const char* goal)
{
    if (ours <= 0 || reference <= 0)
        return; // filtered out of this run
    bool micro = reference < 1e-3;
    double scale = micro ? 1e6 : 1e3;
    const char* unit = micro ? "us" : "ms";
    std::printf("  %-52s %10.3f %s / %10.3f %s = %6.3f  (goal %s)\n", what.c_str(), ours * scale,
                unit, reference * scale, unit, ours / reference, goal);
}

// glibc's malloc moves its mmap and trim thresholds up as large blocks are
// freed, so whether pugixml's buffers of one size are page-faulted afresh
// on every parse depended on which sizes had run before: the same figure
// differed by more than two times between a whole run and a filtered one.
// Both parsers are measured with the thresholds where a long-running
// process ends up (the largest glibc moves them to), whatever ran first.
void SteadyAllocator()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

} // namespace

int main(int argc, char** argv)
{
    // A run narrowed to some benchmarks (for a profile) skips the memory
    // figures, which parse every size with both parsers.
    bool filtered = false;
    for (int k = 1; k < argc; ++k)
        filtered = filtered || std::strncmp(argv[k], "--benchmark_filter", 18) == 0;
    RegisterInsertBenchmarks();
    // Repetitions interleaved unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool chosen = false;
    for (int k = 1; k < argc; ++k)
        chosen = chosen || std::strncmp(argv[k], interleave.c_str(), interleave.find('=')) == 0;
    if (!chosen)
        args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    std::string memory = filtered ? std::string() : MeasureMemory();
    SteadyAllocator();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (ours / reference, medians of %d interleaved repetitions, lower is "
                "better for us):\n",
                kRepetitions);
    for (int items : kSizes) {
        const std::string n = std::to_string(items);
        PrintRatio("ParseText / pugixml load_buffer, " + n,
                   reporter.Seconds(MedianOf("BM_XmlDocParseText/" + n)),
                   reporter.Seconds(MedianOf("BM_PugixmlLoadBuffer/" + n)), "<= 0.25");
        PrintRatio("parse + every attribute / pugixml, " + n,
                   reporter.Seconds(MedianOf("BM_XmlDocReadAll/" + n)),
                   reporter.Seconds(MedianOf("BM_PugixmlReadAll/" + n)), "<= 1.0");
        PrintRatio("  the same, a new string for every value, " + n,
                   reporter.Seconds(MedianOf("BM_XmlDocReadAllStrings/" + n)),
                   reporter.Seconds(MedianOf("BM_PugixmlReadAll/" + n)), "<= 1.0");
        PrintRatio("insert first ITEM / pugixml, in memory, " + n,
                   reporter.Seconds(InsertName("BM_XmlDocInsertItem", items, 0)),
                   reporter.Seconds(InsertName("BM_PugixmlInsertItem", items, 0)), "-");
        PrintRatio("insert first ITEM + save / pugixml, " + n,
                   reporter.Seconds(InsertName("BM_XmlDocInsertItem", items, 1)),
                   reporter.Seconds(InsertName("BM_PugixmlInsertItem", items, 1)), "<= 0.5");
    }
    std::printf("\nFirst ITEM + its 7 attributes (fastest of 7 repetitions, goal <= 0.2 us):\n");
    for (int items : kSizes) {
        double seconds =
            reporter.Seconds("BM_FirstItem/" + std::to_string(items) + "/repeats:7_min");
        if (seconds > 0)
            std::printf("  %8d ITEMs: %.3f us\n", items, seconds * 1e6);
    }
    std::fputs(memory.c_str(), stdout);
    benchmark::Shutdown();
    return 0;
}
