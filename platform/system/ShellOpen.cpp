#include "ShellOpen.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sys {

bool ShellOpen(const std::string& target)
{
    const char* opener = std::getenv("KORVANEL_OPENER");
    if (!opener || !*opener)
        opener = "xdg-open";
    const char* argv[] = {opener, target.c_str(), nullptr};

    // The grandchild reports a failed exec through a close-on-exec pipe; the
    // child exits at once so that the opener is never our zombie.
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
        ::setsid();
        if (::fork() == 0) {
            ::execvp(argv[0], const_cast<char* const*>(argv));
            int error = errno;
            (void)::write(report[1], &error, sizeof(error));
            ::_exit(127);
        }
        ::_exit(0);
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
    return n == 0;
}

} // namespace sys
