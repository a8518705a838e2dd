#pragma once

#include "platform/ras/LineFolder.h"
#include "platform/system/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A private service folder for one test, so that no test ever meets a
// user's own line service; the service found there is killed at the end.
class PrivateServiceFolder
{
public:
    PrivateServiceFolder()
    {
        // Services started from here become our children when their
        // starter lets go of them, so that we can reap them.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        char tmpl[] = "/tmp/klt-XXXXXX"; // short: socket paths have a small limit
        if (::mkdtemp(tmpl))
            m_path = std::string(tmpl) + '/';
    }
    ~PrivateServiceFolder()
    {
        KillService();
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    PrivateServiceFolder(const PrivateServiceFolder&) = delete;
    PrivateServiceFolder& operator=(const PrivateServiceFolder&) = delete;

    const std::string& Path() const { return m_path; }

    // The pid the running service wrote into its lock file; 0 when none.
    pid_t ServicePid() const
    {
        std::string text;
        if (!sys::ReadWholeFile(ras::line::ServiceLockPath(m_path), text))
            return 0;
        return static_cast<pid_t>(std::atol(text.c_str()));
    }

    std::string Log() const
    {
        std::string text;
        sys::ReadWholeFile(ras::line::LogPath(m_path), text);
        return text;
    }

    // True once `pid` has ended with all its threads (only then are its
    // socket and lock let go). Our own child is reaped; a zombie of someone
    // else counts once no thread of it is left.
    static bool Gone(pid_t pid)
    {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        const std::string proc = "/proc/" + std::to_string(pid);
        std::ifstream stat(proc + "/stat");
        std::string pidText, name, state;
        stat >> pidText >> name >> state;
        if (!stat)
            return true;
        if (state != "Z" && state != "X")
            return false;
        std::error_code ignored;
        std::size_t threads = 0;
        for (auto it = std::filesystem::directory_iterator(proc + "/task", ignored);
             it != std::filesystem::directory_iterator(); it.increment(ignored))
            ++threads;
        return threads <= 1;
    }

    static bool WaitGone(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!Gone(pid)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    void KillService() const
    {
        const pid_t pid = ServicePid();
        if (pid > 0 && IsOurService(pid)) {
            ::kill(pid, SIGKILL);
            WaitGone(pid);
        }
    }

private:
    // Only a service of this folder is ever killed.
    bool IsOurService(pid_t pid) const
    {
        std::string env;
        if (!sys::ReadWholeFile("/proc/" + std::to_string(pid) + "/environ", env))
            return false;
        std::string dir = m_path;
        return env.find("KORVANEL_LINE_DIR=" + dir) != std::string::npos;
    }

    std::string m_path;
};
