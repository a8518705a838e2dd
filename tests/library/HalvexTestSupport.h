#pragma once

#include "library/ConnectManage.h"
#include "library/DefaultEntry.h"
#include "library/HalvexHost.h"
#include "library/HalvexStart.h"
#include "library/NetworkKind.h"
#include "library/StatusSink.h"
#include "platform/codepage/Codepage.h"
#include "platform/net/ConnectedState.h"
#include "platform/net/RasConnections.h"
#include "platform/system/MessageBox.h"
#include "services/LineEngine.h"
#include "tests/support/ForwardingRas.h"
#include "tests/support/RecordingMessageBox.h"
#include "tests/support/RecordingStatusSink.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace halvextest {

// The Internet state of the test machine: the modem flag follows the
// engine's connections unless told otherwise; LAN, proxy and "connected in
// another way" are set by the test.
class TestNetState : public net::IConnectedStateSource
{
public:
    explicit TestNetState(std::shared_ptr<ras::RasService> ras) : m_ras(std::move(ras)) {}

    bool Query(std::uint32_t& flags) override
    {
        flags = 0;
        if (m_followRas && net::AnyRasConnectionConnected(*m_ras))
            flags |= net::kConnectionModem;
        if (m_lan)
            flags |= net::kConnectionLan;
        if (m_proxy)
            flags |= net::kConnectionProxy;
        return flags != 0 || m_otherConnection;
    }

    std::atomic<bool> m_followRas{true};
    std::atomic<bool> m_lan{false};
    std::atomic<bool> m_proxy{false};
    std::atomic<bool> m_otherConnection{false};

private:
    std::shared_ptr<ras::RasService> m_ras;
};

// Passes everything to the engine except the faults the engine cannot be
// told to make: a failing connection or device enumeration, an existence
// check or a status query that can no longer reach the service.
class FaultyRas : public ForwardingRas
{
public:
    using ForwardingRas::ForwardingRas;

    std::uint32_t EnumConnections(std::size_t capacity, std::vector<ras::RasConn>& out,
                                  std::size_t& count) override
    {
        if (m_enumConnectionsError != 0) {
            out.clear();
            count = 0;
            return m_enumConnectionsError;
        }
        return ForwardingRas::EnumConnections(capacity, out, count);
    }
    std::uint32_t GetConnectStatus(ras::HRASCONN conn, ras::RasConnStatus& out) override
    {
        if (m_statusError != 0)
            return m_statusError;
        return ForwardingRas::GetConnectStatus(conn, out);
    }
    std::uint32_t EnumDevices(std::vector<ras::RasDevInfo>& out) override
    {
        if (m_enumDevicesError != 0)
            return m_enumDevicesError;
        return ForwardingRas::EnumDevices(out);
    }
    std::uint32_t ValidateEntryName(const std::string& entry) override
    {
        if (m_validateError != 0)
            return m_validateError;
        return ForwardingRas::ValidateEntryName(entry);
    }

    std::atomic<std::uint32_t> m_enumConnectionsError{0};
    std::atomic<std::uint32_t> m_enumDevicesError{0};
    std::atomic<std::uint32_t> m_validateError{0};
    std::atomic<std::uint32_t> m_statusError{0};
};

inline constexpr char kUser[] = "subscriber01";
inline constexpr char kPassword[] = "line-pass-7";

// An in-process line engine on a clock that moves only when told, installed
// as the process's remote-access backend, with a recording main window,
// message box and Internet state.
class HalvexTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_clock = std::make_shared<lined::ManualLineClock>();
        m_engine = std::make_shared<lined::LineEngine>(std::string(), m_clock);
        ASSERT_EQ(m_engine->AddAccount(kUser, kPassword), ras::kSuccess);
        m_faulty = std::make_shared<FaultyRas>(m_engine);
        ras::SetRasService(m_faulty);
        halvex::StartWithThisProgram();
        m_net = std::make_shared<TestNetState>(m_engine);
        net::SetConnectedStateSource(m_net);
        halvex::SetMainWindow(&m_sink);
        halvex::SetMessageBox(&m_box);
    }

    void TearDown() override
    {
        halvex::SetMainWindow(nullptr);
        halvex::SetMessageBox(nullptr);
        net::SetConnectedStateSource(nullptr);
        ras::SetRasService(nullptr);
    }

    // The default entry on the engine's default "pppoe" device.
    void CreateDefaultEntry()
    {
        CConnectManage manager;
        ASSERT_EQ(manager.CreateDefaultEntry(), 1);
    }

    void AddEntry(const std::string& name)
    {
        ras::RasEntry entry;
        entry.deviceType = "pppoe";
        entry.deviceName = "WAN Miniport (PPPOE)";
        entry.entryType = ras::kRasetBroadband;
        ASSERT_EQ(m_engine->SetEntryProperties(name, entry), ras::kSuccess);
    }

    // A dial made outside the library (another program, the system's own
    // dialer).
    ras::HRASCONN DialOutside(const std::string& entry)
    {
        ras::HRASCONN handle = 0;
        EXPECT_EQ(m_engine->Dial({entry, kUser, kPassword}, handle), ras::kSuccess);
        return handle;
    }

    std::vector<ras::LineConnectionInfo> Connections()
    {
        m_engine->Settle();
        return m_engine->Snapshot().connections;
    }

    bool IsKnown(ras::HRASCONN handle)
    {
        ras::RasConnStatus status;
        return m_engine->GetConnectStatus(handle, status) == ras::kSuccess;
    }

    // Hang-ups take `delay` of engine time; every dispatch of pending
    // window work moves the clock by a millisecond.
    void HangUpsTake(std::chrono::milliseconds delay)
    {
        ASSERT_EQ(m_engine->SetHangUpDelay(delay), ras::kSuccess);
        m_sink.OnDispatch([this] {
            m_clock->Advance(std::chrono::milliseconds(1));
            m_engine->Settle();
        });
    }

    std::shared_ptr<lined::ManualLineClock> m_clock;
    std::shared_ptr<lined::LineEngine> m_engine;
    std::shared_ptr<FaultyRas> m_faulty;
    std::shared_ptr<TestNetState> m_net;
    RecordingStatusSink m_sink;
    RecordingMessageBox m_box;
};

} // namespace halvextest
