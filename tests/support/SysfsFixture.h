#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

// A temporary tree laid out like /sys: PCI devices under devices/pci0000:00
// with bus/pci/devices links to them, drivers under bus/pci/drivers, network
// interfaces under their device (or devices/virtual/net) with class/net
// links to them. Removed at the end.
class SysfsFixture
{
public:
    SysfsFixture()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvanel-sysfs-XXXXXX").string();
        m_root = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        std::filesystem::create_directories(Root() / "bus/pci/devices");
        std::filesystem::create_directories(Root() / "class/net");
    }
    ~SysfsFixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    SysfsFixture(const SysfsFixture&) = delete;
    SysfsFixture& operator=(const SysfsFixture&) = delete;

    std::filesystem::path Root() const { return m_root; }
    std::string PciDevices() const { return (Root() / "bus/pci/devices").string(); }
    std::string ClassNet() const { return (Root() / "class/net").string(); }

    // A PCI function; `driver` empty: none bound.
    void AddPci(const std::string& address, const std::string& cls, const std::string& vendor,
                const std::string& device, const std::string& driver)
    {
        const auto folder = DeviceFolder(address);
        std::filesystem::create_directories(folder);
        Write(folder / "class", cls);
        Write(folder / "vendor", vendor);
        Write(folder / "device", device);
        std::filesystem::create_directory_symlink(folder, Root() / "bus/pci/devices" / address);
        if (!driver.empty())
            LinkDriver(folder, driver);
    }

    // A network interface of PCI function `address` (through `bus`, e.g.
    // "virtio2", when not empty), or a virtual one when `address` is empty.
    void AddInterface(const std::string& name, int index, const std::string& mac, bool up,
                      const std::string& address, const std::string& bus = {},
                      const std::string& driver = {})
    {
        std::filesystem::path parent;
        std::filesystem::path folder;
        if (address.empty()) {
            folder = Root() / "devices/virtual/net" / name;
        } else {
            parent = DeviceFolder(address);
            if (!bus.empty())
                parent /= bus;
            folder = parent / "net" / name;
        }
        std::filesystem::create_directories(folder);
        Write(folder / "ifindex", std::to_string(index));
        Write(folder / "address", mac);
        Write(folder / "flags", up ? "0x1003" : "0x1002");
        if (!parent.empty()) {
            std::filesystem::create_directory_symlink(parent, folder / "device");
            if (!driver.empty() && !std::filesystem::exists(parent / "driver"))
                LinkDriver(parent, driver);
        }
        std::filesystem::create_directory_symlink(folder, Root() / "class/net" / name);
    }

    void SetUp(const std::string& name, bool up)
    {
        Write(Root() / "class/net" / name / "flags", up ? "0x1003" : "0x1002");
    }

private:
    std::filesystem::path DeviceFolder(const std::string& address) const
    {
        return Root() / "devices/pci0000:00" / address;
    }

    void LinkDriver(const std::filesystem::path& device, const std::string& driver)
    {
        const auto folder = Root() / "bus/pci/drivers" / driver;
        std::filesystem::create_directories(folder);
        std::filesystem::create_directory_symlink(folder, device / "driver");
    }

    static void Write(const std::filesystem::path& file, const std::string& text)
    {
        std::ofstream(file) << text << "\n";
    }

    std::string m_root;
};
