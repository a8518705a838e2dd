#pragma once

#include <string>
#include <string_view>

// The update list is outside input: the names and folders it gives must
// never lead a write outside the program folder. The checks take the
// values converted to UTF-8, where a '\\' is always a separator (in CP936
// it may be the second byte of a character).

// The name a file is stored under: the part of its URL after the last '/'.
std::string BareFileName(std::string_view url);

// True for a name that stays inside its folder: not "." or "..", and
// without a path separator ('/' or '\\') or NUL. Nothing decodes a name, so
// "%2F" is just three characters of it. An empty name (no file listed) is
// no way out either: such a file fails its tries on the normal road.
bool IsSafeFileName(std::string_view name);

// Turns a Dir value in the Windows form ("skins\", "a\b\") into the local
// form ("skins/", "a/b/"). False, leaving `local` empty, for a folder that
// is absolute (leading separator or a drive), has a ".." segment or a NUL.
bool ToLocalDir(std::string_view dir, std::string& local);
