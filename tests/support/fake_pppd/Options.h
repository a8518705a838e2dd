#pragma once

#include <string>
#include <vector>

namespace fakepppd {

// What the options given to the fake set; defaults as pppd's.
struct Options
{
    bool nodetach = false;       // required: the fake never detaches
    bool usepeerdns = false;     // DNS1/DNS2 for the scripts
    bool pppoePlugin = false;    // `plugin rp-pppoe.so` seen
    bool passwordPlugin = false; // `plugin passwordfd.so` seen
    int passwordFd = -1;         // passwordfd N, -1 none
    int lcpEchoInterval = 0;     // pppd seconds; 0: no echoes
    int lcpEchoFailure = 0;      // unanswered echoes that end the link; 0: never
    int padiTimeout = 5;         // pppd seconds per PADI
    int padiAttempts = 3;        // PADIs sent before giving up
    int mtu = 1500;
    std::string linkname;   // names ROOT/run/ppp-<linkname>.pid
    std::string ipparam;    // last argument of the scripts, when set
    std::string remotename; // PEERNAME for the scripts
    std::string nic;        // the Ethernet interface, from nic-<if>
};

// Where a batch of option words came from: the options file is the
// system's and so privileged, the command line only for root.
struct OptionSource
{
    std::string program; // prefix of the messages, as pppd's argv[0]
    std::string file;    // empty for the command line
    bool privileged = false;
};

// Applies `words` left to right to `options`, as pppd parses its options.
// False with pppd's message in `error` (its exit status is 2).
bool ParseOptions(const std::vector<std::string>& words, const OptionSource& source,
                  Options& options, std::string& error);

// The words of an options file: split at blanks, '#' to end of line a
// comment. A missing file has none; false when it exists but cannot be read.
bool ReadOptionsFile(const std::string& path, std::vector<std::string>& words);

} // namespace fakepppd
