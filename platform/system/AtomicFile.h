#pragma once

#include <string>
#include <string_view>

namespace sys {

// Replaces the file at `path` with `bytes` as a whole: the bytes go to a
// temporary file in the same folder, which is flushed, synced, given the old
// file's permissions (a new file gets 0666 less the umask) and renamed over
// the target. A crash leaves either the
// old or the new file, never half of one. On failure the old file is
// untouched, the temporary file removed, and false returned.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// Reads a whole regular file; false when it cannot be opened or read, or
// is not a regular file.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Test hook: the next WriteFileAtomically writes only `bytes` bytes and then
// fails as a full disk would. Negative clears the hook.
void FailNextWriteAfterForTesting(long bytes);

} // namespace sys
