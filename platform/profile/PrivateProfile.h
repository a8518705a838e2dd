#pragma once

#include "ProfileText.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// INI files read and written the way the Windows private-profile functions
// do it, which is what UpdateConfig.ini, the update list and Settings.ini
// rely on:
// - section and key names match without regard to ASCII case (the bytes of
//   a two-byte CP936 character are compared exactly);
// - names and values are trimmed of surrounding blanks, and a value read
//   loses one enclosing pair of double or single quotes (writing keeps the
//   value as given); lines starting with
//   ';' are comments; the first matching section and key win;
// - a missing file, section or key yields the default;
// - values are CP936 bytes, never converted.
// Paths are file names of this system (UTF-8).
namespace profile {

// The value of `key`, or `defaultValue`, cut to `size` - 1 bytes without
// splitting a two-byte character (size 0 gives an empty text).
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t size,
                                    const std::string& path);

// The value of `key` read as a decimal integer from its leading digits (an
// optional sign first); a value without digits reads 0. A missing key or an
// empty value yields `defaultValue`.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::string& path);

// Sets `key` of `section` to `value`, creating the file, the section (at
// the end of the file) or the key (after the last entry of its section)
// when missing. Every other line of the file stays as it was. The file is
// replaced as a whole, so a failed write leaves the old one. False when
// the file cannot be read or written, and, with the file untouched, for a
// line break in any of the three texts, a '=' in the key or a ']' in the
// section, which would not read back as written.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path);

// A WritePrivateProfileString for each entry in order, with the same file
// as the result, reading and replacing the file once. An entry the single
// write would refuse is skipped; false then, or when the file cannot be
// read or written.
bool WritePrivateProfileStrings(std::span<const ProfileSetting> entries, const std::string& path);
bool WritePrivateProfileStrings(std::span<const ProfileEntry> entries, const std::string& path);

// A file's bytes in memory of their own, which whoever views them shares.
struct ProfileBytes
{
    std::shared_ptr<const char[]> data; // none for no bytes
    std::size_t size = 0;

    std::string_view View() const { return {data.get(), size}; }
};

// The file's bytes for many lookups; empty when the file is missing or not a
// regular file, as the functions above read it. The memory is not filled
// before the read: a load keeps its file's bytes whole, and the fill was a
// thirtieth of its time.
ProfileBytes ReadPrivateProfileBytes(const std::string& path);

} // namespace profile
