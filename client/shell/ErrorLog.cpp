#include "client/shell/ErrorLog.h"

#include "platform/system/ProgramFolder.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// A descriptor that closes itself.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

ErrorLog::ErrorLog(const records::ILocalClock& clock, std::string path)
    : m_clock(clock), m_path(path.empty() ? sys::ProgramFolder() + "error.txt" : std::move(path))
{
}

bool ErrorLog::CreateIfMissing() const
{
    const FileDescriptor file(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    return file.Get() >= 0;
}

bool ErrorLog::Append(const std::string& statusLine)
{
    const std::string line = records::FormatLocalTime(m_clock.Now()) + "  " + statusLine + "\r\n";
    std::lock_guard lock(m_mutex);
    const FileDescriptor file(
        ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (file.Get() < 0)
        return false;
    return WriteAll(file.Get(), line);
}
