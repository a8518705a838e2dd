#include "FakeInterface.h"

#include "Record.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace fakepppd {

namespace {

constexpr int kMaxUnits = 1024;

// Traffic of one tick: a download with its acknowledgements.
constexpr std::uint64_t kRxBytesPerTick = 14000;
constexpr std::uint64_t kRxPacketsPerTick = 10;
constexpr std::uint64_t kTxBytesPerTick = 520;
constexpr std::uint64_t kTxPacketsPerTick = 10;

void WriteValue(const std::filesystem::path& file, const std::string& value)
{
    ReplaceFile(file, value + "\n");
}

} // namespace

bool FakeInterface::Create(const std::filesystem::path& classNet, int mtu)
{
    std::error_code ec;
    std::filesystem::create_directories(classNet, ec);
    for (int unit = 0; unit < kMaxUnits; ++unit) {
        const std::string name = "ppp" + std::to_string(unit);
        const std::filesystem::path folder = classNet / name;
        if (::mkdir(folder.c_str(), 0755) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        m_folder = folder;
        m_name = name;
        break;
    }
    if (m_name.empty())
        return false;
    if (::mkdir((m_folder / "statistics").c_str(), 0755) != 0)
        return false;
    WriteValue(m_folder / "type", "512");
    WriteValue(m_folder / "flags", "0x10d1");
    WriteValue(m_folder / "mtu", std::to_string(mtu));
    WriteValue(m_folder / "operstate", "unknown");
    WriteValue(m_folder / "tx_queue_len", "3");
    for (const char* zero : {"rx_errors", "tx_errors", "rx_dropped", "tx_dropped"})
        WriteValue(m_folder / "statistics" / zero, "0");
    WriteStatistics();
    return true;
}

void FakeInterface::Remove()
{
    if (m_folder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
    m_folder.clear();
}

void FakeInterface::Advance()
{
    m_rxBytes += kRxBytesPerTick;
    m_rxPackets += kRxPacketsPerTick;
    m_txBytes += kTxBytesPerTick;
    m_txPackets += kTxPacketsPerTick;
    WriteStatistics();
}

void FakeInterface::WriteStatistics() const
{
    const std::filesystem::path statistics = m_folder / "statistics";
    WriteValue(statistics / "rx_bytes", std::to_string(m_rxBytes));
    WriteValue(statistics / "tx_bytes", std::to_string(m_txBytes));
    WriteValue(statistics / "rx_packets", std::to_string(m_rxPackets));
    WriteValue(statistics / "tx_packets", std::to_string(m_txPackets));
}

} // namespace fakepppd
