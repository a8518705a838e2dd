#pragma once

#include <string>
#include <vector>

namespace diagnosis {

// State of one link of the chain picture.
enum class LinkState
{
    Neutral, // not decided yet
    Working,
    Fault
};

struct DriverRow
{
    std::string number;
    std::string description;
};

struct DeviceRow
{
    std::string number;
    std::string deviceState; // "已启用" / "已禁用"
    std::string cableState;  // "已插上" / "未插上" / "未知", or empty
    std::string description;
};

struct InterfaceRow
{
    std::string number;
    std::string ipAddress;
    std::string macAddress; // "00-1A-2B-3C-4D-5E"
    std::string description;
};

struct PppoeRow
{
    std::string number;
    std::string deviceName;
};

// An access concentrator that answered the discovery.
struct ConcentratorRow
{
    std::string number;
    std::string interface;
    std::string acName;
    std::string macAddress;   // "00-1A-2B-3C-4D-5E"
    std::string services;     // service names joined by ", "
    std::string responseTime; // "12 ms"
};

// What the probe decides and collects; it stays until the next run
// overwrites it. Texts are CP936.
struct DiagnosisFindings
{
    LinkState card = LinkState::Neutral;
    LinkState driver = LinkState::Neutral;
    std::string resultText; // empty until a run decides one
    std::vector<DriverRow> driverRows;
    std::vector<DeviceRow> deviceRows;
    std::vector<InterfaceRow> interfaceRows;
    std::vector<PppoeRow> pppoeRows; // after a check: one row, the selected one
    // The access-concentrator probe: neutral when it could not run, working
    // when a concentrator answered, fault when none did.
    LinkState gateway = LinkState::Neutral;
    std::vector<ConcentratorRow> concentratorRows;
};

} // namespace diagnosis
