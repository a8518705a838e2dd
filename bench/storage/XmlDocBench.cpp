// CXmlDoc on a record file like the system writes: the declaration,
// <record>, 100,000 empty ITEM elements with seven attributes each, one per
// line with CR LF, </record>. Every figure is compared with a reference
// measured in the same run, and the ratios are printed at the end.
#include "client/storage/CXmlDoc.h"
#include "platform/codepage/Codepage.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <unistd.h>

using namespace cp936::literals;

namespace {

const char* const kAttributes[] = {"user",       "start_time", "end_time", "ip",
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

const std::string& LargeFile()
{
    static const std::string text = RecordFile(100000);
    return text;
}

void BM_XmlDocParseText(benchmark::State& state)
{
    const std::string& text = LargeFile();
    CXmlDoc doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.ParseText(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_XmlDocParseText)->Unit(benchmark::kMillisecond);

void BM_PugixmlLoadBuffer(benchmark::State& state)
{
    const std::string& text = LargeFile();
    pugi::xml_document doc;
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PugixmlLoadBuffer)->Unit(benchmark::kMillisecond);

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

// Finding the first ITEM and reading its seven attributes, on a small and
// on the large file.
void BM_FirstItem(benchmark::State& state)
{
    const std::string text = state.range(0) == 100000 ? LargeFile() : RecordFile(10);
    CXmlDoc doc;
    doc.ParseText(text);
    for (auto _ : state) {
        doc.RewindLevel();
        doc.FindNext("record");
        doc.FindNextChild("ITEM");
        for (const char* name : kAttributes)
            benchmark::DoNotOptimize(doc.ReadChildAttribute(name));
    }
}
// Microseconds are at the mercy of the machine: the ratio uses the fastest
// of several repetitions.
BENCHMARK(BM_FirstItem)
    ->Arg(10)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true);

// A new first ITEM with its seven attributes on a freshly parsed file, as a
// connection start does after loading the month file.
void BM_XmlDocInsertItem(benchmark::State& state)
{
    const std::string& text = LargeFile();
    CXmlDoc doc;
    const std::string time = "2026-12-31 23:59:59";
    for (auto _ : state) {
        state.PauseTiming();
        doc.ParseText(text);
        doc.FindNext("record");
        doc.Descend();
        state.ResumeTiming();
        doc.InsertElement("ITEM");
        doc.WriteAttribute("user", "user99999");
        doc.WriteAttribute("start_time", time);
        doc.WriteAttribute("end_time", "");
        doc.WriteAttribute("ip", "10.1.2.3");
        doc.WriteAttribute("error_code", "");
        doc.WriteAttribute("send", "");
        doc.WriteAttribute("recv", "");
    }
}
BENCHMARK(BM_XmlDocInsertItem)->Unit(benchmark::kMicrosecond)->Iterations(40);

// One std::string::insert of the same line at the front of the same text:
// with room to spare (a move of the bytes behind it) and with none (a
// reallocation as well).
void BM_StringInsert(benchmark::State& state)
{
    const std::string& text = LargeFile();
    const std::string line =
        "<ITEM user=\"user99999\" start_time=\"2026-12-31 23:59:59\" end_time=\"\" "
        "ip=\"10.1.2.3\" error_code=\"\" send=\"\" recv=\"\"/>\r\n";
    const std::size_t front = text.find("<ITEM");
    bool spare = state.range(0) != 0;
    std::string copy;
    for (auto _ : state) {
        state.PauseTiming();
        copy = std::string();
        copy = text;
        if (spare)
            copy.reserve(text.size() + 4096);
        state.ResumeTiming();
        copy.insert(front, line);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StringInsert)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->Iterations(40);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (run.run_type == Run::RT_Aggregate)
                seconds = run.GetAdjustedRealTime() * 1e-6; // aggregates are in the unit
            m_seconds[run.benchmark_name()] = seconds;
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

// Measured before the benchmarks run, while the allocator still hands out
// fresh pages, so that the growth of the resident set is the document's.
std::string MeasureMemory()
{
    const std::string& text = LargeFile();
    long before = ResidentBytes();
    CXmlDoc doc;
    doc.ParseText(text);
    long after = ResidentBytes();
    std::size_t inUse = doc.GetRecordsInUse();
    char out[1024];
    std::snprintf(
        out, sizeof out,
        "\nMemory for the %zu-byte file (%zu records, the document record included):\n"
        "  index records in use: %zu bytes (%zu per element)\n"
        "  index reserved, blocks and table: %zu bytes (pages not yet handed out stay untouched)\n"
        "  text buffer: %zu bytes (%.4f x the text)\n"
        "  resident growth while parsing: %ld bytes (%.3f x the text)\n",
        text.size(), inUse, inUse * sizeof(XmlElementRecord), sizeof(XmlElementRecord),
        doc.GetIndexBytes(), doc.GetTextBytes(),
        static_cast<double>(doc.GetTextBytes()) / static_cast<double>(text.size()), after - before,
        static_cast<double>(after - before) / static_cast<double>(text.size()));
    return out;
}

void PrintRatio(const char* what, double ours, double reference, const char* goal)
{
    bool micro = reference < 1e-3;
    double scale = micro ? 1e6 : 1e3;
    const char* unit = micro ? "us" : "ms";
    std::printf("  %-62s %9.3f %s / %9.3f %s = %6.3f  (goal %s)\n", what, ours * scale, unit,
                reference * scale, unit, reference > 0 ? ours / reference : 0.0, goal);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string memory = MeasureMemory();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios:\n");
    PrintRatio("ParseText / pugixml load_buffer", reporter.Seconds("BM_XmlDocParseText"),
               reporter.Seconds("BM_PugixmlLoadBuffer"), "<= 0.5");
    PrintRatio("first ITEM + 7 attributes, 100,000 entries / 10 entries",
               reporter.Seconds("BM_FirstItem/100000/repeats:7_min"),
               reporter.Seconds("BM_FirstItem/10/repeats:7_min"), "about 1");
    PrintRatio("InsertElement + 7 WriteAttribute / string insert (spare room)",
               reporter.Seconds("BM_XmlDocInsertItem/iterations:40"),
               reporter.Seconds("BM_StringInsert/1/iterations:40"), "<= 3");
    PrintRatio("InsertElement + 7 WriteAttribute / string insert (reallocating)",
               reporter.Seconds("BM_XmlDocInsertItem/iterations:40"),
               reporter.Seconds("BM_StringInsert/0/iterations:40"), "<= 3");
    std::fputs(memory.c_str(), stdout);
    benchmark::Shutdown();
    return 0;
}
