#pragma once

#include <string>

namespace sys {

// The folder of the running executable with a trailing '/'. Every path of
// the system is built from it, never from the current directory.
std::string ProgramFolder();

// Points ProgramFolder() somewhere else (tests use a temporary folder); an
// empty folder restores the executable's own. A trailing '/' is added.
void SetProgramFolderForTesting(const std::string& folder);

} // namespace sys
