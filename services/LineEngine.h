#pragma once

#include "platform/ras/LineSnapshot.h"
#include "platform/system/UniqueFd.h"
#include "services/LineClock.h"
#include "services/LineEngineInterface.h"
#include "services/LineEntryRules.h"
#include "services/LineListing.h"
#include "services/LineNotifications.h"
#include "services/LineSimulation.h"
#include "services/LineStateFile.h"
#include "services/PasswordDigest.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lined {

// The simulated remote-access service of the PC, the subscriber's PPPoE line
// and the operator's access concentrator, in one thread-safe object: phone
// book, devices, accounts, address pool and the connections. The line
// service serves one of these; unit tests use one in-process.
//
// With a state file, the phone book, accounts (as salted digests), devices
// and settings are kept there. Every change is appended to a journal beside
// it (`stateFile + ".journal"`), so it costs its own size; a journal grown
// to the size of the book is folded into the file, which is rewritten
// atomically, and starts again. Either way a change is on disk before it is
// confirmed, and a crash loses nothing confirmed.
class LineEngine : public ILineEngine, public ILineSimulation
{
public:
    static constexpr std::size_t kMaxNameBytes = kMaxLineNameBytes; // entry, user and password
    static constexpr std::size_t kMaxDevices = 64;
    static constexpr std::size_t kMaxAccounts = 16384;
    static constexpr std::size_t kMaxConnections = 16384;  // handles alive at once
    static constexpr std::size_t kDefaultPoolSize = 16384; // addresses from 10.64.0.2
    static constexpr std::size_t kMaxFailedHandles = 64;   // oldest are forgotten beyond this

    // Empty `stateFile`: memory only. Null `clock`: the steady clock.
    explicit LineEngine(std::string stateFile = {}, std::shared_ptr<LineClock> clock = nullptr);
    ~LineEngine() override;
    LineEngine(const LineEngine&) = delete;
    LineEngine& operator=(const LineEngine&) = delete;

    // True when the constructor found no state file (the service's first
    // start). A damaged file is moved aside to `stateFile + ".damaged"` and
    // counts as missing.
    bool StateWasMissing() const { return m_stateWasMissing; }

    // The remote-access operations.
    std::uint32_t EnumConnections(std::size_t capacity, std::vector<ras::RasConn>& out,
                                  std::size_t& count) override;
    std::uint32_t ListConnections(std::size_t capacity, ras::line::ListingEncoder& out,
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

    // The operator's side and the line's behaviour.
    std::uint32_t AddAccount(const std::string& user, const std::string& password) override;
    std::uint32_t RemoveAccount(const std::string& user) override;
    std::uint32_t SetDevices(std::vector<ras::RasDevInfo> devices) override;
    std::uint32_t SetDialDelay(std::chrono::milliseconds delay) override;
    std::uint32_t SetHangUpDelay(std::chrono::milliseconds delay) override;
    std::uint32_t SetTrafficRate(std::uint64_t bytesPerSecond) override;
    std::uint32_t FailNextDials(int count, std::uint32_t error, bool withHandle) override;
    std::uint32_t DropConnection(ras::HRASCONN conn) override;
    std::uint32_t SetEcho(std::chrono::milliseconds interval, int failures) override;
    std::uint32_t StallLine(const std::string& entry) override;
    // Size of the address pool (10.64.0.2 upwards); at most 65533.
    void SetAddressPoolSize(std::size_t size);

    std::uint32_t AddNotification(std::uint64_t owner, std::uint64_t key, ras::HRASCONN conn,
                                  std::uint32_t flags, NotifyFn fire) override;
    void RemoveNotifications(std::uint64_t owner) override;
    ras::LineSnapshot Snapshot() override;
    void Stop() override;
    ILineSimulation* Simulation() override { return this; }

    // Acts on the clock's current time: completes due hang-ups, drops
    // stalled lines whose echoes have run out and wakes dials whose delay
    // has passed. The engine does this by itself with the steady clock;
    // with a manual clock, call it after Advance().
    void Settle();

private:
    enum class Phase
    {
        Dialling,
        Connected,
        HangingUp,
        Failed
    };

    struct Connection
    {
        ras::HRASCONN handle = 0;
        std::string entryName;
        std::string userName;
        ras::RasDevInfo device;
        Phase phase = Phase::Dialling;
        std::uint32_t error = 0;
        std::uint32_t address = 0; // 0 when none
        LineClock::TimePoint connectedAt{};
        LineClock::TimePoint trafficSince{}; // start of the current rate segment
        std::uint64_t receivedBefore = 0;    // bytes counted before trafficSince
        LineClock::TimePoint frozenAt{};     // hang-up start: counters stop
        LineClock::TimePoint hangUpDoneAt{};
        bool stalled = false; // passes no traffic from stalledAt
        LineClock::TimePoint stalledAt{};
        LineClock::TimePoint dropAt{}; // a stalled line's echoes run out
    };

    using Fired = LineNotifications::Fired;

    std::uint32_t CheckDialLocked(const ras::RasDialParams& params, ras::RasDevInfo& device);
    std::uint32_t FinishDialLocked(Connection& conn, const ras::RasDialParams& params,
                                   bool& keepHandle, Fired& fired);
    bool PasswordAcceptedLocked(const std::string& user, const std::string& password);
    std::uint32_t FailDialLocked(ras::HRASCONN handle, std::uint32_t error, bool keepHandle,
                                 ras::HRASCONN& out, Fired& fired);
    void WaitForDialLocked(std::unique_lock<std::mutex>& lock, ras::HRASCONN handle,
                           LineClock::TimePoint deadline);
    ras::HRASCONN NewHandleLocked();
    std::uint32_t AllocateAddressLocked();
    void RemoveLocked(ras::HRASCONN handle, Fired& fired);
    void SetPhaseLocked(Connection& conn, Phase phase);
    void ForgetOldFailedLocked(Fired& fired);
    void SettleLocked(Fired& fired);
    ras::RasStats StatsLocked(const Connection& conn) const;
    std::uint64_t ReceivedLocked(const Connection& conn, LineClock::TimePoint until) const;
    LineClock::TimePoint TrafficEndLocked(const Connection& conn, LineClock::TimePoint now) const;
    std::uint32_t StallLocked(const std::string& entry);
    template <typename Fn>
    std::uint32_t ListLocked(std::size_t capacity, std::size_t& count, Fn&& list);
    bool NextDueLocked(LineClock::TimePoint& due) const;
    std::uint32_t StateOf(const Connection& conn) const;
    bool SaveLocked(std::string_view change);
    bool CompactLocked();
    void Load();
    void LoadJournal(LineStateData& state);
    std::string JournalPath() const;
    void TimerLoop();
    static void RunAll(Fired& fired) { LineNotifications::RunAll(fired); }

    static constexpr std::size_t kMinJournalBytes = 64 * 1024;

    const std::string m_stateFile;
    sys::UniqueFd m_journal;         // opened at the first change it records
    std::size_t m_journalBytes = 0;  // complete lines in it
    std::size_t m_snapshotBytes = 0; // the state file as last written
    bool m_snapshotWritten = false;
    const std::shared_ptr<LineClock> m_clock;
    bool m_stateWasMissing = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // dials waiting for their delay, the timer
    bool m_stopping = false;

    PhoneBook m_entries;
    std::map<std::string, PasswordDigest> m_accounts;
    // Passwords that passed the slow check once, by user, as fingerprints:
    // a redial costs a quick digest instead of the whole derivation.
    const std::string m_fingerprintKey = NewFingerprintKey();
    std::unordered_map<std::string, std::string> m_verified;
    std::vector<ras::RasDevInfo> m_devices;
    std::chrono::milliseconds m_dialDelay{0};
    std::chrono::milliseconds m_hangUpDelay{0};
    std::uint64_t m_trafficRate = 0;
    std::chrono::milliseconds m_echoInterval = kDefaultEchoInterval;
    int m_echoFailures = kDefaultEchoFailures;
    int m_failCount = 0;
    std::uint32_t m_failError = 0;
    bool m_failWithHandle = false;

    std::map<ras::HRASCONN, Connection> m_connections; // by handle: the order of dialling
    ras::HRASCONN m_handleBase = 0;
    ras::HRASCONN m_nextHandle = 1;
    // Indexes over m_connections, so that no call walks all of them.
    LineListing m_listing;                                      // connections not Failed
    std::unordered_map<std::string, std::size_t> m_liveByEntry; // entry -> connections not Failed
    std::set<ras::HRASCONN> m_failed;                           // Failed, oldest handle first
    std::set<std::pair<LineClock::TimePoint, ras::HRASCONN>> m_hangUpsDue;
    std::set<std::pair<LineClock::TimePoint, ras::HRASCONN>> m_stallDropsDue;
    std::set<std::uint32_t> m_freedAddresses; // returned, below m_nextAddress
    std::uint32_t m_nextAddress = 0;          // never handed out from here up
    std::size_t m_poolSize = kDefaultPoolSize;
    LineNotifications m_notifications;

    std::thread m_timer; // completes hang-ups and stall drops on time (steady clock only)
};

} // namespace lined
