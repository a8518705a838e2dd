#pragma once

#include "platform/net/ConnectedState.h"

#include <functional>

namespace net {

// The three things the system's connected state is made of. An empty probe
// counts as "no".
struct ConnectedStateProbes
{
    std::function<bool()> rasConnected;    // modem flag
    std::function<bool()> lanUp;           // LAN flag
    std::function<bool()> proxyConfigured; // proxy flag
};

// The probes of this host: remote-access connections of ras::Ras(), the
// IPv4 routes in /proc/net/route with the interfaces in /sys/class/net, and
// the proxy environment variables.
ConnectedStateProbes DefaultConnectedStateProbes();

// Connected exactly when at least one probe says yes.
class SystemConnectedState final : public IConnectedStateSource
{
public:
    SystemConnectedState();
    explicit SystemConnectedState(ConnectedStateProbes probes);

    bool Query(std::uint32_t& flags) override;

private:
    ConnectedStateProbes m_probes;
};

} // namespace net
