#include "UpdateFiles.h"

#include "platform/profile/PrivateProfile.h"
#include "platform/system/RuntimeFolder.h"
#include "platform/system/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update {
namespace {

// Writes through a buffer, so that 2048-byte pieces do not each cost a
// system call.
class BufferedWriter
{
public:
    explicit BufferedWriter(int fd) : m_fd(fd) { m_buffer.reserve(kSize); }
    bool Write(const char* data, std::size_t size)
    {
        m_buffer.append(data, size);
        return m_buffer.size() < kSize || Flush();
    }
    bool Flush()
    {
        std::size_t done = 0;
        while (done < m_buffer.size()) {
            ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        m_buffer.clear();
        return true;
    }

private:
    static constexpr std::size_t kSize = 256 * 1024;
    int m_fd;
    std::string m_buffer;
};

} // namespace

UpdateConfig ReadUpdateConfig(const std::string& programFolder, std::size_t valueSize)
{
    const std::string path = programFolder + kConfigFileName;
    UpdateConfig config;
    config.version = profile::GetPrivateProfileString("Version", "Version",
                                                      kDefaultInstalledVersion, valueSize, path);
    config.url = profile::GetPrivateProfileString("URL", "URL", "", valueSize, path);
    return config;
}

std::string TempFolder()
{
    std::string folder;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        folder = tmp;
    else
        folder = sys::UserRuntimeFolder();
    if (folder.empty())
        folder = "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

int OpenForWriting(const std::string& path)
{
    // O_NONBLOCK: a FIFO planted under the name fails at once instead of
    // blocking; it changes nothing for a regular file. Truncated only after
    // the checks, so a refused file keeps its bytes.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool CopyBody(http::HttpGet& request, int fd)
{
    BufferedWriter writer(fd);
    char piece[kBodyPiece];
    bool written = true;
    while (std::size_t n = request.Read(piece, sizeof(piece))) {
        if (written)
            written = writer.Write(piece, n);
    }
    return writer.Flush() && written && request.BodyComplete();
}

FetchResult FetchToFile(const http::Url& url, const std::string& path,
                        const std::atomic<bool>* cancel)
{
    FetchResult result;
    http::HttpGet request(std::chrono::milliseconds(5000), cancel);
    if (url.service != http::Service::Http || !request.Send(url.server, url.port, url.object)) {
        result.errorText = request.ErrorText();
        return result;
    }
    result.statusText = request.StatusCodeText();
    if (result.statusText == "404" || std::atoi(result.statusText.c_str()) != 200) {
        result.outcome = FetchResult::BadStatus;
        return result;
    }
    sys::UniqueFd file(OpenForWriting(path));
    if (file.Get() < 0) {
        result.outcome = FetchResult::WriteFailed;
        return result;
    }
    if (!CopyBody(request, file.Get())) {
        result.outcome = FetchResult::BodyFailed;
        result.errorText = request.ErrorText();
        return result;
    }
    result.outcome = FetchResult::Done;
    return result;
}

} // namespace update
