#pragma once

#include "platform/ras/RasApi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace net {

// Enumerates the remote-access connections into a buffer of `capacity`
// entries; when more exist, asks again with room for all of them (the list
// may grow meanwhile, so a few times). Returns the last error; `out` holds
// every connection on success.
std::uint32_t EnumAllConnections(ras::RasService& service, std::size_t capacity,
                                 std::vector<ras::RasConn>& out);

// True when at least one remote-access connection is in the connected state.
bool AnyRasConnectionConnected(ras::RasService& service);

} // namespace net
