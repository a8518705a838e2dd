#include "services/pppd/PppdLaunch.h"

#include "services/pppd/PppdCommandLine.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pppd {

namespace {

// Descriptors handed to the child are first moved above the ones it gets,
// so that each dup2 in it really copies (and drops close-on-exec).
constexpr int kFirstPrivateFd = 10;

sys::UniqueFd Above(int fd)
{
    sys::UniqueFd original(fd);
    if (!original.Valid())
        return {};
    return sys::UniqueFd(::fcntl(original.Get(), F_DUPFD_CLOEXEC, kFirstPrivateFd));
}

bool MakePipe(sys::UniqueFd& readEnd, sys::UniqueFd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd = Above(fds[0]);
    writeEnd = Above(fds[1]);
    return readEnd.Valid() && writeEnd.Valid();
}

class SpawnSetup
{
public:
    SpawnSetup()
    {
        m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0;
        m_ok = ::posix_spawnattr_init(&m_attr) == 0 && m_ok;
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&m_actions);
        ::posix_spawnattr_destroy(&m_attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool Prepare(int logFd, int passwordFd)
    {
        if (!m_ok)
            return false;
        sigset_t none;
        sigset_t all; // every handler back to its default
        sigemptyset(&none);
        sigfillset(&all);
        sigdelset(&all, SIGPIPE); // stays ignored: see PppdEngine::Start
        const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        return ::posix_spawnattr_setflags(&m_attr, flags) == 0 &&
               ::posix_spawnattr_setsigmask(&m_attr, &none) == 0 &&
               ::posix_spawnattr_setsigdefault(&m_attr, &all) == 0 &&
               ::posix_spawn_file_actions_addopen(&m_actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               ::posix_spawn_file_actions_adddup2(&m_actions, logFd, 1) == 0 &&
               ::posix_spawn_file_actions_adddup2(&m_actions, logFd, 2) == 0 &&
               ::posix_spawn_file_actions_adddup2(&m_actions, passwordFd, kPasswordFd) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(&m_actions, kPasswordFd + 1) == 0;
    }

    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
    const posix_spawnattr_t* Attributes() const { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attr{};
    bool m_ok = false;
};

} // namespace

sys::UniqueFd OpenPidFd(pid_t pid)
{
    return sys::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

bool StartPppd(const std::string& program, const std::vector<std::string>& args,
               std::string_view password, PppdChild& child)
{
    child = PppdChild{};
    sys::UniqueFd logRead, logWrite, passwordRead, passwordWrite;
    if (!MakePipe(logRead, logWrite) || !MakePipe(passwordRead, passwordWrite))
        return false;
    // At most 255 bytes: far below a pipe's buffer, so this never blocks,
    // and pppd finds the end of the password at the end of the pipe.
    if (!sys::WriteAll(passwordWrite.Get(), password) || !passwordWrite.Close())
        return false;
    SpawnSetup setup;
    if (!setup.Prepare(logWrite.Get(), passwordRead.Get()))
        return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(),
                      environ) != 0)
        return false;
    sys::UniqueFd pidfd = OpenPidFd(pid);
    if (!pidfd.Valid() || ::fcntl(logRead.Get(), F_SETFL, O_NONBLOCK) != 0) {
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    child.pid = pid;
    child.pidfd = std::move(pidfd);
    child.log = std::move(logRead);
    return true;
}

void SignalPppd(pid_t pid, int pidfd, bool ourChild, int signal)
{
    if (ourChild) {
        ::kill(-pid, signal);
        return;
    }
    ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

bool DrainLog(int fd, std::string& log, std::size_t limit)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            log.append(buffer, static_cast<std::size_t>(n));
            if (log.size() > limit)
                log.erase(0, log.size() - limit);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

} // namespace pppd
