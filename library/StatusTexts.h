#pragma once

#include <cstdint>
#include <string>

// The library's own texts, in CP936, converted once.
namespace halvex::texts {

const std::string& Connecting();       // status line while dialling
const std::string& ConnectError();     // status line of a failed dial, before the reason
const std::string& Connected();        // status line after a successful dial
const std::string& Disconnecting();    // status line while hanging up
const std::string& ConnectionClosed(); // network state after a hang-up
const std::string& Welcome();          // status line after a hang-up
// The three messages of the default entry's creation; the two failures
// end in the error number, written as a signed decimal.
std::string EnumDevicesFailed(std::uint32_t error);
const std::string& NoPppoeDriver();
std::string CreateEntryFailed(std::uint32_t error);
// Network state label for kinds 0 to 3; empty for any other kind.
const std::string& NetworkKindText(int kind);

} // namespace halvex::texts
