#pragma once

#include "platform/system/UniqueFd.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace pppd {

// A started pppd: its process, a pidfd that turns readable when it ends and
// the read end of the pipe that carries its standard output and error.
struct PppdChild
{
    pid_t pid = -1;
    sys::UniqueFd pidfd;
    sys::UniqueFd log; // non-blocking
};

// Starts `program` with `args` in a session of its own: standard input on
// /dev/null, standard output and error into the log pipe, `password` on
// kPasswordFd (a pipe that ends after the bytes), no other descriptor of
// ours, default signal handling. False, with nothing started, when it
// cannot be started.
bool StartPppd(const std::string& program, const std::vector<std::string>& args,
               std::string_view password, PppdChild& child);

// A pidfd for a process that is not our child (one a former run of the
// service started); invalid when it is gone.
sys::UniqueFd OpenPidFd(pid_t pid);

// Sends `signal` to pppd: to its whole process group when it is our child
// (its group cannot be reused before we reap it), else through its pidfd
// to the process alone.
void SignalPppd(pid_t pid, int pidfd, bool ourChild, int signal);

// Moves what the pipe at `fd` holds into `log`, keeping at most `limit`
// bytes (the newest). False at end of file or on an error.
bool DrainLog(int fd, std::string& log, std::size_t limit);

} // namespace pppd
