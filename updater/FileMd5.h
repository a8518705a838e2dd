#pragma once

#include <string>

// The MD5 digest (RFC 1321) of a whole file as 32 lowercase hexadecimal
// digits, high nibble first; empty when the file cannot be read.
std::string Md5OfFile(const std::string& path);
