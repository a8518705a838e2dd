#include "services/LineLog.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/stat.h>

namespace lined {
namespace {

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace

void LineLog::Write(std::string_view line)
{
    if (m_path.empty())
        return;
    std::lock_guard lock(m_mutex);
    struct stat st
    {
    };
    if (::stat(m_path.c_str(), &st) == 0 && st.st_size > kMaxBytes)
        std::rename(m_path.c_str(), (m_path + ".old").c_str());
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(m_path.c_str(), "ae"));
    if (!f)
        return;
    std::string text = Now();
    text += ' ';
    text.append(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), f.get());
}

} // namespace lined
