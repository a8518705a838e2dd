#include "services/LineEngine.h"

#include "platform/system/AtomicFile.h"
#include "services/LineStateFile.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <unistd.h>

namespace lined {

using namespace ras;
namespace {

using std::chrono::milliseconds;

constexpr std::uint32_t kPoolFirst = (10u << 24) | (64u << 16) | 2u; // 10.64.0.2
constexpr std::uint32_t kServerAddress = (10u << 24) | (64u << 16) | 1u;
constexpr std::size_t kMaxPool = 65533;
constexpr auto kManualClockPoll = milliseconds(20);

std::string FormatAddress(std::uint32_t a)
{
    return std::to_string(a >> 24) + '.' + std::to_string((a >> 16) & 255) + '.' +
           std::to_string((a >> 8) & 255) + '.' + std::to_string(a & 255);
}

bool IsValidDevice(const RasDevInfo& d)
{
    return !d.deviceType.empty() && d.deviceType.size() <= kMaxDeviceTypeBytes &&
           !d.deviceName.empty() && d.deviceName.size() <= kMaxDeviceNameBytes &&
           !HasControlBytes(d.deviceType) && !HasControlBytes(d.deviceName);
}

// rate * ms / 1000 without overflow, saturating at the top.
std::uint64_t Scale(std::uint64_t rate, std::uint64_t ms)
{
    std::uint64_t whole = 0;
    if (__builtin_mul_overflow(rate / 1000, ms, &whole))
        return UINT64_MAX;
    std::uint64_t part = 0;
    if (__builtin_mul_overflow(rate % 1000, ms, &part))
        return UINT64_MAX;
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(whole, part / 1000, &sum))
        return UINT64_MAX;
    return sum;
}

std::uint64_t ElapsedMs(LineClock::TimePoint from, LineClock::TimePoint to)
{
    if (to <= from)
        return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(to - from).count());
}

} // namespace

LineEngine::LineEngine(std::string stateFile, std::shared_ptr<LineClock> clock)
    : m_stateFile(std::move(stateFile)),
      m_clock(clock ? std::move(clock) : std::make_shared<SteadyLineClock>()),
      m_nextAddress(kPoolFirst)
{
    // Handles of an earlier run of the service must never name a connection
    // of this run: start from a random base.
    std::random_device random;
    m_handleBase = (static_cast<HRASCONN>(random()) & 0xFFFFFF) << 32;
    m_devices.push_back({"pppoe", "WAN Miniport (PPPOE)"});
    Load();
    if (!m_clock->IsManual())
        m_timer = std::thread([this] { TimerLoop(); });
}

LineEngine::~LineEngine()
{
    Stop();
    if (m_timer.joinable())
        m_timer.join();
}

void LineEngine::Load()
{
    if (m_stateFile.empty()) {
        m_stateWasMissing = true;
        return;
    }
    std::string text;
    if (!sys::ReadWholeFile(m_stateFile, text)) {
        // A journal without its file belongs to a book that is gone.
        ::unlink(JournalPath().c_str());
        m_stateWasMissing = true;
        return;
    }
    LineStateData state;
    if (!ParseLineState(text, state)) {
        // Keep the damaged file for a look, start afresh.
        std::rename(m_stateFile.c_str(), (m_stateFile + ".damaged").c_str());
        ::unlink(JournalPath().c_str());
        m_stateWasMissing = true;
        return;
    }
    m_snapshotBytes = text.size();
    m_snapshotWritten = true;
    LoadJournal(state);
    m_entries = std::move(state.entries);
    m_accounts = std::move(state.accounts);
    m_devices = std::move(state.devices);
    m_dialDelay = std::min(milliseconds(state.dialDelayMs), kMaxDelay);
    m_hangUpDelay = std::min(milliseconds(state.hangUpDelayMs), kMaxDelay);
    m_trafficRate = state.trafficRate;
    m_echoInterval = std::clamp(milliseconds(state.echoIntervalMs), milliseconds(1), kMaxDelay);
    m_echoFailures =
        static_cast<int>(std::clamp<std::uint32_t>(state.echoFailures, 1, kMaxEchoFailures));
}

std::string LineEngine::JournalPath() const
{
    return m_stateFile + ".journal";
}

void LineEngine::LoadJournal(LineStateData& state)
{
    std::string journal;
    if (!sys::ReadWholeFile(JournalPath(), journal))
        return;
    LineStateData applied = state;
    std::size_t complete = 0;
    if (!ApplyLineJournal(journal, applied, complete)) {
        // The file stands; the damaged changes are kept aside for a look.
        std::rename(JournalPath().c_str(), (JournalPath() + ".damaged").c_str());
        return;
    }
    state = std::move(applied);
    m_journalBytes = complete;
    // A line cut short by a crash was never confirmed: drop it, so that the
    // next change starts a line of its own.
    if (complete != journal.size() &&
        ::truncate(JournalPath().c_str(), static_cast<off_t>(complete)) != 0)
        m_journalBytes = journal.size();
}

bool LineEngine::SaveLocked(std::string_view change)
{
    if (m_stateFile.empty())
        return true;
    // The first save, or a journal that has grown to the size of the book:
    // the whole book, and the journal starts again. So the journal never
    // costs more than the book it replays onto.
    const std::size_t limit = std::max(kMinJournalBytes, m_snapshotBytes);
    if (!m_snapshotWritten || m_journalBytes + change.size() > limit)
        return CompactLocked();
    if (!m_journal.Valid())
        m_journal = sys::UniqueFd(
            ::open(JournalPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!m_journal.Valid() || !sys::AppendDurably(m_journal.Get(), change))
        return false;
    m_journalBytes += change.size();
    return true;
}

bool LineEngine::CompactLocked()
{
    LineStateData state;
    state.entries = m_entries;
    state.accounts = m_accounts;
    state.devices = m_devices;
    state.dialDelayMs = static_cast<std::uint32_t>(m_dialDelay.count());
    state.hangUpDelayMs = static_cast<std::uint32_t>(m_hangUpDelay.count());
    state.trafficRate = m_trafficRate;
    state.echoIntervalMs = static_cast<std::uint32_t>(m_echoInterval.count());
    state.echoFailures = static_cast<std::uint32_t>(m_echoFailures);
    // The account digests are for this user's eyes only; a replaced file
    // keeps the mode of the one it replaces, so the first one sets it.
    const int created = ::open(m_stateFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created >= 0)
        ::close(created);
    const std::string text = SerializeLineState(state);
    if (!sys::WriteFileAtomically(m_stateFile, text))
        return false;
    m_snapshotBytes = text.size();
    m_snapshotWritten = true;
    // The file holds every change now; replaying the journal onto it again
    // after a crash right here would change nothing.
    if (m_journalBytes > 0) {
        const bool cut = m_journal.Valid() ? ::ftruncate(m_journal.Get(), 0) == 0
                                           : ::truncate(JournalPath().c_str(), 0) == 0;
        if (cut)
            m_journalBytes = 0;
    }
    return true;
}

// ---- connections -------------------------------------------------------

// Settles the line, then hands the listing to `list` when `capacity` holds
// it; the notices of what settled run after the lock.
template <typename Fn>
std::uint32_t LineEngine::ListLocked(std::size_t capacity, std::size_t& count, Fn&& list)
{
    Fired fired;
    std::unique_lock lock(m_mutex);
    SettleLocked(fired);
    count = m_listing.Size();
    const bool fits = count <= capacity;
    if (fits)
        list();
    lock.unlock();
    RunAll(fired);
    return fits ? kSuccess : kErrorBufferTooSmall;
}

std::uint32_t LineEngine::EnumConnections(std::size_t capacity, std::vector<RasConn>& out,
                                          std::size_t& count)
{
    out.clear();
    return ListLocked(capacity, count, [&] {
        out.reserve(m_listing.Size());
        m_listing.ForEach([&](HRASCONN handle, std::string_view entry, const RasDevInfo& device) {
            out.push_back({handle, std::string(entry), device.deviceType, device.deviceName});
        });
    });
}

std::uint32_t LineEngine::ListConnections(std::size_t capacity, line::ListingEncoder& out,
                                          std::size_t& count)
{
    return ListLocked(capacity, count, [&] {
        out.Reserve(0, m_listing.RecordBytes());
        m_listing.ForEachRun(
            [&](std::string_view records, std::size_t lines) { out.AddRecords(records, lines); });
    });
}

std::uint32_t LineEngine::GetProjectionInfo(HRASCONN conn, RasPppIp& out)
{
    out = RasPppIp{};
    std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(conn);
    if (it == m_connections.end())
        return kErrorInvalidHandle;
    if (it->second.phase != Phase::Connected) {
        out.error = kErrorProjectionNotComplete;
        return kErrorProjectionNotComplete;
    }
    out.ipAddress = FormatAddress(it->second.address);
    out.serverIpAddress = FormatAddress(kServerAddress);
    return kSuccess;
}

std::uint32_t LineEngine::CheckDialLocked(const RasDialParams& params, RasDevInfo& device)
{
    if (m_stopping)
        return kErrorRasmanCannotInitialize;
    const auto entry = m_entries.find(params.entryName);
    if (entry == m_entries.end())
        return kErrorCannotFindPhonebookEntry;
    const auto dev = std::find_if(m_devices.begin(), m_devices.end(), [&](const RasDevInfo& d) {
        return d.deviceName == entry->second.deviceName && d.deviceType == entry->second.deviceType;
    });
    if (dev == m_devices.end())
        return kErrorDeviceDoesNotExist;
    // One line per entry: a second dial must never get hold of the live one.
    if (m_liveByEntry.count(params.entryName) != 0)
        return kErrorPortNotAvailable;
    if (m_connections.size() >= kMaxConnections)
        return kErrorNotEnoughMemory;
    device = *dev;
    return kSuccess;
}

std::uint32_t LineEngine::Dial(const RasDialParams& params, HRASCONN& handle)
{
    handle = 0;
    if (const std::uint32_t e = CheckDialTexts(params); e != kSuccess)
        return e;
    Fired fired;
    std::unique_lock lock(m_mutex);
    SettleLocked(fired);
    RasDevInfo device;
    if (const std::uint32_t e = CheckDialLocked(params, device); e != kSuccess) {
        lock.unlock();
        RunAll(fired);
        return e;
    }
    const HRASCONN h = NewHandleLocked();
    Connection& created = m_connections[h];
    created.handle = h;
    created.entryName = params.entryName;
    created.userName = params.userName;
    created.device = device;
    m_listing.Add(h, created.entryName, created.device);
    ++m_liveByEntry[created.entryName];
    WaitForDialLocked(lock, h, m_clock->Now() + m_dialDelay);

    const auto it = m_connections.find(h);
    std::uint32_t result = kErrorUserDisconnection;
    if (m_stopping && it != m_connections.end() && it->second.phase == Phase::Dialling) {
        result = FailDialLocked(h, kErrorRasmanCannotInitialize, false, handle, fired);
    } else if (it == m_connections.end() || it->second.phase != Phase::Dialling) {
        handle = h; // hung up or dropped meanwhile; hanging it up again is harmless
    } else {
        bool keepHandle = true;
        result = FinishDialLocked(it->second, params, keepHandle, fired);
        if (result == kSuccess)
            handle = h;
        else
            result = FailDialLocked(h, result, keepHandle, handle, fired);
    }
    SettleLocked(fired);
    lock.unlock();
    RunAll(fired);
    return result;
}

void LineEngine::WaitForDialLocked(std::unique_lock<std::mutex>& lock, HRASCONN handle,
                                   LineClock::TimePoint deadline)
{
    const auto stillDialling = [&] {
        const auto it = m_connections.find(handle);
        return !m_stopping && it != m_connections.end() && it->second.phase == Phase::Dialling;
    };
    while (stillDialling()) {
        const auto now = m_clock->Now();
        if (now >= deadline)
            return;
        if (m_clock->IsManual())
            m_wake.wait_for(lock, kManualClockPoll);
        else
            m_wake.wait_for(lock, deadline - now);
    }
}

std::uint32_t LineEngine::FinishDialLocked(Connection& conn, const RasDialParams& params,
                                           bool& keepHandle, Fired& fired)
{
    keepHandle = true;
    if (m_failCount > 0) {
        const std::uint32_t error = m_failError;
        keepHandle = m_failWithHandle;
        if (--m_failCount == 0) {
            m_failError = 0;
            m_failWithHandle = false;
        }
        return error;
    }
    if (!PasswordAcceptedLocked(params.userName, params.password))
        return kErrorAuthenticationFailure;
    const std::uint32_t address = AllocateAddressLocked();
    if (address == 0)
        return kErrorIpConfiguration;
    conn.address = address;
    SetPhaseLocked(conn, Phase::Connected);
    conn.connectedAt = m_clock->Now();
    conn.trafficSince = conn.connectedAt;
    m_notifications.Collect(conn.handle, kRasCnConnection, fired);
    return kSuccess;
}

bool LineEngine::PasswordAcceptedLocked(const std::string& user, const std::string& password)
{
    const auto account = m_accounts.find(user);
    if (account == m_accounts.end())
        return false;
    const std::string fingerprint = PasswordFingerprint(m_fingerprintKey, password);
    const auto known = m_verified.find(user);
    if (!fingerprint.empty() && known != m_verified.end() && SameSecret(known->second, fingerprint))
        return true;
    if (!PasswordMatches(account->second, password))
        return false;
    if (!fingerprint.empty())
        m_verified[user] = fingerprint;
    return true;
}

std::uint32_t LineEngine::FailDialLocked(HRASCONN handle, std::uint32_t error, bool keepHandle,
                                         HRASCONN& out, Fired& fired)
{
    out = 0;
    const auto it = m_connections.find(handle);
    if (it == m_connections.end())
        return error;
    if (!keepHandle) {
        RemoveLocked(handle, fired);
        return error;
    }
    SetPhaseLocked(it->second, Phase::Failed);
    it->second.error = error;
    out = handle;
    ForgetOldFailedLocked(fired);
    return error;
}

// Handles of failed dials that nobody hangs up must not pile up: the oldest
// go first.
void LineEngine::ForgetOldFailedLocked(Fired& fired)
{
    while (m_failed.size() > kMaxFailedHandles) {
        const HRASCONN oldest = *m_failed.begin();
        m_failed.erase(m_failed.begin());
        RemoveLocked(oldest, fired);
    }
}

// Keeps the indexes over the connections in step with a change of phase.
void LineEngine::SetPhaseLocked(Connection& conn, Phase phase)
{
    const bool wasListed = conn.phase != Phase::Failed;
    const bool listed = phase != Phase::Failed;
    if (wasListed && !listed) {
        m_listing.Remove(conn.handle);
        const auto live = m_liveByEntry.find(conn.entryName);
        if (live != m_liveByEntry.end() && --live->second == 0)
            m_liveByEntry.erase(live);
        m_failed.insert(conn.handle);
    } else if (!wasListed && listed) {
        m_listing.Add(conn.handle, conn.entryName, conn.device);
        ++m_liveByEntry[conn.entryName];
        m_failed.erase(conn.handle);
    }
    conn.phase = phase;
}

HRASCONN LineEngine::NewHandleLocked()
{
    return m_handleBase | (m_nextHandle++ & 0xFFFFFFFF);
}

std::uint32_t LineEngine::AllocateAddressLocked()
{
    // The lowest free address: a returned one, else the next never used.
    if (!m_freedAddresses.empty()) {
        const std::uint32_t a = *m_freedAddresses.begin();
        if (a - kPoolFirst >= m_poolSize)
            return 0;
        m_freedAddresses.erase(m_freedAddresses.begin());
        return a;
    }
    if (m_nextAddress - kPoolFirst >= m_poolSize)
        return 0;
    return m_nextAddress++;
}

std::uint32_t LineEngine::HangUp(HRASCONN conn)
{
    Fired fired;
    std::unique_lock lock(m_mutex);
    SettleLocked(fired);
    const auto it = m_connections.find(conn);
    if (it == m_connections.end()) {
        lock.unlock();
        RunAll(fired);
        return kErrorInvalidHandle;
    }
    Connection& c = it->second;
    if (c.phase != Phase::HangingUp) {
        // A stalled line hung up meanwhile ends as any other hang-up.
        if (c.stalled)
            m_stallDropsDue.erase({c.dropAt, conn});
        SetPhaseLocked(c, Phase::HangingUp);
        c.frozenAt = m_clock->Now();
        c.hangUpDoneAt = c.frozenAt + m_hangUpDelay;
        m_hangUpsDue.emplace(c.hangUpDoneAt, conn);
        m_wake.notify_all(); // a dial of this handle ends; the timer learns the deadline
    }
    SettleLocked(fired);
    lock.unlock();
    RunAll(fired);
    return kSuccess;
}

std::uint32_t LineEngine::DropConnection(HRASCONN conn)
{
    Fired fired;
    std::unique_lock lock(m_mutex);
    SettleLocked(fired);
    if (m_connections.find(conn) == m_connections.end()) {
        lock.unlock();
        RunAll(fired);
        return kErrorInvalidHandle;
    }
    RemoveLocked(conn, fired);
    m_wake.notify_all();
    lock.unlock();
    RunAll(fired);
    return kSuccess;
}

std::uint32_t LineEngine::StallLine(const std::string& entry)
{
    Fired fired;
    std::unique_lock lock(m_mutex);
    SettleLocked(fired);
    const std::uint32_t result = StallLocked(entry);
    lock.unlock();
    RunAll(fired);
    return result;
}

std::uint32_t LineEngine::StallLocked(const std::string& entry)
{
    if (m_entries.count(entry) == 0)
        return kErrorCannotFindPhonebookEntry;
    if (m_liveByEntry.count(entry) == 0)
        return kErrorInvalidHandle;
    // One live line per entry; only this operator's command looks for it.
    const auto live = std::find_if(m_connections.begin(), m_connections.end(), [&](const auto& c) {
        return c.second.entryName == entry && c.second.phase != Phase::Failed;
    });
    if (live == m_connections.end())
        return kErrorInvalidHandle;
    Connection& c = live->second;
    if (c.phase != Phase::Connected)
        return kErrorProjectionNotComplete; // dialling or hanging up: no traffic to stop
    if (c.stalled)
        return kSuccess; // a second stall does not put the drop off
    c.stalled = true;
    c.stalledAt = m_clock->Now();
    c.dropAt = c.stalledAt + m_echoInterval * m_echoFailures;
    m_stallDropsDue.emplace(c.dropAt, c.handle);
    m_wake.notify_all(); // the timer learns the deadline
    return kSuccess;
}

void LineEngine::RemoveLocked(HRASCONN handle, Fired& fired)
{
    const auto it = m_connections.find(handle);
    if (it == m_connections.end())
        return;
    Connection& c = it->second;
    if (c.address != 0)
        m_freedAddresses.insert(c.address);
    if (c.phase == Phase::HangingUp)
        m_hangUpsDue.erase({c.hangUpDoneAt, handle});
    if (c.stalled)
        m_stallDropsDue.erase({c.dropAt, handle});
    SetPhaseLocked(c, Phase::Failed); // leaves the live indexes
    m_failed.erase(handle);
    m_connections.erase(it);
    m_notifications.Collect(handle, kRasCnDisconnection, fired);
}

std::uint32_t LineEngine::StateOf(const Connection& conn) const
{
    switch (conn.phase) {
    case Phase::Dialling:
        return kRasConnStateConnectDevice;
    case Phase::Connected:
        return kRasConnStateConnected;
    case Phase::HangingUp:
    case Phase::Failed:
        break;
    }
    return kRasConnStateDisconnected;
}

std::uint32_t LineEngine::GetConnectStatus(HRASCONN conn, RasConnStatus& out)
{
    out = RasConnStatus{};
    Fired fired;
    std::unique_lock lock(m_mutex);
    SettleLocked(fired);
    const auto it = m_connections.find(conn);
    std::uint32_t result = kErrorInvalidHandle;
    if (it != m_connections.end()) {
        out.state = StateOf(it->second);
        out.error = it->second.error;
        out.deviceType = it->second.device.deviceType;
        out.deviceName = it->second.device.deviceName;
        result = kSuccess;
    }
    lock.unlock();
    RunAll(fired);
    return result;
}

std::uint64_t LineEngine::ReceivedLocked(const Connection& conn, LineClock::TimePoint until) const
{
    const std::uint64_t more = Scale(m_trafficRate, ElapsedMs(conn.trafficSince, until));
    std::uint64_t total = 0;
    if (__builtin_add_overflow(conn.receivedBefore, more, &total))
        return UINT64_MAX;
    return total;
}

// Where the line's traffic stops for now: the clock's time while it passes
// traffic, the start of its stall or of its hang-up otherwise.
LineClock::TimePoint LineEngine::TrafficEndLocked(const Connection& conn,
                                                  LineClock::TimePoint now) const
{
    const auto end = conn.phase == Phase::Connected ? now : conn.frozenAt;
    return conn.stalled ? std::min(end, conn.stalledAt) : end;
}

RasStats LineEngine::StatsLocked(const Connection& conn) const
{
    RasStats stats;
    if (conn.phase != Phase::Connected && conn.phase != Phase::HangingUp)
        return stats;
    if (conn.phase == Phase::HangingUp && conn.connectedAt == LineClock::TimePoint{})
        return stats; // hung up while dialling: never carried traffic
    // The line's time runs on while it is stalled; its traffic does not.
    const auto now = m_clock->Now();
    const auto until = conn.phase == Phase::Connected ? now : conn.frozenAt;
    stats.bytesReceived = ReceivedLocked(conn, TrafficEndLocked(conn, now));
    stats.bytesSent = stats.bytesReceived / 4;
    stats.connectDurationMs = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(ElapsedMs(conn.connectedAt, until), UINT32_MAX));
    return stats;
}

std::uint32_t LineEngine::GetConnectionStatistics(HRASCONN conn, RasStats& out)
{
    out = RasStats{};
    std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(conn);
    if (it == m_connections.end())
        return kErrorInvalidHandle;
    out = StatsLocked(it->second);
    return kSuccess;
}

// ---- phone book and devices ---------------------------------------------

std::uint32_t LineEngine::EnumDevices(std::vector<RasDevInfo>& out)
{
    std::lock_guard lock(m_mutex);
    out = m_devices;
    return kSuccess;
}

std::uint32_t LineEngine::ValidateEntryName(const std::string& entry)
{
    std::lock_guard lock(m_mutex);
    return ValidateBookName(m_entries, entry);
}

std::uint32_t LineEngine::SetEntryProperties(const std::string& entry, const RasEntry& props)
{
    std::lock_guard lock(m_mutex);
    return SetBookEntry(m_entries, entry, props,
                        [&] { return SaveLocked(JournalEntry(entry, props)); });
}

std::uint32_t LineEngine::GetEntryProperties(const std::string& entry, RasEntry& props)
{
    std::lock_guard lock(m_mutex);
    return GetBookEntry(m_entries, entry, props);
}

// ---- notifications -------------------------------------------------------

std::uint32_t LineEngine::AddNotification(std::uint64_t owner, std::uint64_t key, HRASCONN conn,
                                          std::uint32_t flags, NotifyFn fire)
{
    Fired fired;
    std::uint32_t result = kSuccess;
    {
        std::lock_guard lock(m_mutex);
        SettleLocked(fired);
        const bool ended = m_connections.count(conn) == 0;
        result = m_notifications.Add(owner, key, conn, flags, std::move(fire), ended, fired);
    }
    RunAll(fired);
    return result;
}

void LineEngine::RemoveNotifications(std::uint64_t owner)
{
    std::vector<NotifyFn> removed; // their callbacks die outside the lock
    std::lock_guard lock(m_mutex);
    removed = m_notifications.RemoveOwner(owner);
}

// ---- the operator's side -----------------------------------------------

std::uint32_t LineEngine::AddAccount(const std::string& user, const std::string& password)
{
    if (!IsValidUserName(user))
        return kErrorInvalidName;
    if (password.empty() || password.size() > kMaxNameBytes)
        return kErrorInvalidParameter;
    PasswordDigest digest = DigestPassword(password);
    if (digest.hash.empty())
        return kErrorNotEnoughMemory;
    std::lock_guard lock(m_mutex);
    const auto old = m_accounts.find(user);
    if (old == m_accounts.end() && m_accounts.size() >= kMaxAccounts)
        return kErrorNotEnoughMemory;
    const bool existed = old != m_accounts.end();
    const PasswordDigest previous = existed ? old->second : PasswordDigest{};
    const std::string change = JournalAccount(user, digest);
    m_accounts[user] = std::move(digest);
    m_verified.erase(user);
    if (SaveLocked(change))
        return kSuccess;
    if (existed)
        m_accounts[user] = previous;
    else
        m_accounts.erase(user);
    return kErrorCannotWritePhonebook;
}

std::uint32_t LineEngine::RemoveAccount(const std::string& user)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_accounts.find(user);
    if (it == m_accounts.end())
        return kErrorNoSuchUser;
    PasswordDigest previous = std::move(it->second);
    m_accounts.erase(it);
    m_verified.erase(user);
    if (SaveLocked(JournalAccountRemoved(user)))
        return kSuccess;
    m_accounts[user] = std::move(previous);
    return kErrorCannotWritePhonebook;
}

std::uint32_t LineEngine::SetDevices(std::vector<RasDevInfo> devices)
{
    if (devices.size() > kMaxDevices || !std::all_of(devices.begin(), devices.end(), IsValidDevice))
        return kErrorInvalidParameter;
    std::lock_guard lock(m_mutex);
    std::swap(m_devices, devices);
    if (SaveLocked(JournalDevices(m_devices)))
        return kSuccess;
    std::swap(m_devices, devices);
    return kErrorCannotWritePhonebook;
}

std::uint32_t LineEngine::SetDialDelay(std::chrono::milliseconds delay)
{
    if (delay.count() < 0 || delay > kMaxDelay)
        return kErrorInvalidParameter;
    std::lock_guard lock(m_mutex);
    const auto previous = m_dialDelay;
    m_dialDelay = delay;
    if (SaveLocked(JournalDialDelay(static_cast<std::uint32_t>(delay.count()))))
        return kSuccess;
    m_dialDelay = previous;
    return kErrorCannotWritePhonebook;
}

std::uint32_t LineEngine::SetHangUpDelay(std::chrono::milliseconds delay)
{
    if (delay.count() < 0 || delay > kMaxDelay)
        return kErrorInvalidParameter;
    std::lock_guard lock(m_mutex);
    const auto previous = m_hangUpDelay;
    m_hangUpDelay = delay;
    if (SaveLocked(JournalHangUpDelay(static_cast<std::uint32_t>(delay.count()))))
        return kSuccess;
    m_hangUpDelay = previous;
    return kErrorCannotWritePhonebook;
}

std::uint32_t LineEngine::SetTrafficRate(std::uint64_t bytesPerSecond)
{
    std::lock_guard lock(m_mutex);
    const auto now = m_clock->Now();
    // Close the running segment of every line that carried traffic, frozen
    // or not, so that counts never go back.
    std::vector<std::pair<HRASCONN, std::uint64_t>> before;
    for (const auto& [h, c] : m_connections)
        if (c.connectedAt != LineClock::TimePoint{} &&
            (c.phase == Phase::Connected || c.phase == Phase::HangingUp))
            before.emplace_back(h, ReceivedLocked(c, TrafficEndLocked(c, now)));
    const std::uint64_t previous = m_trafficRate;
    m_trafficRate = bytesPerSecond;
    if (!SaveLocked(JournalTrafficRate(bytesPerSecond))) {
        m_trafficRate = previous;
        return kErrorCannotWritePhonebook;
    }
    for (const auto& [h, received] : before) {
        Connection& c = m_connections[h];
        c.receivedBefore = received;
        c.trafficSince = now;
    }
    return kSuccess;
}

std::uint32_t LineEngine::FailNextDials(int count, std::uint32_t error, bool withHandle)
{
    if (count < 0 || (count > 0 && error == kSuccess))
        return kErrorInvalidParameter;
    std::lock_guard lock(m_mutex);
    m_failCount = count;
    m_failError = count > 0 ? error : 0;
    m_failWithHandle = count > 0 && withHandle;
    return kSuccess;
}

std::uint32_t LineEngine::SetEcho(std::chrono::milliseconds interval, int failures)
{
    if (interval.count() < 1 || interval > kMaxDelay || failures < 1 || failures > kMaxEchoFailures)
        return kErrorInvalidParameter;
    std::lock_guard lock(m_mutex);
    const auto previousInterval = m_echoInterval;
    const int previousFailures = m_echoFailures;
    m_echoInterval = interval;
    m_echoFailures = failures;
    if (SaveLocked(JournalEcho(static_cast<std::uint32_t>(interval.count()),
                               static_cast<std::uint32_t>(failures))))
        return kSuccess;
    m_echoInterval = previousInterval;
    m_echoFailures = previousFailures;
    return kErrorCannotWritePhonebook;
}

void LineEngine::SetAddressPoolSize(std::size_t size)
{
    std::lock_guard lock(m_mutex);
    m_poolSize = std::min(size, kMaxPool);
}

LineSnapshot LineEngine::Snapshot()
{
    Fired fired;
    LineSnapshot s;
    {
        std::lock_guard lock(m_mutex);
        SettleLocked(fired);
        s.devices = m_devices;
        for (const auto& [name, props] : m_entries)
            s.entries.push_back({name, props});
        for (const auto& [user, digest] : m_accounts)
            s.accounts.push_back(user);
        s.dialDelayMs = static_cast<std::uint32_t>(m_dialDelay.count());
        s.hangUpDelayMs = static_cast<std::uint32_t>(m_hangUpDelay.count());
        s.trafficRate = m_trafficRate;
        s.echoIntervalMs = static_cast<std::uint32_t>(m_echoInterval.count());
        s.echoFailures = static_cast<std::uint32_t>(m_echoFailures);
        s.failNextCount = m_failCount;
        s.failNextError = m_failError;
        s.failNextWithHandle = m_failWithHandle;
        for (const auto& [h, c] : m_connections) {
            LineConnectionInfo info;
            info.handle = h;
            info.entryName = c.entryName;
            info.userName = c.userName;
            info.state = StateOf(c);
            info.error = c.error;
            info.listed = c.phase != Phase::Failed;
            info.stalled = c.stalled;
            info.ipAddress = c.address != 0 ? FormatAddress(c.address) : std::string();
            info.stats = StatsLocked(c);
            s.connections.push_back(std::move(info));
        }
    }
    RunAll(fired);
    return s;
}

// ---- time ----------------------------------------------------------------

void LineEngine::SettleLocked(Fired& fired)
{
    const auto now = m_clock->Now();
    while (!m_hangUpsDue.empty() && m_hangUpsDue.begin()->first <= now)
        RemoveLocked(m_hangUpsDue.begin()->second, fired);
    // The stalled line's last echo went unanswered: it drops.
    while (!m_stallDropsDue.empty() && m_stallDropsDue.begin()->first <= now)
        RemoveLocked(m_stallDropsDue.begin()->second, fired);
}

// The earliest hang-up or stall drop to come; false when none.
bool LineEngine::NextDueLocked(LineClock::TimePoint& due) const
{
    if (m_hangUpsDue.empty() && m_stallDropsDue.empty())
        return false;
    if (m_hangUpsDue.empty())
        due = m_stallDropsDue.begin()->first;
    else if (m_stallDropsDue.empty())
        due = m_hangUpsDue.begin()->first;
    else
        due = std::min(m_hangUpsDue.begin()->first, m_stallDropsDue.begin()->first);
    return true;
}

void LineEngine::Settle()
{
    Fired fired;
    {
        std::lock_guard lock(m_mutex);
        SettleLocked(fired);
    }
    m_wake.notify_all();
    RunAll(fired);
}

void LineEngine::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

void LineEngine::TimerLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        Fired fired;
        SettleLocked(fired);
        if (!fired.empty()) {
            lock.unlock();
            RunAll(fired);
            lock.lock();
            continue;
        }
        LineClock::TimePoint due;
        if (!NextDueLocked(due))
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, due);
    }
}

} // namespace lined
