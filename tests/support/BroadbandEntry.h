#pragma once

#include "platform/ras/RasApi.h"

#include <string>

// The properties of a broadband PPPoE entry on `device`, as the dial library
// creates them.
inline ras::RasEntry BroadbandEntry(const std::string& device)
{
    ras::RasEntry e;
    e.options = ras::kRaseoRemoteDefaultGateway;
    e.netProtocols = ras::kRasnpIp;
    e.framingProtocol = ras::kRasfpPpp;
    e.deviceType = "pppoe";
    e.deviceName = device;
    e.entryType = ras::kRasetBroadband;
    return e;
}
