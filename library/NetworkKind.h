#pragma once

// The kind of Internet connection the machine has, as CheckNet and
// CheckNetType report it.
enum NetworkKind
{
    kNetworkNone = 0,   // not connected
    kNetworkDialUp = 1, // through a remote-access connection
    kNetworkLan = 2,    // through a network card
    kNetworkProxy = 3,  // through a proxy server
    kNetworkOther = 4   // connected, none of the above
};

namespace halvex {

// Asks the Internet connected-state query; the first flag set of modem, LAN,
// proxy decides.
int QueryNetworkKind();

} // namespace halvex
