#pragma once

#include "client/diagnosis/DiagnosisInputs.h"
#include "platform/net/LanRoute.h"
#include "platform/net/PciNames.h"
#include "platform/net/PciNetCards.h"

#include <functional>
#include <map>
#include <string>

namespace diagnosis {

// Where the system's readers look; tests point them at a fixture tree.
struct SystemPaths
{
    std::string pciDevices = net::kSysBusPciDevices;
    std::string classNet = net::kSysClassNet;
    std::string pciIds; // empty: the system's PCI ID database
};

// The probe's inputs from this machine: PCI cards and their state from
// sysfs, names through libpci, adapters from sysfs and getifaddrs, dial-up
// devices from the remote-access layer.
class SystemDiagnosisInputs : public IDiagnosisInputs
{
public:
    using AddressSource = std::function<std::map<std::string, std::string>()>;

    explicit SystemDiagnosisInputs(ras::RasService& ras, SystemPaths paths = {},
                                   AddressSource addresses = {});

    bool PciNetCards(std::vector<net::PciNetCard>& out) override;
    std::optional<net::DevNodeStatus> NodeStatus(const net::PciNetCard& card) override;
    net::AdapterRead Adapters(std::vector<net::AdapterInfo>& out) override;
    DeviceRead DialUpDevices(std::vector<ras::RasDevInfo>& out) override;

private:
    ras::RasService& m_ras;
    SystemPaths m_paths;
    AddressSource m_addresses;
    net::PciNames m_names;
};

} // namespace diagnosis
