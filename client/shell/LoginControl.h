#pragma once

#include "client/records/LocalClock.h"
#include "client/records/OnlineRecordWriter.h"
#include "client/shell/ConnectionNotices.h"
#include "client/shell/ErrorLog.h"
#include "client/shell/LoginTimings.h"
#include "client/shell/LoginValidation.h"
#include "client/shell/WorkerThreads.h"
#include "platform/net/DefaultEntry.h"
#include "platform/ras/RasApi.h"
#include "platform/system/AutoResetEvent.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CConfigXml;
class CConnectManage;
class IStatusSink;

namespace sys {
class IMessageBox;
class IUiThread;
} // namespace sys

// What the login page hands to its connection machinery. The references
// must outlive the LoginControl. `manager` may be null: every step that
// needs it is then skipped, as with an unknown connection manager.
struct LoginServices
{
    CConnectManage* manager;
    CConfigXml& config;
    IStatusSink& sink;           // the main window's status slots, written from worker threads too
    sys::IUiThread& ui;          // runs the notices on the user-interface thread
    IConnectionNotices& notices; // WM_USER+1010 / +1011 and the status line
    sys::IMessageBox& messages;  // the validation messages
    const records::ILocalClock* clock = nullptr; // null: the system clock
    LoginTimings timings{};
};

// The connection machinery of the login page: login validation and the
// remembered accounts, the connect and disconnect threads, the two
// connection watchers, the redial after a drop, the online records and the
// error log. Plain C++; the login page window owns one and forwards its
// controls' values and clicks.
//
// Threads: Initialise, the box rules, Login, AutoLogin, Disconnect,
// StartMonitoring and Shutdown run on the user-interface thread, which never
// waits for the connection mutex. Dial, hang-up and the watchers run on
// threads of their own; the watchers reach the window only through
// IUiThread::Send (notices) and the status sink.
class LoginControl
{
public:
    using LoginOutcome = ::LoginOutcome;

    static constexpr const char* kEntryName = net::kDefaultEntryName;
    // Polls of the exit's wait between two looks for dials to end.
    static constexpr int kPollsBetweenAborts = 20;

    // Page construction: creates error.txt in the program folder when missing.
    explicit LoginControl(const LoginServices& services);
    // Stops the watchers and waits for every thread it started, without
    // running window work meanwhile: call Shutdown and WaitForWorkers first
    // while the window still runs its queue.
    ~LoginControl();
    LoginControl(const LoginControl&) = delete;
    LoginControl& operator=(const LoginControl&) = delete;

    // Page initialisation: registers the entry-name callback, lets the
    // library create the dial entry, reads the remember setting, fills the
    // user list and preselects the last user (see UserText/PasswordText).
    void Initialise();

    // The values the page shows after Initialise and the box rules (CP936).
    const std::string& UserText() const { return m_userText; }
    const std::string& PasswordText() const { return m_passwordText; }
    bool RememberChecked() const { return m_remember; }
    const std::vector<std::string>& UserNames() const { return m_users; }
    // The hidden device box: names reported by the entry-name callback and
    // the selected one (-1 when none).
    const std::vector<std::string>& DeviceNames() const { return m_devices; }
    int SelectedDevice() const { return m_selectedDevice; }

    // The user box's selection changed to `user`: the password field's new
    // text (the stored, enciphered password with "记住密码" on, else empty).
    const std::string& UserSelected(const std::string& user);
    // "记住密码" clicked: flips and stores the setting; the new state.
    bool RememberClicked();

    // The login handler with the texts of the user and password fields.
    // Shows the validation message and returns why on refusal.
    LoginOutcome Login(const std::string& user, const std::string& password);
    // The start-up login: runs Login when `Autoconnect` is on and both texts
    // are filled; true when it ran Login.
    bool AutoLogin(const std::string& user, const std::string& password);

    // The user's hang-up: closes the online record as a normal end (on this
    // thread) and starts the disconnect thread.
    void Disconnect();

    // Start-up scan, the two events and the two watchers. 0 on success, -3 /
    // -4 when the connect / drop watcher cannot be started.
    int StartMonitoring();
    // The exit: stops and wakes both watchers, ends a dial under way at once
    // (no record is opened for it), waits for every thread started so far
    // while running the window's pending work (IStatusSink::
    // DispatchPendingWork), then closes the online record as a normal end
    // and hangs up. Takes the hang-up time of a line, never a dial's time.
    void Shutdown();
    // Waits for the connect and disconnect threads started so far, running
    // the window's pending work meanwhile.
    void WaitForWorkers();

    // Shared state, for the window's tooltips and for tests.
    ras::HRASCONN KnownConnection() const { return m_known.load(); }
    bool OwnDialFlag() const { return m_ownDial.load(); }
    bool UserDisconnectFlag() const { return m_userDisconnect.load(); }

    // The entry-name callback registered with the connection manager; `page`
    // is the LoginControl.
    static int EntryNameCallback(char* name, void* page);

private:
    struct Account
    {
        std::string user;
        std::string dialPassword;
    };
    struct RedialValues
    {
        int count = 0;
        int intervalSeconds = 0;
    };
    class RedialSteps;

    void AddDevice(const std::string& name);
    LoginOutcome Refuse(LoginOutcome outcome);
    std::string KeyPhrase() const;
    RedialValues ReadRedialValues() const;

    void ConnectThread(Account account);
    void DisconnectThread();
    bool Dial(const Account& account);
    void LogFailedDial();
    void ShowConnectedState();
    void ShowOfflineState();

    void ConnectWatcher();
    void DropWatcher();
    // The connected connections of the dial entry and, when asked, those
    // still coming up; true when there is any.
    static bool DefaultEntryConnections(std::vector<ras::HRASCONN>& connected,
                                        std::vector<ras::HRASCONN>* dialling = nullptr);
    bool AdoptConnection(ras::HRASCONN handle);
    bool HandleDrop();
    void RunRedialProcedure();
    bool RedialAttempt();
    bool SleepUnlessStopped(std::chrono::milliseconds pause);
    void RequestStop();
    // Hangs up every connection of the entry that is still dialling, which
    // ends its dial.
    static void AbortDials();
    void StopWatchers(bool runWindowWork);
    void JoinWatcher(std::thread& watcher, const std::atomic<bool>& done, bool runWindowWork);
    void RunQueuedWindowWork();

    CConnectManage* m_manager;
    CConfigXml& m_config;
    IStatusSink& m_sink;
    sys::IUiThread& m_ui;
    IConnectionNotices& m_notices;
    sys::IMessageBox& m_messages;
    const records::ILocalClock& m_clock;
    const LoginTimings m_timings;
    ErrorLog m_errorLog;
    records::OnlineRecordWriter m_records;

    // Page values, user-interface thread only.
    std::string m_userText;
    std::string m_passwordText;
    bool m_remember = false;
    std::vector<std::string> m_users;
    std::vector<std::string> m_storedPasswords;
    std::vector<std::string> m_devices;
    int m_selectedDevice = -1;

    // The account of the latest login and the redial values, read by the
    // redial on the drop watcher.
    mutable std::mutex m_accountMutex;
    std::optional<Account> m_account;
    std::optional<RedialValues> m_redialValues;

    // Shared by the connection threads.
    std::mutex m_connectionMutex;
    std::shared_ptr<sys::AutoResetEvent> m_connectEvent;
    std::shared_ptr<sys::AutoResetEvent> m_dropEvent;
    std::atomic<bool> m_ownDial{false};
    std::atomic<bool> m_userDisconnect{false};
    std::atomic<int> m_hangUpsPending{0};          // user hang-ups not yet done
    std::atomic<ras::HRASCONN> m_adoptSilently{0}; // dialling at start: no notice when up
    std::atomic<ras::HRASCONN> m_known{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_stopMutex;
    std::condition_variable m_stopWake;

    std::thread m_connectWatcher;
    std::thread m_dropWatcher;
    std::atomic<bool> m_connectWatcherDone{false};
    std::atomic<bool> m_dropWatcherDone{false};
    WorkerThreads m_workers;
};
