#pragma once

#include "platform/net/NetCard.h"
#include "platform/ras/RasApi.h"

#include <optional>
#include <vector>

namespace diagnosis {

// How a read of the dial-up device list ended.
enum class DeviceRead
{
    Ok,
    OutOfMemory // the buffer for the list could not be allocated
};

// What the probe reads from the system at each run. The system's own
// readers implement it (SystemDiagnosisInputs); tests and the screenshots
// hand it recorded answers.
class IDiagnosisInputs
{
public:
    virtual ~IDiagnosisInputs() = default;
    // The present PCI network cards in bus order; false when the device set
    // cannot be built.
    virtual bool PciNetCards(std::vector<net::PciNetCard>& out) = 0;
    // The card's device-node status; none when the query fails.
    virtual std::optional<net::DevNodeStatus> NodeStatus(const net::PciNetCard& card) = 0;
    virtual net::AdapterRead Adapters(std::vector<net::AdapterInfo>& out) = 0;
    // The remote-access device list; a list the service cannot give is empty.
    virtual DeviceRead DialUpDevices(std::vector<ras::RasDevInfo>& out) = 0;
};

} // namespace diagnosis
