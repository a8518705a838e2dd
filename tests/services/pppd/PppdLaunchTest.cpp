#include "services/pppd/PppdLaunch.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace pppd;

// The child's whole output, until its end of the pipe closes.
std::string OutputOf(PppdChild& child)
{
    std::string log;
    pollfd fd{child.log.Get(), POLLIN, 0};
    while (::poll(&fd, 1, 5000) > 0 && DrainLog(child.log.Get(), log, 1 << 20)) {
    }
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return log;
}

TEST(PppdLaunch, TheChildGetsThePasswordOnDescriptorThreeAndItsOutputComesBack)
{
    PppdChild child;
    ASSERT_TRUE(StartPppd("/bin/sh",
                          {"-c", "echo out; echo err >&2; cat <&3; read x; echo \"in=$x.\"; "
                                 "ls /proc/self/fd | tr '\\n' ' '"},
                          "s3cret", child));
    ASSERT_GT(child.pid, 0);
    EXPECT_TRUE(child.pidfd.Valid());
    // Its own session; stdin is /dev/null; nothing of ours but 0-3.
    EXPECT_EQ(::getsid(child.pid), child.pid);
    const std::string log = OutputOf(child);
    EXPECT_EQ(log.substr(0, log.find("in=")), "out\nerr\ns3cret");
    // Descriptor 4 is ls's own listing of the folder.
    EXPECT_EQ(log.substr(log.find("in=")), "in=.\n0 1 2 3 4 ");
}

TEST(PppdLaunch, AProgramThatCannotRunStartsNothing)
{
    PppdChild child;
    EXPECT_FALSE(StartPppd("/nonexistent/pppd", {}, "x", child));
    EXPECT_EQ(child.pid, -1);
}

TEST(PppdLaunch, TheLogKeepsTheNewestBytes)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    std::string written(3000, 'a');
    written += std::string(3000, 'b');
    ASSERT_EQ(::write(fds[1], written.data(), written.size()), ssize_t(written.size()));
    std::string log = "old";
    EXPECT_TRUE(DrainLog(fds[0], log, 4096)); // still open: more may come
    EXPECT_EQ(log, written.substr(written.size() - 4096));
    ::close(fds[1]);
    EXPECT_FALSE(DrainLog(fds[0], log, 4096)); // end of file
    ::close(fds[0]);
}

} // namespace
