#pragma once

#include <string>
#include <vector>

namespace fakepppd {

// step - one line of a scenario.
struct Step
{
    enum class Kind
    {
        Up,       // the session comes up: LOCAL REMOTE [DNS1 [DNS2]]
        Wait,     // sleep `number` real milliseconds
        Stall,    // traffic stops; the echo time-out ends the link (15)
        Padt,     // the concentrator ends the session (16)
        NoAc,     // no concentrator answers the PADIs (8)
        AuthFail, // the peer refuses our name and password (16)
        Exit,     // exit with `number`
    };
    Kind kind = Kind::Up;
    int number = 0;
    std::string local, remote, dns1, dns2;
};

// The steps of a scenario text, one a line (blank lines and '#' comments
// skipped). False with a message in `error` for a line it cannot read.
bool ParseScenario(const std::string& text, std::vector<Step>& steps, std::string& error);

// The session that comes up when no scenario file is given.
std::vector<Step> DefaultScenario();

} // namespace fakepppd
