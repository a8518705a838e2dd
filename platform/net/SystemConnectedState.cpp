#include "platform/net/SystemConnectedState.h"

#include "platform/net/LanRoute.h"
#include "platform/net/ProxySetting.h"
#include "platform/net/RasConnections.h"
#include "platform/ras/RasApi.h"

#include <cstdlib>

namespace net {
namespace {

bool Holds(const std::function<bool()>& probe)
{
    return probe && probe();
}

} // namespace

ConnectedStateProbes DefaultConnectedStateProbes()
{
    ConnectedStateProbes probes;
    probes.rasConnected = [] {
        return AnyRasConnectionConnected(ras::Ras());
    };
    probes.lanUp = [] {
        return HasUpDefaultRoute(kProcNetRoute, kSysClassNet);
    };
    probes.proxyConfigured = [] {
        return ProxyConfigured([](const char* name) { return std::getenv(name); });
    };
    return probes;
}

SystemConnectedState::SystemConnectedState() : m_probes(DefaultConnectedStateProbes()) {}

SystemConnectedState::SystemConnectedState(ConnectedStateProbes probes)
    : m_probes(std::move(probes))
{
}

bool SystemConnectedState::Query(std::uint32_t& flags)
{
    flags = 0;
    if (Holds(m_probes.rasConnected))
        flags |= kConnectionModem;
    if (Holds(m_probes.lanUp))
        flags |= kConnectionLan;
    if (Holds(m_probes.proxyConfigured))
        flags |= kConnectionProxy;
    return flags != 0;
}

} // namespace net
