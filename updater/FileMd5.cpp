#include "FileMd5.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

namespace {

struct DigestFree
{
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~ReadOnlyFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Large reads: the digest is limited by the hash, not by system calls.
constexpr std::size_t kReadSize = 256 * 1024;

std::atomic<int> g_failReads{0};

bool ReadFailsForTesting()
{
    int left = g_failReads.load();
    while (left > 0 && !g_failReads.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

} // namespace

void FailNextMd5ReadsForTesting(int count)
{
    g_failReads = count;
}

std::optional<std::string> Md5OfFile(const std::string& path)
{
    ReadOnlyFile file(path);
    if (file.Get() < 0 || ReadFailsForTesting())
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        return std::nullopt;
    std::vector<unsigned char> buffer(kReadSize);
    for (;;) {
        ssize_t n = ::read(file.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1)
        return std::nullopt;
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0xF];
    }
    return text;
}
