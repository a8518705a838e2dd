#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace fakepppd {

// The ppp interface under the test's class/net folder, as sysfs shows one:
// type 512 (ARPHRD_PPP), flags 0x10d1 (up, point-to-point, running, noarp,
// lower-up), and statistics that Advance() moves on.
class FakeInterface
{
public:
    FakeInterface() = default;
    ~FakeInterface() { Remove(); }
    FakeInterface(const FakeInterface&) = delete;
    FakeInterface& operator=(const FakeInterface&) = delete;

    // Makes ppp<N> for the lowest free N (taken with mkdir); false on failure.
    bool Create(const std::filesystem::path& classNet, int mtu);
    void Remove();

    const std::string& Name() const { return m_name; }
    std::uint64_t BytesSent() const { return m_txBytes; }
    std::uint64_t BytesReceived() const { return m_rxBytes; }

    // One 100 ms tick of traffic.
    void Advance();

private:
    void WriteStatistics() const;

    std::filesystem::path m_folder;
    std::string m_name;
    std::uint64_t m_rxBytes = 0, m_txBytes = 0, m_rxPackets = 0, m_txPackets = 0;
};

} // namespace fakepppd
