#pragma once

#include "platform/ras/RasApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lined {

// The listed connections in the order of their handles, packed: a listing
// walks one array and one block of names instead of the connection map,
// whose nodes lie all over the heap. Removal marks a line and the array is
// packed again once the marks outnumber the lines.
class LineListing
{
public:
    void Add(ras::HRASCONN handle, std::string_view entry, const ras::RasDevInfo& device);
    // Nothing when `handle` is not listed.
    void Remove(ras::HRASCONN handle);
    std::size_t Size() const { return m_lines.size() - m_removed; }
    // At least the bytes of all the lines' texts (names and devices).
    std::size_t TextBytes() const;

    // fn(handle, entry name, device) for each line, oldest handle first.
    template <typename Fn> void ForEach(Fn&& fn) const
    {
        const std::string_view names = m_names;
        for (const Line& line : m_lines)
            if (line.device != kRemoved)
                fn(line.handle, names.substr(line.nameAt, line.nameSize),
                   m_devices[line.device].info);
    }

private:
    static constexpr std::uint16_t kRemoved = 0xFFFF;

    struct Line
    {
        ras::HRASCONN handle = 0;
        std::uint32_t nameAt = 0;   // in m_names
        std::uint16_t nameSize = 0; // entry names are short (LineEntryRules)
        std::uint16_t device = 0;   // in m_devices; kRemoved once removed
    };
    // The lines' devices, each once: a device set later does not change
    // what a connection was dialled on.
    struct Device
    {
        ras::RasDevInfo info;
        std::size_t users = 0; // a slot without users is taken by the next new device
    };

    std::uint16_t DeviceSlot(const ras::RasDevInfo& device);
    void Pack();

    std::vector<Line> m_lines; // by handle, removed ones among them
    std::string m_names;       // the entry names, one after another
    std::size_t m_removed = 0;
    std::vector<Device> m_devices;
};

} // namespace lined
