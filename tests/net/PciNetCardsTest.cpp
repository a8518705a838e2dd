#include "platform/net/PciNetCards.h"

#include "platform/net/LanRoute.h"
#include "platform/net/PciNames.h"
#include "tests/support/SysfsFixture.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

const std::string kPciIds = std::string(KORVANEL_TEST_DATA) + "/net/pci.ids";

std::string Description(const net::PciNetCard& card)
{
    return card.description ? *card.description : "<none>";
}

class PciNetCards : public testing::Test
{
protected:
    SysfsFixture m_sys;
    net::PciNames m_names{kPciIds};
};

TEST_F(PciNetCards, ListsNetworkControllersInBusOrderWithTheirNames)
{
    m_sys.AddPci("0000:03:00.0", "0x020000", "0x10ec", "0x8168", "r8169");
    m_sys.AddPci("0000:00:19.0", "0x020000", "0x8086", "0x1502", "e1000e");
    m_sys.AddPci("0000:00:02.0", "0x030000", "0x8086", "0x0166", "i915"); // display
    m_sys.AddPci("0000:00:1f.0", "0x060100", "0x8086", "0x1e55", "");     // bridge
    m_sys.AddPci("0000:04:00.0", "0x028000", "0x1234", "0x5678", "");     // unknown vendor
    m_sys.AddPci("0000:05:00.0", "0x020000", "0x8086", "0xffff", "");     // unknown device
    m_sys.AddPci("0000:06:00.0", "0x020000", "0x1af4", "0x1041", "virtio-pci");

    std::vector<net::PciNetCard> cards;
    ASSERT_TRUE(net::ListPciNetCards(m_sys.PciDevices(), m_names, cards));
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[0].address, "0000:00:19.0");
    EXPECT_EQ(Description(cards[0]),
              "Intel Corporation 82579LM Gigabit Network Connection (Lewisville)");
    EXPECT_EQ(cards[1].address, "0000:03:00.0");
    EXPECT_EQ(Description(cards[1]),
              "Realtek Semiconductor Co., Ltd. RTL8111/8168/8411 PCI Express Gigabit Ethernet "
              "Controller");
    EXPECT_EQ(cards[2].address, "0000:04:00.0");
    EXPECT_EQ(Description(cards[2]), "<none>");
    EXPECT_EQ(Description(cards[3]), "Intel Corporation Device ffff");
    EXPECT_EQ(Description(cards[4]), "Red Hat, Inc. Virtio 1.0 network device");
}

TEST_F(PciNetCards, DeviceSetOfAMissingFolderCannotBeBuilt)
{
    std::vector<net::PciNetCard> cards{{"stale", std::nullopt}};
    EXPECT_FALSE(net::ListPciNetCards(m_sys.PciDevices() + "/missing", m_names, cards));
    EXPECT_TRUE(cards.empty());
}

TEST_F(PciNetCards, NoCardIsAnEmptySet)
{
    m_sys.AddPci("0000:00:02.0", "0x030000", "0x8086", "0x0166", "i915");
    std::vector<net::PciNetCard> cards;
    EXPECT_TRUE(net::ListPciNetCards(m_sys.PciDevices(), m_names, cards));
    EXPECT_TRUE(cards.empty());
}

TEST_F(PciNetCards, MissingDatabaseLeavesEveryCardUnnamed)
{
    m_sys.AddPci("0000:00:19.0", "0x020000", "0x8086", "0x1502", "e1000e");
    net::PciNames none((m_sys.Root() / "no-such-pci.ids").string());
    std::vector<net::PciNetCard> cards;
    ASSERT_TRUE(net::ListPciNetCards(m_sys.PciDevices(), none, cards));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_FALSE(cards[0].description.has_value());
}

bool Disabled(const std::optional<net::DevNodeStatus>& s)
{
    return s && (s->flags & net::kDnHasProblem) && s->problem == net::kCmProbDisabled;
}

TEST_F(PciNetCards, NodeStatusFollowsTheDriverAndTheInterfaces)
{
    m_sys.AddPci("0000:00:19.0", "0x020000", "0x8086", "0x1502", "e1000e");
    m_sys.AddInterface("eth0", 2, "00:1a:2b:3c:4d:5e", true, "0000:00:19.0");
    m_sys.AddPci("0000:03:00.0", "0x020000", "0x10ec", "0x8168", "r8169");
    m_sys.AddInterface("eth1", 3, "00:1a:2b:3c:4d:5f", false, "0000:03:00.0");
    m_sys.AddPci("0000:04:00.0", "0x020000", "0x10ec", "0x8168", "");       // no driver
    m_sys.AddPci("0000:05:00.0", "0x020000", "0x8086", "0x10d3", "e1000e"); // no interface
    m_sys.AddPci("0000:06:00.0", "0x020000", "0x1af4", "0x1041", "virtio-pci");
    m_sys.AddInterface("eth2", 4, "52:54:00:12:34:56", false, "0000:06:00.0", "virtio2",
                       "virtio_net");
    m_sys.AddPci("0000:07:00.0", "0x020000", "0x8086", "0x10d3", "igb"); // one of two up
    m_sys.AddInterface("eth3", 5, "00:1a:2b:3c:4d:60", false, "0000:07:00.0");
    m_sys.AddInterface("eth4", 6, "00:1a:2b:3c:4d:61", true, "0000:07:00.0");

    const auto status = [&](const std::string& address) {
        return net::PciNodeStatus(m_sys.PciDevices(), m_sys.ClassNet(), address);
    };
    ASSERT_TRUE(status("0000:00:19.0").has_value());
    EXPECT_FALSE(Disabled(status("0000:00:19.0")));
    EXPECT_TRUE(Disabled(status("0000:03:00.0"))); // administratively down
    EXPECT_TRUE(Disabled(status("0000:04:00.0"))); // no driver bound
    EXPECT_FALSE(Disabled(status("0000:05:00.0")));
    ASSERT_TRUE(status("0000:05:00.0").has_value());
    EXPECT_TRUE(Disabled(status("0000:06:00.0"))); // down behind the virtio bus
    EXPECT_FALSE(Disabled(status("0000:07:00.0")));
    ASSERT_TRUE(status("0000:07:00.0").has_value());

    m_sys.SetUp("eth1", true);
    EXPECT_FALSE(Disabled(status("0000:03:00.0")));
    m_sys.SetUp("eth2", true);
    EXPECT_FALSE(Disabled(status("0000:06:00.0")));
}

TEST_F(PciNetCards, NodeStatusQueryFailsForAVanishedOrForgedCard)
{
    m_sys.AddPci("0000:00:19.0", "0x020000", "0x8086", "0x1502", "e1000e");
    EXPECT_FALSE(net::PciNodeStatus(m_sys.PciDevices(), m_sys.ClassNet(), "0000:09:00.0"));
    EXPECT_FALSE(net::PciNodeStatus(m_sys.PciDevices(), m_sys.ClassNet(), ".."));
    EXPECT_FALSE(net::PciNodeStatus(m_sys.PciDevices(), m_sys.ClassNet(), "../pci"));
    EXPECT_FALSE(net::PciNodeStatus(m_sys.PciDevices(), m_sys.ClassNet(), ""));
}

// lspci's "vendor device" names for the network cards of this machine.
std::vector<std::pair<std::string, std::string>> LspciNetCards()
{
    std::vector<std::pair<std::string, std::string>> cards;
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen("lspci -D -mm -n 2>/dev/null", "r"),
                                                  pclose);
    if (!pipe)
        return cards;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe.get()) != nullptr) {
        const std::string text(line.data());
        if (text.find(" \"02") != std::string::npos)
            cards.emplace_back(text.substr(0, text.find(' ')), text);
    }
    return cards;
}

std::string LspciName(const std::string& address)
{
    std::unique_ptr<FILE, decltype(&pclose)> pipe(
        popen(("lspci -D -mm -s " + address + " 2>/dev/null").c_str(), "r"), pclose);
    std::array<char, 512> line{};
    if (!pipe || fgets(line.data(), line.size(), pipe.get()) == nullptr)
        return {};
    // 0000:00:03.0 "Ethernet controller" "Vendor" "Device" ...
    std::vector<std::string> fields;
    const std::string text(line.data());
    for (std::size_t pos = text.find('"'); pos != std::string::npos;) {
        const std::size_t end = text.find('"', pos + 1);
        if (end == std::string::npos)
            break;
        fields.push_back(text.substr(pos + 1, end - pos - 1));
        pos = text.find('"', end + 1);
    }
    return fields.size() >= 3 ? fields[1] + " " + fields[2] : std::string();
}

TEST(PciNetCardsOnThisMachine, FindsTheCardsLspciShowsWithTheSameNames)
{
    if (!std::filesystem::exists(net::kSysBusPciDevices))
        GTEST_SKIP() << "this machine has no " << net::kSysBusPciDevices;
    net::PciNames names;
    std::vector<net::PciNetCard> cards;
    ASSERT_TRUE(net::ListPciNetCards(net::kSysBusPciDevices, names, cards));
    const auto lspci = LspciNetCards();
    if (lspci.empty() && std::system("command -v lspci >/dev/null") != 0)
        GTEST_SKIP() << "lspci (pciutils) is not installed; found " << cards.size() << " cards";
    ASSERT_EQ(cards.size(), lspci.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i].address, lspci[i].first);
        EXPECT_EQ(Description(cards[i]), LspciName(cards[i].address)) << cards[i].address;
        EXPECT_TRUE(net::PciNodeStatus(net::kSysBusPciDevices, net::kSysClassNet, cards[i].address)
                        .has_value());
    }
}

} // namespace
