// Download and digest speed of the updater's pieces against the command
// line tools on the same 64 MiB file, in one run on loopback. Prints the
// ratios at the end (ours / tool, higher is better for us).
#include "client/update/UpdateFiles.h"
#include "platform/http/HttpGet.h"
#include "tests/http/TestHttpServer.h"
#include "updater/FileMd5.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kFileSize = 64u * 1024 * 1024;

struct Fixture
{
    TempDir root;
    TempDir out;
    std::unique_ptr<TestHttpServer> server;
    std::string file;
};

Fixture& Shared()
{
    static Fixture f;
    if (!f.server) {
        f.file = f.root.Path() + "big.upf";
        std::string bytes(kFileSize, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        WriteFile(f.file, bytes);
        f.server = std::make_unique<TestHttpServer>(f.root.Path());
        // One untimed fetch, so that neither side pays for a cold server
        // or page cache.
        std::string warm = "curl -s --noproxy '*' -o /dev/null " + f.server->Url("/big.upf");
        if (std::system(warm.c_str()) != 0)
            std::fprintf(stderr, "warm-up fetch failed\n");
    }
    return f;
}

void RunCommand(const std::string& command, benchmark::State& state)
{
    if (std::system(command.c_str()) != 0)
        state.SkipWithError(("failed: " + command).c_str());
}

void BM_DownloadHttpGet(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string target = f.out.Path() + "ours.upf";
    for (auto _ : state) {
        http::HttpGet get;
        if (!get.Send("127.0.0.1", static_cast<std::uint16_t>(f.server->Port()), "/big.upf")) {
            state.SkipWithError("send failed");
            break;
        }
        int fd = update::OpenForWriting(target);
        bool ok = update::CopyBody(get, fd);
        ::close(fd);
        if (!ok)
            state.SkipWithError("body failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_DownloadCurlCommand(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string command =
        "curl -s --noproxy '*' -o " + f.out.Path() + "curl.upf " + f.server->Url("/big.upf");
    for (auto _ : state)
        RunCommand(command, state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_Md5OfFile(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(Md5OfFile(f.file));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_Md5OpensslCommand(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string command = "openssl md5 " + f.file + " > /dev/null";
    for (auto _ : state)
        RunCommand(command, state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

BENCHMARK(BM_DownloadHttpGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_DownloadCurlCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Md5OfFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Md5OpensslCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                m_seconds[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
    }
    void PrintRatio(const char* what, const std::string& ours, const std::string& tool) const
    {
        auto a = m_seconds.find(ours);
        auto b = m_seconds.find(tool);
        if (a == m_seconds.end() || b == m_seconds.end() || a->second <= 0)
            return;
        std::printf("%s: %.2f x the speed of the command line tool\n", what, b->second / a->second);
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
    reporter.PrintRatio("download through platform/http",
                        "BM_DownloadHttpGet/iterations:8/real_time",
                        "BM_DownloadCurlCommand/iterations:8/real_time");
    reporter.PrintRatio("MD5 of a .upf file", "BM_Md5OfFile/iterations:8/real_time",
                        "BM_Md5OpensslCommand/iterations:8/real_time");
    benchmark::Shutdown();
    return 0;
}
