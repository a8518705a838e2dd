#pragma once

#include "platform/codepage/Codepage.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace profile {

// One key to set: what WithValues applies in order.
struct ProfileEntry
{
    std::string section;
    std::string key;
    std::string value;
};

// The same as views of texts the caller keeps, for a writer that has them
// already (no copy of each value to set).
struct ProfileSetting
{
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

// The bytes of one INI file in memory, looked up as the private-profile
// functions do. Reading many keys of one file (the update list) reads the
// file once; the private-profile functions use it for a single lookup.
class ProfileText
{
public:
    explicit ProfileText(std::string bytes) : m_bytes(std::move(bytes)) {}

    // The trimmed value of the first `key` in the first `section`, as it
    // stands in the file, or nothing when either is missing.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    // GetPrivateProfileString / GetPrivateProfileInt on this text.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue, std::size_t size) const;
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;

    // The text with `key` set to `value` (see WritePrivateProfileString).
    std::string WithValue(std::string_view section, std::string_view key,
                          std::string_view value) const;

    // The text after a WithValue for each entry in order, byte for byte,
    // built in one pass over the text instead of one pass per entry.
    std::string WithValues(std::span<const ProfileSetting> entries) const;
    std::string WithValues(std::span<const ProfileEntry> entries) const;
    // The same text as pieces to write in order: views of this text and of
    // `owned`, which the edit fills with what it writes anew.
    std::vector<std::string_view> EditedPieces(std::span<const ProfileSetting> entries,
                                               std::string& owned) const;
    // EditedPieces in one walk over the text, for entries that a single
    // write takes every one of (see WritePrivateProfileString) and that
    // meet the text in its order: the runs of entries of one section come
    // in the order of their sections in the text (new sections after the
    // text), and a run sets the keys of its section in the order of their
    // lines, new keys after them, each key once. Nothing for any other edit
    // and for a text without a line break at its end.
    std::optional<std::vector<std::string_view>>
    OrderedPieces(std::span<const ProfileSetting> entries, std::string& owned) const;
    // EditedPieces without trying OrderedPieces first, for a caller whose
    // OrderedPieces of the same entries gave nothing.
    std::vector<std::string_view> LineEditedPieces(std::span<const ProfileSetting> entries,
                                                   std::string& owned) const;

    // What GetString and GetInt make of a value found (or not) by Find,
    // without one enclosing pair of double or single quotes; the panel's
    // one-pass load shares them.
    static std::string StringValue(std::optional<std::string_view> found,
                                   std::string_view defaultValue, std::size_t size)
    {
        return std::string(StringView(found, defaultValue, size));
    }
    // StringValue as a view into the found value or into `defaultValue`
    // (inline: a load asks it for every item).
    static std::string_view StringView(std::optional<std::string_view> found,
                                       std::string_view defaultValue, std::size_t size)
    {
        if (size == 0)
            return {};
        const std::string_view value = found ? Unquoted(*found) : defaultValue;
        return value.size() < size ? value : cp936::CutToBytes(value, size - 1);
    }
    // The value inside one enclosing pair of double or single quotes, as the
    // profile functions read it; anything else stays as it is.
    static std::string_view Unquoted(std::string_view value)
    {
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            return value.substr(1, value.size() - 2);
        return value;
    }
    static int IntValue(std::optional<std::string_view> found, int defaultValue);

    const std::string& Bytes() const { return m_bytes; }
    // The bytes back, with their room, for a reader that reuses them.
    std::string TakeBytes() && { return std::move(m_bytes); }

private:
    std::string m_bytes;
};

// Views of the entries, for the functions that take settings.
std::vector<ProfileSetting> AsSettings(std::span<const ProfileEntry> entries);

// Equality of two names without regard to ASCII case; the trail byte of a
// two-byte CP936 character is never folded.
bool NamesEqual(std::string_view a, std::string_view b);

} // namespace profile
