#pragma once

#include "client/diagnosis/DiagnosisFindings.h"

#include <string>
#include <vector>

namespace diagnosis {

// What a PPPoE discovery on the line found.
struct ConcentratorOutcome
{
    bool ran = false;                  // false: the probe could not run
    std::vector<ConcentratorRow> rows; // every concentrator that answered
};

// Asks the line whether an access concentrator answers a PPPoE discovery.
class IConcentratorProbe
{
public:
    virtual ~IConcentratorProbe() = default;
    // On `interfaces`, or on every Ethernet interface that is up when empty.
    virtual ConcentratorOutcome Probe(const std::vector<std::string>& interfaces) = 0;
};

// The gateway link and the concentrator rows from an outcome: neutral when
// the probe could not run, working when a concentrator answered, fault when
// none did.
inline void ApplyConcentrators(const ConcentratorOutcome& outcome, DiagnosisFindings& findings)
{
    findings.concentratorRows = outcome.rows;
    if (!outcome.ran)
        findings.gateway = LinkState::Neutral;
    else
        findings.gateway = outcome.rows.empty() ? LinkState::Fault : LinkState::Working;
}

} // namespace diagnosis
