#pragma once

#include "client/records/RecordPaths.h"
#include "client/shell/LoginControl.h"
#include "client/storage/CConfigXml.h"
#include "client/storage/CDesCipher.h"
#include "library/ConnectManage.h"
#include "library/HalvexHost.h"
#include "library/HalvexStart.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/AtomicFile.h"
#include "services/LineEngine.h"
#include "tests/records/ManualLocalClock.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/shell/LoginTestDoubles.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace logintest {

using namespace cp936::literals;
using namespace std::chrono_literals;

inline std::string Encipher(const std::string& plain)
{
    CDesCipher cipher;
    cipher.SetKey(CConfigXml::kDefaultKeyPhrase);
    cipher.Encrypt(plain);
    return cipher.GetCipherText();
}

// The connection machinery on an in-process line service, with the real
// dial library, configuration store and record files in a temporary program
// folder, and doubles for the main window.
class LoginControlTest : public ::testing::Test
{
protected:
    LoginControlTest()
    {
        m_engine->SetDevices({{"pppoe", "WAN Miniport (PPPOE)"}});
        m_engine->AddAccount("alice", "secret");
        ras::SetRasService(m_engine);
        halvex::StartWithThisProgram();
        halvex::SetMainWindow(&m_sink);
        halvex::SetMessageBox(&m_box);
        m_config = std::make_unique<CConfigXml>();
    }

    ~LoginControlTest() override
    {
        m_control.reset();
        EXPECT_EQ(m_notices.OffUiThread(), 0);
        halvex::SetMainWindow(nullptr);
        halvex::SetMessageBox(nullptr);
        ras::SetRasService(nullptr);
    }

    // The machinery after page initialisation (and monitoring when asked).
    LoginControl& Start(bool monitor = true, LoginTimings timings = FastTimings())
    {
        // The manager keeps its first page for good, so each page gets its own.
        m_control.reset();
        m_manager = std::make_unique<CConnectManage>();
        LoginServices services{m_manager.get(), *m_config, m_sink,   m_ui,
                               m_notices,       m_box,     &m_clock, timings};
        m_control = std::make_unique<LoginControl>(services);
        m_control->Initialise();
        if (monitor) {
            EXPECT_EQ(m_control->StartMonitoring(), 0);
        }
        return *m_control;
    }

    static LoginTimings FastTimings()
    {
        LoginTimings timings;
        timings.lookAgain = 2ms;
        timings.redialSecond = 1ms;
        return timings;
    }

    // Logs in and waits until the connect watcher follows the line.
    void LogInAndWaitForTheLine(const std::string& password = "secret")
    {
        ASSERT_EQ(m_control->Login("alice", password), LoginOutcome::Started);
        m_control->WaitForWorkers();
        ASSERT_TRUE(WaitUntil([this] { return m_control->KnownConnection() != 0; }));
    }

    // A dial through the service, as the system's own dialer would make it.
    ras::HRASCONN DialOutside()
    {
        // The entry as an earlier run left it, for lines dialled before the
        // page starts.
        ras::RasEntry entry;
        entry.deviceType = "pppoe";
        entry.deviceName = "WAN Miniport (PPPOE)";
        entry.entryType = ras::kRasetBroadband;
        m_engine->SetEntryProperties(LoginControl::kEntryName, entry);
        ras::HRASCONN handle = 0;
        EXPECT_EQ(m_engine->Dial({LoginControl::kEntryName, "alice", "secret"}, handle),
                  ras::kSuccess);
        return handle;
    }

    // The live connection of the dial entry, or 0.
    ras::HRASCONN LiveConnection()
    {
        for (const ras::LineConnectionInfo& c : m_engine->Snapshot().connections) {
            if (c.listed && c.entryName == LoginControl::kEntryName &&
                c.state == ras::kRasConnStateConnected)
                return c.handle;
        }
        return 0;
    }

    int DialsStarted() const { return m_sink.StatusLineCount("正在连接拨号网络,请稍候..."_gbk); }

    std::string RecordFile() const { return records::RecordFolder() + "2024-03.xml"; }
    std::string ReadRecords() const
    {
        std::string bytes;
        sys::ReadWholeFile(RecordFile(), bytes);
        return bytes;
    }
    std::string ReadErrorLog() const
    {
        std::string bytes;
        sys::ReadWholeFile(m_folder.Path() + "error.txt", bytes);
        return bytes;
    }
    // Lines of error.txt: each starts with the time (the clock stands still)
    // and two spaces; the status line itself holds a line break.
    int LogEntries() const { return Count(ReadErrorLog(), "2024-03-05 08:07:09  "); }
    static int Count(const std::string& text, const std::string& what)
    {
        int count = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + what.size()))
            ++count;
        return count;
    }

    // Window state of a followed line, and of no line.
    void ExpectOnlineWindow() const
    {
        EXPECT_EQ(m_sink.Button(IStatusSink::kDisconnectButton), 1);
        EXPECT_EQ(m_sink.Button(IStatusSink::kConnectButton), 0);
        EXPECT_EQ(m_sink.Menu(0, 0), 0);
        EXPECT_EQ(m_sink.Menu(1, 2), 1);
        EXPECT_EQ(m_sink.Menu(0, 2), 1);
    }
    void ExpectOfflineWindow() const
    {
        EXPECT_EQ(m_sink.Button(IStatusSink::kDisconnectButton), 0);
        EXPECT_EQ(m_sink.Button(IStatusSink::kConnectButton), 1);
        EXPECT_EQ(m_sink.Menu(0, 0), 1);
        EXPECT_EQ(m_sink.Menu(1, 2), 0);
        EXPECT_EQ(m_sink.Menu(0, 2), 0);
    }

    TempProgramFolder m_folder;
    std::shared_ptr<lined::LineEngine> m_engine = std::make_shared<lined::LineEngine>();
    RecordingStatusSink m_sink;
    FakeUiThread m_ui;
    RecordingNotices m_notices{m_ui, m_sink};
    RecordingMessageBox m_box;
    recordtest::ManualLocalClock m_clock{2024, 3, 5, 8, 7, 9};
    std::unique_ptr<CConfigXml> m_config;
    std::unique_ptr<CConnectManage> m_manager;
    std::unique_ptr<LoginControl> m_control;
};

} // namespace logintest
