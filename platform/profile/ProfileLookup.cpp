#include "ProfileLookup.h"

#include "ProfileSyntax.h"
#include "platform/codepage/Codepage.h"

#include <algorithm>
#include <bit>

namespace profile {

std::uint32_t NameHash(std::string_view name, std::uint64_t seed)
{
    std::uint64_t hash = 14695981039346656037ull ^ (seed * 0x9E3779B97F4A7C15ull);
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        const bool lead = cp936::IsLeadByte(c) && i + 1 < name.size();
        if (!lead && c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        hash = (hash ^ c) * 1099511628211ull;
        if (lead)
            hash = (hash ^ static_cast<unsigned char>(name[++i])) * 1099511628211ull;
    }
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ull;
    hash ^= hash >> 32;
    return static_cast<std::uint32_t>(hash);
}

namespace {

// A table with at least one free slot in two, so that a probe ends soon.
std::vector<std::uint32_t>::size_type TableSize(std::size_t count)
{
    return std::bit_ceil(std::max<std::size_t>(8, count * 2));
}

} // namespace

ProfileLookup::ProfileLookup(const ProfileText& text)
{
    ForEachLine(text.Bytes(), [this](const ProfileLine& line) {
        if (line.kind == ProfileLine::kHeader)
            m_sections.push_back(line.name);
        else if (line.kind == ProfileLine::kEntry && !m_sections.empty())
            m_entries.push_back(
                {static_cast<std::uint32_t>(m_sections.size() - 1), line.name, line.value});
    });
    Index();
}

// Only the first section of a name and the first key of a name in it are
// ever found: later ones take no slot.
void ProfileLookup::Index()
{
    m_live.assign(m_sections.size(), false);
    m_sectionSlots.resize(TableSize(m_sections.size()));
    const std::size_t sectionMask = m_sectionSlots.size() - 1;
    for (std::uint32_t s = 0; s < m_sections.size(); ++s) {
        const std::uint32_t hash = NameHash(m_sections[s], 0);
        std::size_t at = hash & sectionMask;
        for (;; at = (at + 1) & sectionMask) {
            Slot& slot = m_sectionSlots[at];
            if (slot.index == 0) {
                slot = {hash, s + 1};
                m_live[s] = true;
                break;
            }
            if (slot.hash == hash && NamesEqual(m_sections[slot.index - 1], m_sections[s]))
                break;
        }
    }

    m_entrySlots.resize(TableSize(m_entries.size()));
    const std::size_t entryMask = m_entrySlots.size() - 1;
    for (std::uint32_t e = 0; e < m_entries.size(); ++e) {
        const Entry& entry = m_entries[e];
        if (!m_live[entry.section])
            continue;
        const std::uint32_t hash = NameHash(entry.key, entry.section + 1);
        std::size_t at = hash & entryMask;
        for (;; at = (at + 1) & entryMask) {
            Slot& slot = m_entrySlots[at];
            if (slot.index == 0) {
                slot = {hash, e + 1};
                break;
            }
            const Entry& other = m_entries[slot.index - 1];
            if (slot.hash == hash && other.section == entry.section &&
                NamesEqual(other.key, entry.key))
                break;
        }
    }
}

std::optional<std::uint32_t> ProfileLookup::FindSection(std::string_view name) const
{
    const std::uint32_t hash = NameHash(name, 0);
    const std::size_t mask = m_sectionSlots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_sectionSlots[at];
        if (slot.index == 0)
            return std::nullopt;
        if (slot.hash == hash && NamesEqual(m_sections[slot.index - 1], name))
            return slot.index - 1;
    }
}

std::optional<std::string_view> ProfileLookup::Find(std::string_view section,
                                                    std::string_view key) const
{
    const std::optional<std::uint32_t> s = FindSection(section);
    if (!s)
        return std::nullopt;
    const std::uint32_t hash = NameHash(key, *s + 1);
    const std::size_t mask = m_entrySlots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_entrySlots[at];
        if (slot.index == 0)
            return std::nullopt;
        const Entry& entry = m_entries[slot.index - 1];
        if (slot.hash == hash && entry.section == *s && NamesEqual(entry.key, key))
            return entry.value;
    }
}

} // namespace profile
