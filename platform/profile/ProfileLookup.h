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
    using Keys = std::unordered_map<std::string, std::string_view>;
    std::unordered_map<std::string, Keys> m_sections; // folded names
};

} // namespace profile
