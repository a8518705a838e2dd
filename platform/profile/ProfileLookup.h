#pragma once

#include "ProfileText.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace profile {

// Many lookups in one profile text without a scan of the text per lookup:
// the entries are indexed once and each lookup gives what ProfileText
// gives. The text must outlive the lookup.
class ProfileLookup
{
public:
    explicit ProfileLookup(const ProfileText& text);

    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue, std::size_t size) const
    {
        return ProfileText::StringValue(Find(section, key), defaultValue, size);
    }
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const
    {
        return ProfileText::IntValue(Find(section, key), defaultValue);
    }

private:
    // Names as they stand in the text, hashed and compared as NamesEqual
    // compares them, so that neither building nor looking up copies a name.
    struct NameHash
    {
        std::size_t operator()(std::string_view name) const;
    };
    struct NameEqual
    {
        bool operator()(std::string_view a, std::string_view b) const { return NamesEqual(a, b); }
    };
    using Keys = std::unordered_map<std::string_view, std::string_view, NameHash, NameEqual>;
    std::unordered_map<std::string_view, Keys, NameHash, NameEqual> m_sections;
};

} // namespace profile
