#pragma once

#include "platform/ras/RasApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lined {

// The listed connections in the order of their handles, packed: a listing
// walks one array instead of the connection map, whose nodes lie all over
// the heap. Each line is kept as the record a listing answer carries
// (ListingEncoder::AppendRecord), so that an answer copies runs of records
// instead of encoding every line again. Removal marks a line and the array
// is packed again once the marks outnumber the lines.
class LineListing
{
public:
    void Add(ras::HRASCONN handle, std::string_view entry, const ras::RasDevInfo& device);
    // Nothing when `handle` is not listed.
    void Remove(ras::HRASCONN handle);
    std::size_t Size() const { return m_lines.size() - m_removed; }
    // The bytes of the records of all the lines listed.
    std::size_t RecordBytes() const { return m_liveBytes; }

    // fn(handle, entry name, device) for each line, oldest handle first.
    template <typename Fn> void ForEach(Fn&& fn) const
    {
        const std::string_view records = m_records;
        for (const Line& line : m_lines)
            if (line.device != kRemoved)
                fn(line.handle, records.substr(NameAt(line), line.nameSize),
                   m_devices[line.device].info);
    }

    // fn(records, lines) for each run of records that lie one after another,
    // in handle order: together, the records of every line listed.
    template <typename Fn> void ForEachRun(Fn&& fn) const
    {
        const std::string_view records = m_records;
        std::size_t runAt = 0;
        std::size_t runEnd = 0;
        std::size_t runLines = 0;
        for (const Line& line : m_lines) {
            if (line.device == kRemoved)
                continue;
            if (runLines > 0 && line.recordAt != runEnd) {
                fn(records.substr(runAt, runEnd - runAt), runLines);
                runLines = 0;
            }
            if (runLines == 0)
                runAt = line.recordAt;
            runEnd = line.recordAt + line.recordSize;
            ++runLines;
        }
        if (runLines > 0)
            fn(records.substr(runAt, runEnd - runAt), runLines);
    }

private:
    static constexpr std::uint16_t kRemoved = 0xFFFF;

    struct Line
    {
        ras::HRASCONN handle = 0;
        std::uint32_t recordAt = 0;   // in m_records
        std::uint32_t recordSize = 0; // its bytes there
        std::uint16_t nameSize = 0;   // entry names are short (LineEntryRules)
        std::uint16_t device = 0;     // in m_devices; kRemoved once removed
    };
    // The lines' devices, each once: a device set later does not change
    // what a connection was dialled on.
    struct Device
    {
        ras::RasDevInfo info;
        std::size_t users = 0; // a slot without users is taken by the next new device
    };

    static std::size_t NameAt(const Line& line);
    std::uint16_t DeviceSlot(const ras::RasDevInfo& device);
    void Pack();

    std::vector<Line> m_lines; // by handle, removed ones among them
    std::string m_records;     // the lines' records, removed ones among them
    std::size_t m_liveBytes = 0;
    std::size_t m_removed = 0;
    std::vector<Device> m_devices;
};

} // namespace lined
