#include "client/diagnosis/BroadbandProbe.h"

#include "client/diagnosis/DiagnosisTexts.h"
#include "platform/system/MessageBox.h"

#include <cstdio>
#include <ostream>

namespace diagnosis {

namespace {

std::string Number(int n)
{
    return std::to_string(n);
}

} // namespace

BroadbandProbe::BroadbandProbe(IDiagnosisInputs& inputs, sys::IMessageBox& messages,
                               std::ostream& out)
    : m_inputs(inputs), m_messages(messages), m_out(out)
{
}

std::string BroadbandProbe::MacText(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(bytes[i]));
        if (i > 0)
            text += '-';
        text += pair;
    }
    return text;
}

void BroadbandProbe::Run(DiagnosisFindings& findings)
{
    findings.interfaceRows.clear();
    findings.deviceRows.clear();
    findings.driverRows.clear();

    std::vector<net::PciNetCard> cards;
    if (!m_inputs.PciNetCards(cards)) {
        Tell(Texts().noPciCard);
        return;
    }
    // The cable state carries over from one card to the next when a card's
    // adapter list cannot be read.
    std::string cable;
    for (std::size_t e = 0; e < cards.size(); ++e)
        ExamineCard(cards[e], static_cast<int>(e) + 1, cable, findings);
}

void BroadbandProbe::ExamineCard(const net::PciNetCard& card, int number, std::string& cable,
                                 DiagnosisFindings& findings)
{
    findings.deviceRows.push_back({Number(number), {}, {}, {}});
    if (card.description) {
        findings.driverRows.push_back({Number(number), *card.description});
        findings.deviceRows.back().description = *card.description;
    }
    const bool enabled = CardEnabled(card);
    findings.deviceRows.back().deviceState = enabled ? Texts().enabled : Texts().disabled;
    if (!enabled) {
        cable = Texts().cableUnknown;
        findings.card = LinkState::Fault;
        findings.driver = LinkState::Neutral;
        findings.resultText = Texts().cardDisabled;
    } else {
        ExamineAdapters(cable, findings);
    }
    findings.deviceRows.back().cableState = cable;
}

bool BroadbandProbe::CardEnabled(const net::PciNetCard& card)
{
    const auto status = m_inputs.NodeStatus(card);
    if (!status) {
        Tell(Texts().noSuitableCard);
        return true;
    }
    const bool disabled =
        (status->flags & net::kDnHasProblem) != 0 && status->problem == net::kCmProbDisabled;
    return !disabled;
}

void BroadbandProbe::ExamineAdapters(std::string& cable, DiagnosisFindings& findings)
{
    std::vector<net::AdapterInfo> adapters;
    const net::AdapterRead read = m_inputs.Adapters(adapters);
    if (read == net::AdapterRead::OutOfMemory)
        m_out << kAdapterMemoryLine;
    if (read != net::AdapterRead::Ok || adapters.empty())
        return;
    for (std::size_t k = 0; k < adapters.size(); ++k) {
        const net::AdapterInfo& a = adapters[k];
        findings.interfaceRows.push_back(
            {Number(static_cast<int>(k) + 1), a.ipAddress, MacText(a.hardware), a.description});
    }
    if (adapters.back().ipAddress == "0.0.0.0") {
        cable = Texts().cableUnplugged;
        findings.card = LinkState::Fault;
        findings.driver = LinkState::Neutral;
        findings.resultText = Texts().noAddress;
        return;
    }
    cable = Texts().cablePlugged;
    CheckPppoe(findings);
}

void BroadbandProbe::CheckPppoe(DiagnosisFindings& findings)
{
    findings.pppoeRows.clear();
    std::vector<ras::RasDevInfo> devices;
    if (m_inputs.DialUpDevices(devices) == DeviceRead::OutOfMemory) {
        Tell(Texts().noMemory);
        return;
    }
    std::string name;
    for (const ras::RasDevInfo& device : devices) {
        findings.card = LinkState::Working;
        if (device.deviceType == "pppoe") {
            findings.driver = LinkState::Working;
            findings.resultText = Texts().working;
            name = device.deviceName;
            break;
        }
        findings.driver = LinkState::Fault;
        findings.resultText = Texts().noPppoe;
    }
    findings.pppoeRows.push_back({"1", name});
}

void BroadbandProbe::Tell(const std::string& text)
{
    m_messages.Show(text, Texts().caption, sys::MbIcon::Error, sys::MbButtons::Ok);
}

} // namespace diagnosis
