#include "TestHttpServer.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KORVANEL_TEST_DATA
#error KORVANEL_TEST_DATA must name the fixture folder
#endif

namespace {

std::string ReadLine(int fd)
{
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

TestHttpServer::TestHttpServer(std::string root) : m_root(std::move(root))
{
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "https_proxy", "HTTPS_PROXY"})
        ::unsetenv(name);
    m_log = m_root + ".requests.log";
    WriteFile(m_log, "");
    int out[2];
    if (::pipe(out) != 0)
        return;
    std::string script = std::string(KORVANEL_TEST_DATA) + "/update/server.py";
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execlp("python3", "python3", script.c_str(), "--root", m_root.c_str(), "--log",
                 m_log.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    m_port = std::atoi(ReadLine(out[0]).c_str());
    ::close(out[0]);
}

TestHttpServer::~TestHttpServer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove(m_log, ec);
}

std::string TestHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string TestHttpServer::Requests() const
{
    return ReadFile(m_log);
}

TempDir::TempDir()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvanel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()))
        m_path = pattern + "/";
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!m_path.empty()) {
        // Read-only files and folders must not stop the clean-up.
        for (auto& entry : std::filesystem::recursive_directory_iterator(m_path, ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}
