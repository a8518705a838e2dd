#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// This machine's own pppd, run to its end with a password on descriptor 3
// and its output (both streams) collected. Never left running: past the
// deadline its whole session is killed.
class RealPppd
{
public:
    static constexpr const char* kProgram = "/usr/sbin/pppd";

    struct Run
    {
        int status = -1; // the exit status; -1 when killed or not started
        bool timedOut = false;
        std::string output;
    };

    // Why the real pppd cannot be tried here; empty when it can.
    static std::string WhyNotRunnable()
    {
        if (::geteuid() != 0)
            return "pppd takes the backend's options (plugin, noauth, linkname) only from root";
        if (::access(kProgram, X_OK) != 0)
            return std::string(kProgram) + " is missing (scripts/deps.sh installs ppp)";
        if (PluginFolder().empty())
            return "pppd's plugins rp-pppoe.so and passwordfd.so are missing";
        // With PPP in the kernel pppd would go on to a real PPPoE discovery.
        if (::access("/dev/ppp", F_OK) == 0)
            return "this kernel supports PPP, so pppd would not stop after its options";
        return {};
    }

    // The folder of this pppd's plugins that holds both of ours; empty when none.
    static std::string PluginFolder()
    {
        std::error_code ignored;
        for (auto it = std::filesystem::directory_iterator("/usr/lib/pppd", ignored);
             it != std::filesystem::directory_iterator(); it.increment(ignored)) {
            const std::filesystem::path folder = it->path();
            if (std::filesystem::exists(folder / "rp-pppoe.so", ignored) &&
                std::filesystem::exists(folder / "passwordfd.so", ignored))
                return folder.string();
        }
        return {};
    }

    static Run Start(const std::vector<std::string>& arguments, const std::string& password,
                     std::chrono::milliseconds deadline = std::chrono::seconds(15))
    {
        Run run;
        int out[2];
        int secret[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return run;
        if (::pipe2(secret, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return run;
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(kProgram));
        for (const auto& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setsid();
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::dup2(secret[0], 3);
            ::closefrom(4);
            ::execv(kProgram, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(secret[0]);
        // The password fits the pipe; pppd reads it to end of file.
        [[maybe_unused]] const ssize_t n = ::write(secret[1], password.data(), password.size());
        ::close(secret[1]);
        if (pid < 0) {
            ::close(out[0]);
            return run;
        }
        run.timedOut = !Collect(out[0], deadline, run.output);
        ::close(out[0]);
        if (run.timedOut)
            ::kill(-pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // No pid file and no pppd of the link korvanel-<handle> left behind.
    static bool LeftNothingOf(unsigned long long handle)
    {
        const std::string link = "korvanel-" + std::to_string(handle);
        if (std::filesystem::exists("/run/ppp-" + link + ".pid"))
            return false;
        std::error_code ignored;
        for (auto it = std::filesystem::directory_iterator("/proc", ignored);
             it != std::filesystem::directory_iterator(); it.increment(ignored)) {
            std::ifstream file(it->path() / "cmdline");
            const std::string cmdline((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
            if (cmdline.rfind(std::string(kProgram) + '\0', 0) == 0 &&
                cmdline.find('\0' + link + '\0') != std::string::npos)
                return false;
        }
        return true;
    }

private:
    // Reads to end of file; false when the deadline came first.
    static bool Collect(int fd, std::chrono::milliseconds deadline, std::string& output)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        char buffer[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return true;
            output.append(buffer, static_cast<std::size_t>(n));
        }
    }
};
