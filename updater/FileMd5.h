#pragma once

#include <optional>
#include <string>

// The MD5 digest (RFC 1321) of a whole file as 32 lowercase hexadecimal
// digits, high nibble first; nothing when the file cannot be opened or
// read, so that a failed digest never equals any expected text.
std::optional<std::string> Md5OfFile(const std::string& path);

// Test hook: the next `count` digests fail as a read error would; 0 clears.
void FailNextMd5ReadsForTesting(int count);
