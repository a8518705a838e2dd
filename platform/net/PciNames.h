#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct pci_access;

namespace net {

// Names PCI devices from the PCI ID database through libpci, as lspci shows
// them: "Vendor Device", or "Vendor Device 1234" when only the vendor is
// known. Not thread-safe; one per reader.
class PciNames
{
public:
    // `idsFile` empty: the system's database and udev's hardware database,
    // as lspci uses them. Otherwise only that pci.ids file.
    explicit PciNames(const std::string& idsFile = {});
    ~PciNames();
    PciNames(const PciNames&) = delete;
    PciNames& operator=(const PciNames&) = delete;

    // UTF-8; none when the vendor has no entry, so no name can be formed.
    std::optional<std::string> Name(std::uint16_t vendor, std::uint16_t device);

private:
    pci_access* m_access = nullptr;
    std::string m_idsFile; // kept alive: libpci holds the pointer
    int m_flags = 0;
};

} // namespace net
