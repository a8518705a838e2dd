#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace net {

// Device-node status of a card: status flags and problem number, as the
// device manager reports them. A card is disabled when it has a problem and
// that problem is "disabled".
inline constexpr std::uint32_t kDnHasProblem = 0x400;
inline constexpr std::uint32_t kCmProbDisabled = 22;

struct DevNodeStatus
{
    std::uint32_t flags = 0;
    std::uint32_t problem = 0;
};

// A present PCI network card (class 0x02).
struct PciNetCard
{
    std::string address;                    // PCI address, e.g. "0000:00:03.0"
    std::optional<std::string> description; // CP936; none when no name can be formed
};

// A network adapter: an interface backed by a device.
struct AdapterInfo
{
    std::string name;                   // interface name, e.g. "eth0"
    std::string ipAddress = "0.0.0.0";  // first IPv4 address, dotted
    std::vector<std::uint8_t> hardware; // hardware address bytes
    std::string description;            // CP936, e.g. "eth0 (e1000e)"
};

// How a read of the adapter list ended.
enum class AdapterRead
{
    Ok,
    Failed,     // no list (none can be read, or it is empty)
    OutOfMemory // the buffer for the list could not be obtained
};

} // namespace net
