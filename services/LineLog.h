#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace lined {

// The service's log: one time-stamped line per event, appended to a file in
// the service folder and moved to ".old" beyond a size. Callers never hand
// it a password.
class LineLog
{
public:
    static constexpr long kMaxBytes = 1024 * 1024;

    explicit LineLog(std::string path) : m_path(std::move(path)) {}
    void Write(std::string_view line);

private:
    const std::string m_path;
    std::mutex m_mutex;
};

} // namespace lined
