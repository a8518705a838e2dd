#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A program run to its end in a session of its own, stdin /dev/null, both
// output streams collected. Past the deadline the whole session is killed,
// so nothing it started is left running.
struct ProgramRun
{
    int status = -1; // the exit status; -1 when killed or not started
    bool timedOut = false;
    std::string output;

    struct Setup
    {
        const std::string* descriptor3 = nullptr; // bytes to read on descriptor 3, to end of file
        std::chrono::milliseconds deadline{15000};
        uid_t user = 0; // run as this user (and its group nobody) when not 0
        gid_t group = 65534;
    };

    static ProgramRun Start(const std::vector<std::string>& args, const Setup& setup)
    {
        // A program that ends before reading descriptor 3 would otherwise
        // kill the test with SIGPIPE; the service runs pppd so too.
        std::signal(SIGPIPE, SIG_IGN);
        ProgramRun run;
        int out[2];
        int input[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return run;
        if (::pipe2(input, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return run;
        }
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setsid();
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            if (setup.descriptor3 != nullptr)
                ::dup2(input[0], 3);
            ::closefrom(setup.descriptor3 != nullptr ? 4 : 3);
            if (setup.user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(setup.group) != 0 ||
                                    ::setuid(setup.user) != 0))
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(input[0]);
        if (setup.descriptor3 != nullptr) {
            // Small enough for the pipe; the program reads it to end of file.
            [[maybe_unused]] const ssize_t n =
                ::write(input[1], setup.descriptor3->data(), setup.descriptor3->size());
        }
        ::close(input[1]);
        if (pid < 0) {
            ::close(out[0]);
            return run;
        }
        run.timedOut = !Collect(out[0], setup.deadline, run.output);
        ::close(out[0]);
        if (run.timedOut)
            ::kill(-pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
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
