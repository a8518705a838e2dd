#include "platform/net/PciNames.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <pci/pci.h>
}

namespace net {

namespace {

void Quiet(char*, ...) {}

// libpci calls this only when it runs out of memory; it must not return.
[[noreturn]] void Die(char* message, ...)
{
    std::fprintf(stderr, "libpci: %s\n", message);
    std::abort();
}

} // namespace

PciNames::PciNames(const std::string& idsFile) : m_idsFile(idsFile)
{
    m_access = pci_alloc();
    // Without pci_init the handlers are unset; lookups call them.
    m_access->error = Die;
    m_access->warning = Quiet;
    m_access->debug = Quiet;
    if (!m_idsFile.empty()) {
        pci_set_name_list_path(m_access, m_idsFile.data(), 0);
        m_flags = PCI_LOOKUP_NO_HWDB;
    }
}

PciNames::~PciNames()
{
    pci_cleanup(m_access);
}

std::optional<std::string> PciNames::Name(std::uint16_t vendor, std::uint16_t device)
{
    char buffer[256];
    if (pci_lookup_name(m_access, buffer, sizeof buffer,
                        m_flags | PCI_LOOKUP_VENDOR | PCI_LOOKUP_NO_NUMBERS, vendor) == nullptr)
        return std::nullopt;
    const char* name =
        pci_lookup_name(m_access, buffer, sizeof buffer,
                        m_flags | PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE, vendor, device);
    if (name == nullptr)
        return std::nullopt;
    return std::string(name);
}

} // namespace net
