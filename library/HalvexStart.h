#pragma once

#include "library/HalvexHost.h"
#include "platform/net/ConnectedState.h"
#include "platform/ras/RasApi.h"

namespace halvex {

// The program's side of Start: compiled into the program, so the library is
// handed the program's own backend and connected-state query. Never include
// this inside the library.
inline void StartWithThisProgram()
{
    Start({&ras::Ras, &net::InternetGetConnectedState});
}

} // namespace halvex
