#pragma once

#include "ProfileText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profile {

// Many lookups in one profile text without a scan of the text per lookup:
// one pass indexes the names as views into the text, and each lookup gives
// what ProfileText gives. Nothing is copied until a value is asked for.
// The text must outlive the lookup.
class ProfileLookup
{
public:
    explicit ProfileLookup(const ProfileText& text);

    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    // What GetString gives, as a view into the text or into `defaultValue`.
    std::string_view View(std::string_view section, std::string_view key,
                          std::string_view defaultValue, std::size_t size) const
    {
        return ProfileText::StringView(Find(section, key), defaultValue, size);
    }
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue, std::size_t size) const
    {
        return std::string(View(section, key, defaultValue, size));
    }
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const
    {
        return ProfileText::IntValue(Find(section, key), defaultValue);
    }

private:
    struct Entry
    {
        std::uint32_t section; // index into m_sections
        std::string_view key;
        std::string_view value;
    };
    // Open addressing: the hash of a name and the index of its entry, one
    // past it so that 0 marks a free slot.
    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t index = 0;
    };

    void Index();
    std::optional<std::uint32_t> FindSection(std::string_view name) const;

    std::vector<std::string_view> m_sections; // every header, repeated names too
    std::vector<bool> m_live;                 // the first header of its name
    std::vector<Entry> m_entries;             // every entry under a header
    std::vector<Slot> m_sectionSlots;
    std::vector<Slot> m_entrySlots; // the first entry of each key in a live section
};

} // namespace profile
