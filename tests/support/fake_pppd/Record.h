#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace fakepppd {

// ROOT/record/<run>/: what one run of the fake saw and did, for the tests to
// read back. Every file is opened close-on-exec so the scripts inherit none.
class Record
{
public:
    ~Record();
    Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // Claims the next free run number under `recordDir` (1, 2, ... taken
    // with mkdir, so parallel runs never share one). False on failure.
    bool Open(const std::filesystem::path& recordDir);
    int Run() const { return m_run; }

    // Writes `name` whole with exactly `bytes`; it appears complete.
    void Write(const char* name, std::string_view bytes) const;
    // Appends one line ("\n" added) to `name`.
    void AppendLine(const char* name, std::string_view line) const;

    // A log line on standard output, copied to `log`.
    void Log(std::string_view line) const;
    // An error line on standard error, copied to `log`.
    void Error(std::string_view line) const;

private:
    std::filesystem::path m_folder;
    int m_run = 0;
    int m_log = -1;
};

// Writes all of `bytes` to `fd`, retrying short writes; false on failure.
bool WriteAll(int fd, std::string_view bytes);

// Makes `file` hold exactly `bytes`, through a temporary name beside it and
// a rename, so that a reader never sees it half written.
bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

} // namespace fakepppd
