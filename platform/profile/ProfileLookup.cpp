#include "ProfileLookup.h"

#include "ProfileSyntax.h"

namespace profile {

ProfileLookup::ProfileLookup(const ProfileText& text)
{
    const std::string& bytes = text.Bytes();
    Keys* current = nullptr; // only the first section of a name is read
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        std::size_t end = nl == std::string::npos ? bytes.size() : nl;
        std::string_view line(bytes.data() + pos, end - pos);
        pos = nl == std::string::npos ? bytes.size() : nl + 1;
        if (auto name = SectionName(line)) {
            auto [it, added] = m_sections.try_emplace(FoldedName(*name));
            current = added ? &it->second : nullptr;
            continue;
        }
        std::string_view key, value;
        if (current != nullptr && SplitEntry(line, key, value))
            current->emplace(FoldedName(key), value);
    }
}

std::optional<std::string_view> ProfileLookup::Find(std::string_view section,
                                                    std::string_view key) const
{
    auto s = m_sections.find(FoldedName(section));
    if (s == m_sections.end())
        return std::nullopt;
    auto k = s->second.find(FoldedName(key));
    if (k == s->second.end())
        return std::nullopt;
    return k->second;
}

} // namespace profile
