#include "client/diagnosis/SystemDiagnosisInputs.h"

#include "platform/net/Adapters.h"

#include <new>
#include <utility>

namespace diagnosis {

SystemDiagnosisInputs::SystemDiagnosisInputs(ras::RasService& ras, SystemPaths paths,
                                             AddressSource addresses)
    : m_ras(ras), m_paths(std::move(paths)), m_addresses(std::move(addresses)),
      m_names(m_paths.pciIds)
{
    if (!m_addresses)
        m_addresses = net::FirstIpv4Addresses;
}

bool SystemDiagnosisInputs::PciNetCards(std::vector<net::PciNetCard>& out)
{
    return net::ListPciNetCards(m_paths.pciDevices, m_names, out);
}

std::optional<net::DevNodeStatus> SystemDiagnosisInputs::NodeStatus(const net::PciNetCard& card)
{
    return net::PciNodeStatus(m_paths.pciDevices, m_paths.classNet, card.address);
}

net::AdapterRead SystemDiagnosisInputs::Adapters(std::vector<net::AdapterInfo>& out)
{
    try {
        return net::ListAdapters(m_paths.classNet, m_addresses(), out);
    } catch (const std::bad_alloc&) {
        out.clear();
        return net::AdapterRead::OutOfMemory;
    }
}

DeviceRead SystemDiagnosisInputs::DialUpDevices(std::vector<ras::RasDevInfo>& out)
{
    try {
        // A device list the service cannot give (it is not running, say)
        // reads as an empty one.
        if (m_ras.EnumDevices(out) != ras::kSuccess)
            out.clear();
        return DeviceRead::Ok;
    } catch (const std::bad_alloc&) {
        out.clear();
        return DeviceRead::OutOfMemory;
    }
}

} // namespace diagnosis
