#pragma once

#include <cstdint>
#include <memory>

// The Internet connected-state query the dial library and the client ask
// for the network kind. One process-wide source answers it; tests replace
// the source, or the probes behind the system's own source.
namespace net {

constexpr std::uint32_t kConnectionModem = 0x1; // a remote-access connection is up
constexpr std::uint32_t kConnectionLan = 0x2;   // a network card carries a default route
constexpr std::uint32_t kConnectionProxy = 0x4; // a proxy is configured

class IConnectedStateSource
{
public:
    virtual ~IConnectedStateSource() = default;
    // True when connected; `flags` gets the kConnection* bits that hold
    // (possibly none, for a connection of another kind).
    virtual bool Query(std::uint32_t& flags) = 0;
};

// Asks the process-wide source. `flags` is 0 when not connected.
bool InternetGetConnectedState(std::uint32_t& flags);

// Replaces the process-wide source; null restores the system's own
// (SystemConnectedState with its default probes).
void SetConnectedStateSource(std::shared_ptr<IConnectedStateSource> source);

} // namespace net
