#include "library/NetworkKind.h"

#include "library/HalvexHost.h"
#include "platform/net/ConnectedState.h"

#include <cstdint>

namespace halvex {

int QueryNetworkKind()
{
    std::uint32_t flags = 0;
    if (!InternetConnectedState(flags))
        return kNetworkNone;
    if (flags & net::kConnectionModem)
        return kNetworkDialUp;
    if (flags & net::kConnectionLan)
        return kNetworkLan;
    if (flags & net::kConnectionProxy)
        return kNetworkProxy;
    return kNetworkOther;
}

} // namespace halvex
