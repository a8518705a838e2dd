#include "platform/net/RasConnections.h"

namespace net {

std::uint32_t EnumAllConnections(ras::RasService& service, std::size_t capacity,
                                 std::vector<ras::RasConn>& out)
{
    constexpr int kAttempts = 4;
    std::uint32_t rc = ras::kSuccess;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        out.clear();
        std::size_t count = 0;
        rc = service.EnumConnections(capacity, out, count);
        if (rc != ras::kErrorBufferTooSmall || count <= capacity)
            break;
        capacity = count;
    }
    if (rc != ras::kSuccess)
        out.clear();
    return rc;
}

bool AnyRasConnectionConnected(ras::RasService& service)
{
    std::vector<ras::RasConn> connections;
    if (EnumAllConnections(service, 16, connections) != ras::kSuccess)
        return false;
    for (const ras::RasConn& conn : connections) {
        ras::RasConnStatus status;
        if (service.GetConnectStatus(conn.handle, status) == ras::kSuccess &&
            status.state == ras::kRasConnStateConnected)
            return true;
    }
    return false;
}

} // namespace net
