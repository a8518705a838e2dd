#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/close_range.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sys {
namespace {

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

int PidOf(const char* name)
{
    int pid = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9' || pid > 100000000)
            return -1;
        pid = pid * 10 + (*p - '0');
    }
    return pid > 0 ? pid : -1;
}

// The executable's file name of a live process; empty for zombies, kernel
// threads and processes we may not inspect.
std::string ExecutableName(int pid)
{
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char target[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), target, sizeof(target) - 1);
    if (n <= 0)
        return {};
    std::string path(target, static_cast<std::size_t>(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path.substr(path.rfind('/') + 1);
}

bool OwnedByUs(int pid)
{
    struct stat st
    {
    };
    std::string dir = "/proc/" + std::to_string(pid);
    return ::stat(dir.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    return ::write(fd, data, size) == static_cast<ssize_t>(size);
}

// In the grandchild: detaches and executes; reports errno through `report`
// when exec fails.
[[noreturn]] void ExecDetached(const std::string& program, const std::vector<std::string>& args,
                               const std::string& folder, int report)
{
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2)
            ::close(null);
    }
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
        // Keep the current folder; the program still starts.
    }
    // Descriptors of ours that lack close-on-exec (a lock, a socket) must
    // not live on in the program we start.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 65536; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Ignored signals stay ignored across exec; the program gets defaults.
    for (int sig = 1; sig < NSIG; ++sig)
        ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvp(program.c_str(), argv.data());
    int error = errno;
    WriteAll(report, &error, sizeof(error));
    ::_exit(127);
}

} // namespace

std::vector<int> FindProcessesByName(std::string_view exeName)
{
    std::vector<int> pids;
    std::unique_ptr<DIR, DirCloser> proc(::opendir("/proc"));
    if (!proc || exeName.empty())
        return pids;
    const int self = ::getpid();
    while (dirent* entry = ::readdir(proc.get())) {
        int pid = PidOf(entry->d_name);
        if (pid <= 0 || pid == self || !OwnedByUs(pid))
            continue;
        if (EqualsNoCase(ExecutableName(pid), exeName))
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool KillProcess(int pid)
{
    return pid > 0 && ::kill(pid, SIGKILL) == 0;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDir)
{
    if (program.empty())
        return false;
    // A bare name is looked up in PATH and keeps our folder.
    const std::string folder =
        !workingDir.empty() ? workingDir
                            : (program.find('/') != std::string::npos ? FolderOf(program) : "");
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        // A second fork, so the program is adopted by init and never left
        // as our zombie.
        pid_t grandchild = ::fork();
        if (grandchild == 0)
            ExecDetached(program, args, folder, report[1]);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof(error));
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return forked && n == 0; // the pipe closed on a successful exec
}

} // namespace sys
