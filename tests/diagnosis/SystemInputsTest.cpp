#include "client/diagnosis/BroadbandProbe.h"
#include "client/diagnosis/SystemDiagnosisInputs.h"
#include "platform/codepage/Codepage.h"
#include "services/LineEngine.h"
#include "tests/support/RecordingMessageBox.h"
#include "tests/support/SysfsFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using diagnosis::LinkState;

const std::string kPciIds = std::string(KORVANEL_TEST_DATA) + "/net/pci.ids";

class SystemInputs : public testing::Test
{
protected:
    void SetUp() override
    {
        m_sys.AddPci("0000:00:19.0", "0x020000", "0x8086", "0x1502", "e1000e");
        m_sys.AddPci("0000:00:02.0", "0x030000", "0x8086", "0x0166", "i915");
        m_sys.AddInterface("lo", 1, "00:00:00:00:00:00", true, "");
        m_sys.AddInterface("eth0", 2, "00:1a:2b:3c:4d:5e", true, "0000:00:19.0");
    }

    diagnosis::DiagnosisFindings Probe()
    {
        diagnosis::SystemDiagnosisInputs inputs(
            m_ras, {m_sys.PciDevices(), m_sys.ClassNet(), kPciIds}, [this] { return m_ipv4; });
        diagnosis::DiagnosisFindings f;
        std::ostringstream out;
        diagnosis::BroadbandProbe(inputs, m_box, out).Run(f);
        return f;
    }

    SysfsFixture m_sys;
    lined::LineEngine m_ras;
    RecordingMessageBox m_box;
    std::map<std::string, std::string> m_ipv4{{"lo", "127.0.0.1"}, {"eth0", "192.168.1.20"}};
};

TEST_F(SystemInputs, WorkingMachineFromTheTree)
{
    ASSERT_EQ(m_ras.SetDevices({{"pppoe", "PPPoE over eth0"}}), ras::kSuccess);
    const auto f = Probe();
    EXPECT_EQ(f.card, LinkState::Working);
    EXPECT_EQ(f.driver, LinkState::Working);
    ASSERT_EQ(f.deviceRows.size(), 1u);
    EXPECT_EQ(cp936::ToUtf8(f.deviceRows[0].deviceState), "已启用");
    EXPECT_EQ(cp936::ToUtf8(f.deviceRows[0].cableState), "已插上");
    EXPECT_EQ(f.deviceRows[0].description,
              "Intel Corporation 82579LM Gigabit Network Connection (Lewisville)");
    ASSERT_EQ(f.interfaceRows.size(), 1u);
    EXPECT_EQ(f.interfaceRows[0].ipAddress, "192.168.1.20");
    EXPECT_EQ(f.interfaceRows[0].macAddress, "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(f.interfaceRows[0].description, "eth0 (e1000e)");
    ASSERT_EQ(f.pppoeRows.size(), 1u);
    EXPECT_EQ(f.pppoeRows[0].deviceName, "PPPoE over eth0");
    EXPECT_TRUE(m_box.Texts().empty());
}

TEST_F(SystemInputs, InterfaceDownDisablesTheCard)
{
    m_sys.SetUp("eth0", false);
    const auto f = Probe();
    EXPECT_EQ(f.card, LinkState::Fault);
    EXPECT_EQ(cp936::ToUtf8(f.deviceRows.at(0).deviceState), "已禁用");
    EXPECT_TRUE(f.interfaceRows.empty());
}

TEST_F(SystemInputs, NoAddressIsAPulledCable)
{
    m_ipv4.erase("eth0");
    const auto f = Probe();
    EXPECT_EQ(f.card, LinkState::Fault);
    EXPECT_EQ(cp936::ToUtf8(f.deviceRows.at(0).cableState), "未插上");
}

TEST_F(SystemInputs, NoPciFolderShowsTheMessage)
{
    std::filesystem::remove_all(m_sys.Root() / "bus");
    const auto f = Probe();
    EXPECT_EQ(m_box.Texts(), std::vector<std::string>{"没有找到有效的PCI网卡设备!"});
    EXPECT_TRUE(f.deviceRows.empty());
}

TEST(SystemInputsOnThisMachine, RunsAndListsTheHostsInterfaces)
{
    lined::LineEngine engine;
    diagnosis::SystemDiagnosisInputs inputs(engine);
    std::vector<net::PciNetCard> cards;
    const bool built = inputs.PciNetCards(cards);
    EXPECT_EQ(built, std::filesystem::exists(net::kSysBusPciDevices));
    std::vector<net::AdapterInfo> adapters;
    const auto read = inputs.Adapters(adapters);
    RecordingMessageBox box;
    std::ostringstream out;
    diagnosis::DiagnosisFindings f;
    diagnosis::BroadbandProbe(inputs, box, out).Run(f);
    EXPECT_EQ(f.deviceRows.size(), cards.size());
    if (read == net::AdapterRead::Ok && !cards.empty()) {
        EXPECT_GE(f.interfaceRows.size(), adapters.size());
    }
    for (const auto& a : adapters)
        EXPECT_TRUE(std::filesystem::exists(std::string(net::kSysClassNet) + "/" +
                                            a.description.substr(0, a.description.find(' '))))
            << a.description;
}

} // namespace
