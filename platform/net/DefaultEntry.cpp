#include "platform/net/DefaultEntry.h"

#include <vector>

namespace net {
namespace {

constexpr std::size_t kListedConnections = 10;

} // namespace

std::string ConnectionAddress(ras::RasService& service, ras::HRASCONN conn)
{
    ras::RasPppIp ip;
    if (service.GetProjectionInfo(conn, ip) != ras::kSuccess || ip.error != ras::kSuccess)
        return {};
    return ip.ipAddress;
}

std::string EntryAddress(ras::RasService& service, const std::string& entry)
{
    std::vector<ras::RasConn> connections;
    std::size_t count = 0;
    if (service.EnumConnections(kListedConnections, connections, count) != ras::kSuccess)
        return {};
    for (const ras::RasConn& c : connections) {
        if (c.entryName == entry)
            return ConnectionAddress(service, c.handle);
    }
    return {};
}

} // namespace net
