#include "client/diagnosis/PppoeProbeProgram.h"

#include "client/diagnosis/ProbeLines.h"
#include "platform/system/ProgramFolder.h"
#include "platform/system/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace diagnosis {

namespace {

using Clock = std::chrono::steady_clock;

// Runs `argv` with its standard output read into `output`; killed when it
// outlives `limit`. Its exit status, or -1.
int RunAndRead(const std::vector<std::string>& args, std::chrono::milliseconds limit,
               std::string& output)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    sys::UniqueFd readEnd(pipeFds[0]);
    sys::UniqueFd writeEnd(pipeFds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.Reset();
    if (spawned != 0)
        return -1;
    const Clock::time_point deadline = Clock::now() + limit;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd wait{readEnd.Get(), POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        const ssize_t n = read(readEnd.Get(), buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n > 0 && output.size() < (1u << 20))
            output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::chrono::milliseconds ProbeTimeout(int settingMs)
{
    if (settingMs <= 0)
        return std::chrono::seconds(3);
    return std::chrono::milliseconds(std::min(settingMs, 60000));
}

PppoeProbeProgram::PppoeProbeProgram(std::chrono::milliseconds timeout, std::string program)
    : m_timeout(timeout), m_program(std::move(program))
{
    if (m_program.empty())
        m_program = sys::ProgramFolder() + "korvanel-pppoe-probe";
}

ConcentratorOutcome PppoeProbeProgram::Probe(const std::vector<std::string>& interfaces)
{
    std::vector<std::string> args{m_program, "--timeout", std::to_string(m_timeout.count())};
    args.insert(args.end(), interfaces.begin(), interfaces.end());
    std::string output;
    const int status = RunAndRead(args, m_timeout + std::chrono::seconds(2), output);
    return ReadProbeOutput(output, status);
}

} // namespace diagnosis
