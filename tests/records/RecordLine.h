#pragma once

#include "services/LineClock.h"
#include "services/LineEngine.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace recordtest {

inline constexpr const char* kEntry = "pppoe_quimbel_default_entry";

// An in-process line service with the dial entry on a PPPoE device and one
// account, installed as the process-wide remote-access backend for the life
// of the object. Its clock moves only when the test moves it.
class RecordLine
{
public:
    RecordLine()
        : m_clock(std::make_shared<lined::ManualLineClock>()),
          m_engine(std::make_shared<lined::LineEngine>(std::string{}, m_clock))
    {
        m_engine->SetDevices({{"pppoe", "WAN Miniport (PPPOE)"}});
        ras::RasEntry entry;
        entry.deviceType = "pppoe";
        entry.deviceName = "WAN Miniport (PPPOE)";
        entry.entryType = ras::kRasetBroadband;
        EXPECT_EQ(m_engine->SetEntryProperties(kEntry, entry), ras::kSuccess);
        EXPECT_EQ(m_engine->AddAccount("alice", "secret"), ras::kSuccess);
        ras::SetRasService(m_engine);
    }
    ~RecordLine() { ras::SetRasService(nullptr); }
    RecordLine(const RecordLine&) = delete;
    RecordLine& operator=(const RecordLine&) = delete;

    // Dials the entry as alice; the handle, 0 on failure.
    ras::HRASCONN Connect()
    {
        ras::HRASCONN handle = 0;
        const std::uint32_t result = m_engine->Dial({kEntry, "alice", "secret"}, handle);
        EXPECT_EQ(result, ras::kSuccess);
        return result == ras::kSuccess ? handle : 0;
    }

    lined::LineEngine& Engine() { return *m_engine; }
    lined::ManualLineClock& Clock() { return *m_clock; }

private:
    std::shared_ptr<lined::ManualLineClock> m_clock;
    std::shared_ptr<lined::LineEngine> m_engine;
};

} // namespace recordtest
