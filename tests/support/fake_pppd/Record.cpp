#include "Record.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fakepppd {

namespace {

constexpr int kMaxRuns = 100000;

} // namespace

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes)
{
    const std::filesystem::path temporary =
        file.parent_path() / ("." + file.filename().string() + ".new");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, bytes);
    ::close(fd);
    return written && ::rename(temporary.c_str(), file.c_str()) == 0;
}

Record::~Record()
{
    if (m_log >= 0)
        ::close(m_log);
}

bool Record::Open(const std::filesystem::path& recordDir)
{
    if (::mkdir(recordDir.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    for (int run = 1; run <= kMaxRuns; ++run) {
        const std::filesystem::path folder = recordDir / std::to_string(run);
        if (::mkdir(folder.c_str(), 0755) == 0) {
            m_folder = folder;
            m_run = run;
            m_log =
                ::open((folder / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            return m_log >= 0;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void Record::Write(const char* name, std::string_view bytes) const
{
    ReplaceFile(m_folder / name, bytes);
}

void Record::AppendLine(const char* name, std::string_view line) const
{
    const int fd =
        ::open((m_folder / name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    WriteAll(fd, std::string(line) + "\n");
    ::close(fd);
}

void Record::Log(std::string_view line) const
{
    const std::string text = std::string(line) + "\n";
    WriteAll(STDOUT_FILENO, text);
    if (m_log >= 0)
        WriteAll(m_log, text);
}

void Record::Error(std::string_view line) const
{
    const std::string text = std::string(line) + "\n";
    WriteAll(STDERR_FILENO, text);
    if (m_log >= 0)
        WriteAll(m_log, text);
}

} // namespace fakepppd
