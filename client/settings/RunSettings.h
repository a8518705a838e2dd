#pragma once

#include "platform/system/Autostart.h"

#include <array>
#include <string>

class CConfigXml;

namespace settings {

// The redial pauses the run page offers, in their order (CP936).
const std::array<std::string, 7>& IntervalEntries();

// The first entry that begins with the store's display text of the pause;
// -1 when none does.
int FindInterval(const std::string& displayText);

// The pause in seconds as the store takes it: the text before "秒", or the
// leading minutes of "N分钟" times 60 (0 without digits).
std::string IntervalSecondsText(const std::string& entryText);

// The four boxes of the run page.
struct RunChecks
{
    bool reconnect = false;
    bool alwaysConnect = false;
    bool autoConnect = false;
    bool startUp = false;

    bool operator==(const RunChecks&) const = default;
};

// What the run page shows when it opens.
struct RunView
{
    RunChecks checks;
    int interval = 0;      // index into IntervalEntries(), -1 for none
    std::string countText; // CP936
    bool redialEnabled = false;
};

// The apply rules of the run page: it writes what changed since it last
// stored it, and counts a value as stored only once it is written.
class RunSettings
{
public:
    static constexpr const char* kAutostartName = "QBDial";

    RunSettings(CConfigXml& config, sys::AutostartFolder autostart, std::string programPath);

    // Reads the store; the checks read become the last stored ones.
    RunView Open();
    // `intervalText` is the selected entry ("" for none), `countText` the
    // count box.
    void Apply(const RunChecks& shown, const std::string& intervalText,
               const std::string& countText);

    const RunChecks& Stored() const { return m_stored; }

private:
    void ApplyStartUp(bool on);
    void ApplyReconnect(bool on, const std::string& intervalText, const std::string& countText);
    void WriteRedial(const std::string& intervalText, const std::string& countText);

    CConfigXml& m_config;
    sys::AutostartFolder m_autostart;
    std::string m_programPath;
    RunChecks m_stored;
};

} // namespace settings
