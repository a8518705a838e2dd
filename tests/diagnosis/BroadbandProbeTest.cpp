#include "client/diagnosis/BroadbandProbe.h"

#include "client/diagnosis/DiagnosisTexts.h"
#include "client/diagnosis/RecordedInputs.h"
#include "platform/codepage/Codepage.h"
#include "tests/support/RecordingMessageBox.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using diagnosis::DiagnosisFindings;
using diagnosis::LinkState;
using diagnosis::RecordedInputs;

const char* const kHint = "\n*** 提示：您可以勾上左下角的复选框查看详细诊断信息。 ***";
const std::string kWorking = std::string("    本机工作正常") + kHint;
const std::string kNoPppoe = std::string("    PPPOE未检测到") + kHint;
const std::string kDisabled = std::string("      网卡被禁用，请启用网卡") + kHint;
const std::string kNoAddress = std::string("    请检查你的网线是否插上") + kHint;
const std::string kPrevious = "previous run";
const std::string kIntel = "Intel Corporation 82579LM Gigabit Network Connection";
const std::string kRealtek = "Realtek Semiconductor Co., Ltd. RTL8111/8168 PCI Express";

using Rows = std::vector<std::string>;

// What the previous run left; a case that changes nothing must leave these.
DiagnosisFindings PreviousRun()
{
    DiagnosisFindings f;
    f.card = LinkState::Working;
    f.driver = LinkState::Fault;
    f.resultText = kPrevious;
    f.driverRows = {{"1", "stale"}};
    f.deviceRows = {{"1", "x", "y", "stale"}};
    f.interfaceRows = {{"1", "1.2.3.4", "", "stale"}};
    f.pppoeRows = {{"1", "stale"}};
    return f;
}

std::string U(const std::string& gbk)
{
    return cp936::ToUtf8(gbk);
}

Rows DriverRows(const DiagnosisFindings& f)
{
    Rows rows;
    for (const auto& r : f.driverRows)
        rows.push_back(r.number + "|" + U(r.description));
    return rows;
}

Rows DeviceRows(const DiagnosisFindings& f)
{
    Rows rows;
    for (const auto& r : f.deviceRows)
        rows.push_back(r.number + "|" + U(r.deviceState) + "|" + U(r.cableState) + "|" +
                       U(r.description));
    return rows;
}

Rows InterfaceRows(const DiagnosisFindings& f)
{
    Rows rows;
    for (const auto& r : f.interfaceRows)
        rows.push_back(r.number + "|" + r.ipAddress + "|" + r.macAddress + "|" + U(r.description));
    return rows;
}

Rows PppoeRows(const DiagnosisFindings& f)
{
    Rows rows;
    for (const auto& r : f.pppoeRows)
        rows.push_back(r.number + "|" + U(r.deviceName));
    return rows;
}

net::AdapterInfo Adapter(const std::string& ip, const std::string& description)
{
    return {description.substr(0, description.find(' ')),
            ip,
            {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E},
            description};
}

struct ProbeCase
{
    const char* name;
    std::function<void(RecordedInputs&)> machine;
    LinkState card;
    LinkState driver;
    std::string text; // UTF-8
    Rows messages;
    Rows driverRows;
    Rows deviceRows;
    Rows interfaceRows;
    Rows pppoeRows;
    int adapterReads;
    std::string printed;
};

const Rows kStalePppoe = {"1|stale"};
const Rows kWorkingInterface = {"1|192.168.1.20|00-1A-2B-3C-4D-5E|eth0 (e1000e)"};

std::vector<ProbeCase> Cases()
{
    return {
        {"Working",
         [](RecordedInputs& in) { in = diagnosis::WorkingMachine(); },
         LinkState::Working,
         LinkState::Working,
         kWorking,
         {},
         {"1|" + kIntel},
         {"1|已启用|已插上|" + kIntel},
         kWorkingInterface,
         {"1|WAN Miniport (PPPOE)"},
         1,
         ""},
        {"NoPppoeDevice",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.devices = {{"modem", "Standard Modem"}, {"vpn", "WAN Miniport (L2TP)"}};
         },
         LinkState::Working,
         LinkState::Fault,
         kNoPppoe,
         {},
         {"1|" + kIntel},
         {"1|已启用|已插上|" + kIntel},
         kWorkingInterface,
         {"1|"},
         1,
         ""},
        {"MixedCaseTypeIsNoPppoe",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.devices = {{"PPPoE", "WAN Miniport (PPPOE)"}};
         },
         LinkState::Working,
         LinkState::Fault,
         kNoPppoe,
         {},
         {"1|" + kIntel},
         {"1|已启用|已插上|" + kIntel},
         kWorkingInterface,
         {"1|"},
         1,
         ""},
        {"FirstPppoeAfterOtherDevicesDecides",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.devices = {{"vpn", "WAN Miniport (L2TP)"}, {"pppoe", "first"}, {"pppoe", "second"}};
         },
         LinkState::Working,
         LinkState::Working,
         kWorking,
         {},
         {"1|" + kIntel},
         {"1|已启用|已插上|" + kIntel},
         kWorkingInterface,
         {"1|first"},
         1,
         ""},
        {"EmptyDeviceListChangesNoState",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.devices.clear();
         },
         LinkState::Working,
         LinkState::Fault,
         kPrevious,
         {},
         {"1|" + kIntel},
         {"1|已启用|已插上|" + kIntel},
         kWorkingInterface,
         {"1|"},
         1,
         ""},
        {"DeviceBufferMissingEndsTheCheck",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.deviceRead = diagnosis::DeviceRead::OutOfMemory;
         },
         LinkState::Working,
         LinkState::Fault,
         kPrevious,
         {"内存分配错误"},
         {"1|" + kIntel},
         {"1|已启用|已插上|" + kIntel},
         kWorkingInterface,
         {},
         1,
         ""},
        {"DisabledCardReadsNoAdapters",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.nodeStatus["0000:00:19.0"] = {net::kDnHasProblem, net::kCmProbDisabled};
         },
         LinkState::Fault,
         LinkState::Neutral,
         kDisabled,
         {},
         {"1|" + kIntel},
         {"1|已禁用|未知|" + kIntel},
         {},
         kStalePppoe,
         0,
         ""},
        {"OtherProblemCountsAsEnabled",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.nodeStatus["0000:00:19.0"] = {net::kDnHasProblem, 28};
         },
         LinkState::Working,
         LinkState::Working,
         kWorking,
         {},
         {"1|" + kIntel},
         {"1|已启用|已插上|" + kIntel},
         kWorkingInterface,
         {"1|WAN Miniport (PPPOE)"},
         1,
         ""},
        {"CablePulled",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.adapters = {Adapter("0.0.0.0", "eth0 (e1000e)")};
         },
         LinkState::Fault,
         LinkState::Neutral,
         kNoAddress,
         {},
         {"1|" + kIntel},
         {"1|已启用|未插上|" + kIntel},
         {"1|0.0.0.0|00-1A-2B-3C-4D-5E|eth0 (e1000e)"},
         kStalePppoe,
         1,
         ""},
        {"OnlyTheLastAdapterWithoutAddressCountsAsPulled",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.adapters = {Adapter("192.168.1.20", "eth0 (e1000e)"),
                            Adapter("0.0.0.0", "eth1 (r8169)")};
         },
         LinkState::Fault,
         LinkState::Neutral,
         kNoAddress,
         {},
         {"1|" + kIntel},
         {"1|已启用|未插上|" + kIntel},
         {"1|192.168.1.20|00-1A-2B-3C-4D-5E|eth0 (e1000e)",
          "2|0.0.0.0|00-1A-2B-3C-4D-5E|eth1 (r8169)"},
         kStalePppoe,
         1,
         ""},
        {"LastAdapterWithAddressCountsAsPlugged",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.adapters = {Adapter("0.0.0.0", "eth1 (r8169)"),
                            Adapter("192.168.1.20", "eth0 (e1000e)")};
         },
         LinkState::Working,
         LinkState::Working,
         kWorking,
         {},
         {"1|" + kIntel},
         {"1|已启用|已插上|" + kIntel},
         {"1|0.0.0.0|00-1A-2B-3C-4D-5E|eth1 (r8169)",
          "2|192.168.1.20|00-1A-2B-3C-4D-5E|eth0 (e1000e)"},
         {"1|WAN Miniport (PPPOE)"},
         1,
         ""},
        {"UnreadableDescriptionGivesNoDriverRow",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.cards[0].description.reset();
         },
         LinkState::Working,
         LinkState::Working,
         kWorking,
         {},
         {},
         {"1|已启用|已插上|"},
         kWorkingInterface,
         {"1|WAN Miniport (PPPOE)"},
         1,
         ""},
        {"EmptyDeviceSet",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.cards.clear();
         },
         LinkState::Working,
         LinkState::Fault,
         kPrevious,
         {},
         {},
         {},
         {},
         kStalePppoe,
         0,
         ""},
        {"DeviceSetNotBuildable",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.deviceSetBuilt = false;
         },
         LinkState::Working,
         LinkState::Fault,
         kPrevious,
         {"没有找到有效的PCI网卡设备!"},
         {},
         {},
         {},
         kStalePppoe,
         0,
         ""},
        {"StatusQueryFailingCountsAsEnabled",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.nodeStatus.clear();
         },
         LinkState::Working,
         LinkState::Working,
         kWorking,
         {"没有找到合适的网卡"},
         {"1|" + kIntel},
         {"1|已启用|已插上|" + kIntel},
         kWorkingInterface,
         {"1|WAN Miniport (PPPOE)"},
         1,
         ""},
        {"TwoEnabledCardsListTheAdaptersTwice",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.AddEnabledCard("0000:02:00.0", kRealtek);
         },
         LinkState::Working,
         LinkState::Working,
         kWorking,
         {},
         {"1|" + kIntel, "2|" + kRealtek},
         {"1|已启用|已插上|" + kIntel, "2|已启用|已插上|" + kRealtek},
         {kWorkingInterface[0], kWorkingInterface[0]},
         {"1|WAN Miniport (PPPOE)"},
         2,
         ""},
        {"LastCardDisabledDecides",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.AddDisabledCard("0000:02:00.0", kRealtek);
         },
         LinkState::Fault,
         LinkState::Neutral,
         kDisabled,
         {},
         {"1|" + kIntel, "2|" + kRealtek},
         {"1|已启用|已插上|" + kIntel, "2|已禁用|未知|" + kRealtek},
         kWorkingInterface,
         {"1|WAN Miniport (PPPOE)"},
         1,
         ""},
        {"LastCardEnabledDecides",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.nodeStatus["0000:00:19.0"] = {net::kDnHasProblem, net::kCmProbDisabled};
             in.AddEnabledCard("0000:02:00.0", kRealtek);
         },
         LinkState::Working,
         LinkState::Working,
         kWorking,
         {},
         {"1|" + kIntel, "2|" + kRealtek},
         {"1|已禁用|未知|" + kIntel, "2|已启用|已插上|" + kRealtek},
         kWorkingInterface,
         {"1|WAN Miniport (PPPOE)"},
         1,
         ""},
        {"FailedAdapterReadKeepsThePreviousCardsCable",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.nodeStatus["0000:00:19.0"] = {net::kDnHasProblem, net::kCmProbDisabled};
             in.AddEnabledCard("0000:02:00.0", kRealtek);
             in.adapterRead = net::AdapterRead::Failed;
         },
         LinkState::Fault,
         LinkState::Neutral,
         kDisabled,
         {},
         {"1|" + kIntel, "2|" + kRealtek},
         {"1|已禁用|未知|" + kIntel, "2|已启用|未知|" + kRealtek},
         {},
         kStalePppoe,
         1,
         ""},
        {"FailedAdapterReadOfTheFirstCardLeavesTheCableEmpty",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.adapterRead = net::AdapterRead::Failed;
         },
         LinkState::Working,
         LinkState::Fault,
         kPrevious,
         {},
         {"1|" + kIntel},
         {"1|已启用||" + kIntel},
         {},
         kStalePppoe,
         1,
         ""},
        {"EmptyAdapterListDecidesNothing",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.adapters.clear();
         },
         LinkState::Working,
         LinkState::Fault,
         kPrevious,
         {},
         {"1|" + kIntel},
         {"1|已启用||" + kIntel},
         {},
         kStalePppoe,
         1,
         ""},
        {"AdapterMemoryMissingPrintsTheLine",
         [](RecordedInputs& in) {
             in = diagnosis::WorkingMachine();
             in.adapterRead = net::AdapterRead::OutOfMemory;
         },
         LinkState::Working,
         LinkState::Fault,
         kPrevious,
         {},
         {"1|" + kIntel},
         {"1|已启用||" + kIntel},
         {},
         kStalePppoe,
         1,
         "Error allocating memory needed to call GetAdaptersinfo\n"},
    };
}

class ProbeTable : public testing::TestWithParam<ProbeCase>
{
};

TEST_P(ProbeTable, DecidesStatesTextAndRows)
{
    const ProbeCase& c = GetParam();
    RecordedInputs machine;
    c.machine(machine);
    RecordingMessageBox box;
    std::ostringstream printed;
    DiagnosisFindings f = PreviousRun();

    diagnosis::BroadbandProbe(machine, box, printed).Run(f);

    EXPECT_EQ(f.card, c.card);
    EXPECT_EQ(f.driver, c.driver);
    EXPECT_EQ(U(f.resultText), c.text);
    EXPECT_EQ(box.Texts(), c.messages);
    EXPECT_EQ(DriverRows(f), c.driverRows);
    EXPECT_EQ(DeviceRows(f), c.deviceRows);
    EXPECT_EQ(InterfaceRows(f), c.interfaceRows);
    EXPECT_EQ(PppoeRows(f), c.pppoeRows);
    EXPECT_EQ(machine.adapterReads, c.adapterReads);
    EXPECT_EQ(printed.str(), c.printed);
}

INSTANTIATE_TEST_SUITE_P(Machines, ProbeTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ProbeCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(BroadbandProbe, MessagesAreNoticesWithTheErrorIcon)
{
    RecordedInputs machine = diagnosis::WorkingMachine();
    machine.nodeStatus.clear();
    machine.deviceRead = diagnosis::DeviceRead::OutOfMemory;
    RecordingMessageBox box;
    std::ostringstream printed;
    DiagnosisFindings f;
    diagnosis::BroadbandProbe(machine, box, printed).Run(f);
    const auto shown = box.All();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& s : shown) {
        EXPECT_EQ(s.caption, "提示");
        EXPECT_EQ(s.icon, sys::MbIcon::Error);
        EXPECT_EQ(s.buttons, sys::MbButtons::Ok);
    }
}

TEST(BroadbandProbe, TextsAreCp936)
{
    // "本机" in CP936 is B1 BE BB FA.
    EXPECT_EQ(diagnosis::Texts().working.substr(4, 4), "\xB1\xBE\xBB\xFA");
}

TEST(BroadbandProbe, MacTextIsUppercaseDashedBytes)
{
    using diagnosis::BroadbandProbe;
    EXPECT_EQ(BroadbandProbe::MacText({}), "");
    EXPECT_EQ(BroadbandProbe::MacText({0x0a}), "0A");
    EXPECT_EQ(BroadbandProbe::MacText({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xff}), "00-1A-2B-3C-4D-FF");
    EXPECT_EQ(BroadbandProbe::MacText(std::vector<std::uint8_t>(8, 0xab)),
              "AB-AB-AB-AB-AB-AB-AB-AB");
}

} // namespace
