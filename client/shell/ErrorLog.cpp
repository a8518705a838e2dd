#include "client/shell/ErrorLog.h"

#include "platform/system/ProgramFolder.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

ErrorLog::ErrorLog(const records::ILocalClock& clock, std::string path)
    : m_clock(clock), m_path(path.empty() ? sys::ProgramFolder() + "error.txt" : std::move(path))
{
}

bool ErrorLog::CreateIfMissing() const
{
    const sys::UniqueFd file(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    return file.Get() >= 0;
}

bool ErrorLog::Append(const std::string& statusLine)
{
    const std::string line = records::FormatLocalTime(m_clock.Now()) + "  " + statusLine + "\r\n";
    std::lock_guard lock(m_mutex);
    const sys::UniqueFd file(
        ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (file.Get() < 0)
        return false;
    return sys::WriteAll(file.Get(), line);
}
