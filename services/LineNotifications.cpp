#include "services/LineNotifications.h"

#include <algorithm>

namespace lined {

using namespace ras;

std::uint32_t LineNotifications::Add(std::uint64_t owner, std::uint64_t key, HRASCONN conn,
                                     std::uint32_t flags, NotifyFn fire, bool ended, Fired& fired)
{
    const std::uint32_t known = kRasCnConnection | kRasCnDisconnection;
    if (!fire || flags == 0 || (flags & ~known) != 0 || conn == 0)
        return kErrorInvalidParameter;
    if (ended && conn != kAnyConnection && (flags & kRasCnDisconnection) != 0) {
        fired.push_back(std::move(fire));
        return kSuccess;
    }
    const auto same = std::find_if(m_list.begin(), m_list.end(), [&](const Notification& n) {
        return n.owner == owner && n.key == key && n.conn == conn && n.flags == flags;
    });
    if (same != m_list.end()) {
        same->fire = std::move(fire);
        return kSuccess;
    }
    if (m_list.size() >= kMaxNotifications)
        return kErrorNotEnoughMemory;
    m_list.push_back({owner, key, conn, flags, std::move(fire)});
    return kSuccess;
}

std::vector<LineNotifications::NotifyFn> LineNotifications::RemoveOwner(std::uint64_t owner)
{
    std::vector<NotifyFn> removed;
    const auto keep = std::stable_partition(
        m_list.begin(), m_list.end(), [&](const Notification& n) { return n.owner != owner; });
    for (auto it = keep; it != m_list.end(); ++it)
        removed.push_back(std::move(it->fire));
    m_list.erase(keep, m_list.end());
    return removed;
}

void LineNotifications::Collect(HRASCONN handle, std::uint32_t flag, Fired& fired)
{
    auto it = m_list.begin();
    while (it != m_list.end()) {
        const bool matches =
            (it->flags & flag) != 0 && (it->conn == kAnyConnection || it->conn == handle);
        if (matches) {
            fired.push_back(std::move(it->fire));
            it = m_list.erase(it);
        } else {
            ++it;
        }
    }
}

void LineNotifications::RunAll(Fired& fired)
{
    for (auto& fire : fired)
        if (fire)
            fire();
    fired.clear();
}

} // namespace lined
