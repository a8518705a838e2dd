#pragma once

#include "client/diagnosis/DiagnosisInputs.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace diagnosis {

// Inputs answered from a recording: tests, screenshots and the command-line
// view's --recorded mode replay a machine with it. Counts show what was read.
class RecordedInputs : public IDiagnosisInputs
{
public:
    bool deviceSetBuilt = true;
    std::vector<net::PciNetCard> cards;
    // Node status by card address; a missing address fails the query.
    std::map<std::string, net::DevNodeStatus> nodeStatus;
    net::AdapterRead adapterRead = net::AdapterRead::Ok;
    std::vector<net::AdapterInfo> adapters;
    DeviceRead deviceRead = DeviceRead::Ok;
    std::vector<ras::RasDevInfo> devices;

    int adapterReads = 0;
    int deviceReads = 0;

    bool PciNetCards(std::vector<net::PciNetCard>& out) override
    {
        out.clear();
        if (!deviceSetBuilt)
            return false;
        out = cards;
        return true;
    }

    std::optional<net::DevNodeStatus> NodeStatus(const net::PciNetCard& card) override
    {
        const auto it = nodeStatus.find(card.address);
        if (it == nodeStatus.end())
            return std::nullopt;
        return it->second;
    }

    net::AdapterRead Adapters(std::vector<net::AdapterInfo>& out) override
    {
        ++adapterReads;
        out.clear();
        if (adapterRead == net::AdapterRead::Ok)
            out = adapters;
        return adapterRead;
    }

    DeviceRead DialUpDevices(std::vector<ras::RasDevInfo>& out) override
    {
        ++deviceReads;
        out.clear();
        if (deviceRead == DeviceRead::Ok)
            out = devices;
        return deviceRead;
    }

    // A card at `address` that is enabled (node status without a problem).
    void AddEnabledCard(const std::string& address, std::optional<std::string> description)
    {
        cards.push_back({address, std::move(description)});
        nodeStatus[address] = {};
    }

    void AddDisabledCard(const std::string& address, std::optional<std::string> description)
    {
        cards.push_back({address, std::move(description)});
        nodeStatus[address] = {net::kDnHasProblem, net::kCmProbDisabled};
    }
};

// A working machine: one enabled card with an address and a "pppoe" device.
RecordedInputs WorkingMachine();

} // namespace diagnosis
