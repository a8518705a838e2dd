#include "ProfileLookup.h"

#include "ProfileSyntax.h"
#include "platform/codepage/Codepage.h"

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
            auto [it, added] = m_sections.try_emplace(*name);
            current = added ? &it->second : nullptr;
            continue;
        }
        std::string_view key, value;
        if (current != nullptr && SplitEntry(line, key, value))
            current->emplace(key, value);
    }
}

std::size_t ProfileLookup::NameHash::operator()(std::string_view name) const
{
    // FNV-1a over the name with its ASCII letters folded; the trail byte of
    // a two-byte character is taken as it is.
    std::size_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        const bool lead = cp936::IsLeadByte(c) && i + 1 < name.size();
        if (!lead && c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        hash = (hash ^ c) * 1099511628211ull;
        if (lead)
            hash = (hash ^ static_cast<unsigned char>(name[++i])) * 1099511628211ull;
    }
    return hash;
}

std::optional<std::string_view> ProfileLookup::Find(std::string_view section,
                                                    std::string_view key) const
{
    auto s = m_sections.find(section);
    if (s == m_sections.end())
        return std::nullopt;
    auto k = s->second.find(key);
    if (k == s->second.end())
        return std::nullopt;
    return k->second;
}

} // namespace profile
