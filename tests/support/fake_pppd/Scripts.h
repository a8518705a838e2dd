#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace fakepppd {

// Runs `program` with `args` (argv[1]...) and `environment` ("NAME=value")
// and waits for it, as pppd runs its ip-up and ip-down: standard input,
// output and error on /dev/null, no other descriptor inherited, `mask` as
// its signal mask. Its exit status, or -1 when it could not run.
int RunScript(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& environment, const sigset_t& mask);

} // namespace fakepppd
