// Download and digest speed of the updater's pieces on the same 64 MiB
// file, in one run on loopback. The references run in this process too, so
// that neither side pays for starting a program: a plain libcurl transfer
// into a file descriptor and a direct OpenSSL EVP MD5 over the file. The
// command line tools follow as a second line. Prints the ratios at the end
// (reference time / our time, higher is better for us).
#include "client/update/UpdateFiles.h"
#include "platform/http/HttpGet.h"
#include "tests/http/TestHttpServer.h"
#include "updater/FileMd5.h"

#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <openssl/evp.h>
#include <string>
#include <unistd.h>
#include <vector>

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

// Every piece curl hands over goes straight to the file. The receive buffer
// is as large as ours, so both write the file in pieces of the same size.
std::size_t WriteToFd(char* data, std::size_t size, std::size_t count, void* fd)
{
    std::size_t total = size * count;
    std::size_t done = 0;
    while (done < total) {
        ssize_t n = ::write(*static_cast<int*>(fd), data + done, total - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        done += static_cast<std::size_t>(n);
    }
    return total;
}

void BM_DownloadLibcurl(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string target = f.out.Path() + "libcurl.upf";
    const std::string url = f.server->Url("/big.upf");
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        int fd = update::OpenForWriting(target);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFd);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
        CURLcode code = curl_easy_perform(curl);
        ::close(fd);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK)
            state.SkipWithError(curl_easy_strerror(code));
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

std::string EvpMd5OfFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    std::vector<unsigned char> buffer(256 * 1024);
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(n));
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx, digest, &size);
    EVP_MD_CTX_free(ctx);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

void BM_Md5Evp(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(EvpMd5OfFile(f.file));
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

// Ours and the in-process reference alternate, so that a machine that
// slows down in the middle charges both alike.
BENCHMARK(BM_DownloadHttpGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_DownloadLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_DownloadCurlCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Md5OfFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Md5Evp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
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
    void PrintRatio(const char* what, const std::string& ours, const std::string& reference,
                    const char* goal) const
    {
        auto a = m_seconds.find(ours);
        auto b = m_seconds.find(reference);
        if (a == m_seconds.end() || b == m_seconds.end() || a->second <= 0)
            return;
        std::printf("  %-58s %.3f x  (goal %s)\n", what, b->second / a->second, goal);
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
    std::printf("\nSpeed of ours as a multiple of the reference's:\n");
    reporter.PrintRatio("download: platform/http vs libcurl in this process",
                        "BM_DownloadHttpGet/iterations:8/real_time",
                        "BM_DownloadLibcurl/iterations:8/real_time", ">= 0.95");
    reporter.PrintRatio("MD5 of a .upf: Md5OfFile vs OpenSSL EVP in this process",
                        "BM_Md5OfFile/iterations:8/real_time", "BM_Md5Evp/iterations:8/real_time",
                        ">= 0.95");
    reporter.PrintRatio("download: platform/http vs the curl command line",
                        "BM_DownloadHttpGet/iterations:8/real_time",
                        "BM_DownloadCurlCommand/iterations:8/real_time",
                        "(process start included)");
    reporter.PrintRatio("MD5 of a .upf: Md5OfFile vs the openssl command line",
                        "BM_Md5OfFile/iterations:8/real_time",
                        "BM_Md5OpensslCommand/iterations:8/real_time", "(process start included)");
    benchmark::Shutdown();
    return 0;
}
