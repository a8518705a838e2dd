#pragma once

#include "client/diagnosis/ConcentratorProbe.h"

#include <chrono>
#include <string>

namespace diagnosis {

// The probe's time-out from its setting in milliseconds: 3 s when the
// setting is missing or not positive, at most a minute.
std::chrono::milliseconds ProbeTimeout(int settingMs);

// The access-concentrator probe through korvanel-pppoe-probe of the program
// folder (raw sockets need a capability the client has not): runs it,
// waits for its end and reads its lines.
class PppoeProbeProgram : public IConcentratorProbe
{
public:
    // `program` empty: korvanel-pppoe-probe in the program folder.
    explicit PppoeProbeProgram(std::chrono::milliseconds timeout = std::chrono::seconds(3),
                               std::string program = {});

    ConcentratorOutcome Probe(const std::vector<std::string>& interfaces) override;

private:
    std::chrono::milliseconds m_timeout;
    std::string m_program;
};

} // namespace diagnosis
