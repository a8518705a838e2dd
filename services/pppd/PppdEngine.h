#pragma once

#include "platform/system/UniqueFd.h"
#include "services/LineEngineInterface.h"
#include "services/LineEntryRules.h"
#include "services/LineNotifications.h"
#include "services/pppd/HookReport.h"
#include "services/pppd/PppdHookSocket.h"
#include "services/pppd/PppdLinkRecord.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace pppd {

// The line engine of a real line: every dial is a pppd with its PPPoE
// plugin. The phone book is kept in `stateFile`; the links are pppd
// processes that report up and down through the hook socket and are
// watched, with their output and the hook socket, by one thread. Every
// link is written to `runDir`, so that a restarted service takes over those
// that are up (pppd runs in a session of its own and outlives the engine)
// and ends the dials nobody waits for any more.
class PppdEngine : public lined::ILineEngine
{
public:
    struct Options
    {
        std::string pppdProgram = "/usr/sbin/pppd";
        std::string stateFile = "/var/lib/korvanel/line.state"; // phone book
        std::string runDir = "/run/korvanel"; // live links, kept for a restarted service
        std::string pppdRunDir = "/run";      // where pppd writes ppp-<linkname>.pid
        std::string classNetDir = "/sys/class/net";
        std::string hookSocket = kDefaultHookSocket; // root-only (0600), made by Start()
        std::chrono::milliseconds backstop{90000};
        std::chrono::milliseconds killAfter{15000};
    };

    static constexpr std::size_t kMaxLinks = 64;         // pppd processes at once
    static constexpr std::size_t kMaxFailedHandles = 64; // oldest are forgotten beyond this
    static constexpr std::size_t kMaxLogBytes = 16 * 1024;
    static constexpr std::size_t kMaxIncomingReports = 16;

    explicit PppdEngine(Options options);
    ~PppdEngine() override; // ends its threads; leaves live pppd running
    PppdEngine(const PppdEngine&) = delete;
    PppdEngine& operator=(const PppdEngine&) = delete;

    // Opens the hook socket, takes over the links of an earlier run and
    // starts watching; false when the socket or the run folder cannot be
    // made. Dials before are refused.
    bool Start();

    std::uint32_t EnumConnections(std::size_t capacity, std::vector<ras::RasConn>& out,
                                  std::size_t& count) override;
    std::uint32_t GetProjectionInfo(ras::HRASCONN conn, ras::RasPppIp& out) override;
    std::uint32_t Dial(const ras::RasDialParams& params, ras::HRASCONN& handle) override;
    std::uint32_t HangUp(ras::HRASCONN conn) override;
    std::uint32_t GetConnectStatus(ras::HRASCONN conn, ras::RasConnStatus& out) override;
    std::uint32_t EnumDevices(std::vector<ras::RasDevInfo>& out) override;
    std::uint32_t ValidateEntryName(const std::string& entry) override;
    std::uint32_t SetEntryProperties(const std::string& entry, const ras::RasEntry& props) override;
    std::uint32_t GetEntryProperties(const std::string& entry, ras::RasEntry& props) override;
    std::uint32_t GetConnectionStatistics(ras::HRASCONN conn, ras::RasStats& out) override;

    std::uint32_t AddNotification(std::uint64_t owner, std::uint64_t key, ras::HRASCONN conn,
                                  std::uint32_t flags, NotifyFn fire) override;
    void RemoveNotifications(std::uint64_t owner) override;
    ras::LineSnapshot Snapshot() override;
    void Stop() override;

private:
    using Clock = std::chrono::steady_clock;
    using Fired = lined::LineNotifications::Fired;

    enum class Phase
    {
        Dialling,
        Connected,
        HangingUp,
        Failed
    };

    struct Link
    {
        LinkRecord record; // handle, entry, user, device, pid, interface, addresses
        Phase phase = Phase::Dialling;
        std::uint32_t error = 0;
        bool wasUp = false;
        // The watch round whose end runs its connected notices: its dial
        // returns only after them, as a dial of the simulation does.
        std::uint64_t upRound = 0;
        Clock::time_point connectedAt{};
        Clock::time_point frozenAt{}; // the end of its counting
        ras::RasStats counted;        // the interface's counters as last read
    };

    // A pppd that has not ended yet; it may outlive its link (a failed
    // dial, a link that went down) until it is reaped.
    struct Process
    {
        ras::HRASCONN handle = 0;
        bool ourChild = true; // false for one taken over from an earlier run
        sys::UniqueFd pidfd;
        sys::UniqueFd log;
        std::string logText;
        Clock::time_point killAt = Clock::time_point::max();
    };

    std::uint32_t CheckDialLocked(const ras::RasDialParams& params, ras::RasDevInfo& device);
    std::uint32_t LaunchLocked(const ras::RasDialParams& params, const ras::RasDevInfo& device,
                               ras::HRASCONN& handle);
    std::uint32_t AwaitDial(std::unique_lock<std::mutex>& lock, ras::HRASCONN handle,
                            ras::HRASCONN& out, Fired& fired);
    ras::HRASCONN NewHandleLocked();
    void TerminateLocked(pid_t pid);
    void FailLocked(Link& link, std::uint32_t error, Fired& fired);
    void RemoveLocked(ras::HRASCONN handle, Fired& fired);
    void ForgetOldFailedLocked(Fired& fired);
    void ReadCountersLocked(Link& link) const;
    ras::RasStats StatsLocked(Link& link) const;
    static std::uint32_t StateOf(const Link& link);
    Link* FindLocked(ras::HRASCONN handle);
    bool SaveBookLocked();
    void LoadBook();
    void Adopt();
    void EndOrphanDialLocked(const LinkRecord& record);

    // The watch thread.
    void WatchLoop();
    int PollTimeoutLocked(Clock::time_point now) const;
    void AcceptReportsLocked();
    void HandleReportLocked(const HookReport& report, Fired& fired);
    void LinkUpLocked(Link& link, const HookReport& report, Fired& fired);
    void ProcessEndedLocked(pid_t pid, Fired& fired);
    void DeadlinesLocked(Clock::time_point now);
    void Wake();
    static void RunAll(Fired& fired) { lined::LineNotifications::RunAll(fired); }

    const Options m_options;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed; // dials waiting for their link to change
    std::uint64_t m_roundsDone = 0;    // watch rounds whose notices have all run
    bool m_started = false;
    bool m_stopping = false;
    bool m_quit = false;

    lined::PhoneBook m_entries;
    std::map<ras::HRASCONN, Link> m_links; // by handle
    std::map<pid_t, Process> m_processes;
    std::vector<ras::HRASCONN> m_failed; // Failed links, oldest first
    ras::HRASCONN m_handleBase = 0;
    ras::HRASCONN m_nextHandle = 1;
    lined::LineNotifications m_notifications;

    sys::UniqueFd m_hookSocket;
    std::vector<IncomingReport> m_incoming; // the watch thread's alone
    sys::UniqueFd m_wakeRead;
    sys::UniqueFd m_wakeWrite;
    std::thread m_watch;
};

} // namespace pppd
