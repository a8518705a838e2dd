#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sys {

// Ids of the running processes of this user whose executable file name
// (without its folder) equals `exeName` without regard to ASCII case, in
// ascending order. This process itself is never listed.
std::vector<int> FindProcessesByName(std::string_view exeName);

// Ends a process at once (SIGKILL), as a hard termination does. False when
// it cannot be signalled.
bool KillProcess(int pid);

// Starts `program` with `args` detached from this process (its own session,
// standard streams on /dev/null, working folder = `workingDir`, else the
// program's folder; a name without a folder is looked up in PATH and keeps
// ours), so that it outlives us and is never our zombie. True when the
// program was executed; false when it does not exist or cannot be run.
bool StartProgram(const std::string& program, const std::vector<std::string>& args = {},
                  const std::string& workingDir = {});

} // namespace sys
