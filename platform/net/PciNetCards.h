#pragma once

#include "platform/net/NetCard.h"

#include <optional>
#include <string>
#include <vector>

namespace net {

class PciNames;

inline constexpr const char* kSysBusPciDevices = "/sys/bus/pci/devices";

// The PCI devices of class 0x02 (network controller) in `devicesDir` (the
// /sys/bus/pci/devices layout), in bus order, named through `names` (CP936).
// False when the folder cannot be read.
bool ListPciNetCards(const std::string& devicesDir, PciNames& names, std::vector<PciNetCard>& out);

// The card's node status: disabled (has a problem, "disabled") when no
// driver is bound to it, or when it has network interfaces in `classNetDir`
// and none of them is administratively up. None when the card's folder
// cannot be read.
std::optional<DevNodeStatus> PciNodeStatus(const std::string& devicesDir,
                                           const std::string& classNetDir,
                                           const std::string& address);

} // namespace net
