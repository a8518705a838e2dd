#pragma once

#include <string>

// The library's own texts, in CP936, converted once.
namespace halvex::texts {

const std::string& Connecting();        // status line while dialling
const std::string& ConnectError();      // status line of a failed dial, before the reason
const std::string& Connected();         // status line after a successful dial
const std::string& Disconnecting();     // status line while hanging up
const std::string& ConnectionClosed();  // network state after a hang-up
const std::string& Welcome();           // status line after a hang-up
const std::string& NoPppoeDriver();     // message: no PPPoE device
const std::string& CreateEntryFailed(); // message prefix: the entry could not be written
// Network state label for kinds 0 to 3; empty for any other kind.
const std::string& NetworkKindText(int kind);

} // namespace halvex::texts
