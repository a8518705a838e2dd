#include "client/settings/RunSettings.h"

#include "client/storage/CConfigXml.h"
#include "client/storage/IntegerReading.h"
#include "platform/codepage/Codepage.h"

using namespace cp936::literals;

namespace settings {

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The pause and count a page shows while reconnecting is off.
constexpr int kOffInterval = 0;
constexpr const char* kOffCount = "100";

} // namespace

const std::array<std::string, 7>& IntervalEntries()
{
    static const std::array<std::string, 7> entries{
        "5秒"_gbk, "10秒"_gbk, "30秒"_gbk, "1分钟"_gbk, "2分钟"_gbk, "5分钟"_gbk, "10分钟"_gbk,
    };
    return entries;
}

int FindInterval(const std::string& displayText)
{
    const auto& entries = IntervalEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].compare(0, displayText.size(), displayText) == 0)
            return static_cast<int>(i);
    return -1;
}

std::string IntervalSecondsText(const std::string& entryText)
{
    const std::string seconds = "秒"_gbk;
    if (EndsWith(entryText, seconds))
        return entryText.substr(0, entryText.size() - seconds.size());
    long long minutes = IntegerReading(entryText);
    return std::to_string(static_cast<int>(minutes * 60));
}

RunSettings::RunSettings(CConfigXml& config, sys::AutostartFolder autostart,
                         std::string programPath)
    : m_config(config), m_autostart(std::move(autostart)), m_programPath(std::move(programPath))
{
}

RunView RunSettings::Open()
{
    m_stored.autoConnect = m_config.GetFlag(ConfigKey::Autoconnect);
    m_stored.reconnect = m_config.GetFlag(ConfigKey::Reconnect);
    m_stored.alwaysConnect = m_config.GetFlag(ConfigKey::Alwaysconnect);
    m_stored.startUp = m_config.GetFlag(ConfigKey::StartUp);
    RunView view;
    view.checks = m_stored;
    view.redialEnabled = m_stored.reconnect;
    if (m_stored.reconnect) {
        view.interval = FindInterval(m_config.GetRedialIntervalText());
        view.countText = m_config.GetRedialTimes();
    } else {
        view.interval = kOffInterval;
        view.countText = kOffCount;
    }
    return view;
}

void RunSettings::Apply(const RunChecks& shown, const std::string& intervalText,
                        const std::string& countText)
{
    if (shown.startUp != m_stored.startUp)
        ApplyStartUp(shown.startUp);
    if (shown.autoConnect != m_stored.autoConnect) {
        m_config.SetFlag(ConfigKey::Autoconnect, shown.autoConnect);
        m_stored.autoConnect = shown.autoConnect;
    }
    if (shown.alwaysConnect != m_stored.alwaysConnect) {
        m_config.SetFlag(ConfigKey::Alwaysconnect, shown.alwaysConnect);
        m_stored.alwaysConnect = shown.alwaysConnect;
    }
    ApplyReconnect(shown.reconnect, intervalText, countText);
}

// The value is written before StartUp is stored; a folder that cannot take
// it leaves StartUp as it was.
void RunSettings::ApplyStartUp(bool on)
{
    if (!on) {
        m_config.SetFlag(ConfigKey::StartUp, false);
        m_stored.startUp = false;
        if (m_autostart.HasValue(kAutostartName))
            m_autostart.DeleteValue(kAutostartName);
        return;
    }
    if (!m_autostart.Open())
        return;
    if (m_autostart.HasValue(kAutostartName))
        m_autostart.DeleteValue(kAutostartName);
    if (!m_autostart.SetValue(kAutostartName, m_programPath))
        return;
    m_config.SetFlag(ConfigKey::StartUp, true);
    m_stored.startUp = true;
}

void RunSettings::ApplyReconnect(bool on, const std::string& intervalText,
                                 const std::string& countText)
{
    if (on != m_stored.reconnect) {
        m_config.SetFlag(ConfigKey::Reconnect, on);
        m_stored.reconnect = on;
        if (on)
            WriteRedial(intervalText, countText);
        return;
    }
    if (!on || (intervalText.empty() && countText.empty()))
        return;
    m_config.SetFlag(ConfigKey::Reconnect, true);
    WriteRedial(intervalText, countText);
}

void RunSettings::WriteRedial(const std::string& intervalText, const std::string& countText)
{
    m_config.SetRedial(IntervalSecondsText(intervalText), IntegerReading(countText));
}

} // namespace settings
