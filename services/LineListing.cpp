#include "services/LineListing.h"

#include "platform/ras/LineProtocol.h"

#include <algorithm>

namespace lined {

using ras::HRASCONN;
using ras::line::ListingEncoder;

void LineListing::Add(HRASCONN handle, std::string_view entry, const ras::RasDevInfo& device)
{
    Line line;
    line.handle = handle;
    line.recordAt = static_cast<std::uint32_t>(m_records.size());
    line.nameSize = static_cast<std::uint16_t>(entry.size());
    line.device = DeviceSlot(device);
    ListingEncoder::AppendRecord(m_records, handle, entry, device.deviceType, device.deviceName);
    line.recordSize = static_cast<std::uint32_t>(m_records.size() - line.recordAt);
    m_liveBytes += line.recordSize;
    // New handles are the highest; only a wrapped counter lands elsewhere.
    if (m_lines.empty() || m_lines.back().handle < handle) {
        m_lines.push_back(line);
        return;
    }
    const auto at = std::lower_bound(m_lines.begin(), m_lines.end(), handle,
                                     [](const Line& l, HRASCONN h) { return l.handle < h; });
    m_lines.insert(at, line);
}

void LineListing::Remove(HRASCONN handle)
{
    const auto at = std::lower_bound(m_lines.begin(), m_lines.end(), handle,
                                     [](const Line& l, HRASCONN h) { return l.handle < h; });
    // A handle removed and listed again may have marked twins beside it.
    auto it = at;
    while (it != m_lines.end() && it->handle == handle && it->device == kRemoved)
        ++it;
    if (it == m_lines.end() || it->handle != handle)
        return;
    m_liveBytes -= it->recordSize;
    --m_devices[it->device].users;
    it->device = kRemoved;
    ++m_removed;
    if (m_removed > 64 && m_removed > Size())
        Pack();
}

std::size_t LineListing::NameAt(const Line& line)
{
    return line.recordAt + ListingEncoder::kEntryNameAt;
}

std::uint16_t LineListing::DeviceSlot(const ras::RasDevInfo& device)
{
    std::size_t free = m_devices.size();
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        Device& d = m_devices[i];
        if (d.users > 0 && d.info.deviceName == device.deviceName &&
            d.info.deviceType == device.deviceType) {
            ++d.users;
            return static_cast<std::uint16_t>(i);
        }
        if (d.users == 0 && free == m_devices.size())
            free = i;
    }
    if (free == m_devices.size())
        m_devices.emplace_back();
    m_devices[free].info = device;
    m_devices[free].users = 1;
    return static_cast<std::uint16_t>(free);
}

void LineListing::Pack()
{
    std::vector<Line> lines;
    lines.reserve(Size() * 2);
    std::string records;
    records.reserve(m_liveBytes * 2);
    for (Line line : m_lines) {
        if (line.device == kRemoved)
            continue;
        const std::uint32_t at = static_cast<std::uint32_t>(records.size());
        records.append(m_records, line.recordAt, line.recordSize);
        line.recordAt = at;
        lines.push_back(line);
    }
    m_lines.swap(lines);
    m_records.swap(records);
    m_removed = 0;
}

} // namespace lined
