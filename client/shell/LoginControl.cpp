#include "client/shell/LoginControl.h"

#include "client/records/RecordPaths.h"
#include "client/shell/LoginValidation.h"
#include "client/shell/RedialProcedure.h"
#include "client/storage/CConfigXml.h"
#include "client/storage/CDesCipher.h"
#include "library/ConnectManage.h"
#include "library/StatusSink.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/MessageBox.h"
#include "platform/system/UiThread.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>

using namespace cp936::literals;

namespace {

const records::ILocalClock& ClockOf(const LoginServices& services)
{
    return services.clock ? *services.clock : records::SystemClock();
}

bool MakeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string Decipher(const std::string& keyPhrase, const std::string& stored)
{
    CDesCipher cipher;
    cipher.SetKey(keyPhrase);
    cipher.Decrypt(stored);
    return cipher.GetPlainText();
}

std::string Encipher(const std::string& keyPhrase, const std::string& plain)
{
    CDesCipher cipher;
    cipher.SetKey(keyPhrase);
    cipher.Encrypt(plain);
    return cipher.GetCipherText();
}

} // namespace

// The redial procedure's view of the machinery.
class LoginControl::RedialSteps : public IRedialSteps
{
public:
    explicit RedialSteps(LoginControl& control) : m_control(control) {}
    bool UserAskedHangUp() override { return m_control.m_userDisconnect.load(); }
    bool LineIsFollowed() override { return m_control.m_known.load() != 0; }
    bool ReconnectStillOn() override { return m_control.m_config.IsReconnectOn(); }
    bool CanDial() override { return m_control.m_manager != nullptr; }
    bool Attempt() override { return m_control.RedialAttempt(); }
    bool Pause(std::chrono::milliseconds pause) override
    {
        return m_control.SleepUnlessStopped(pause);
    }

private:
    LoginControl& m_control;
};

LoginControl::LoginControl(const LoginServices& services)
    : m_manager(services.manager), m_config(services.config), m_sink(services.sink),
      m_ui(services.ui), m_notices(services.notices), m_messages(services.messages),
      m_clock(ClockOf(services)), m_timings(services.timings), m_errorLog(m_clock),
      m_records(m_clock)
{
    m_errorLog.CreateIfMissing();
}

LoginControl::~LoginControl()
{
    // The window may be half gone by now: wait without running its work.
    RequestStop();
    AbortDials();
    StopWatchers(false);
    m_workers.JoinAll();
}

// ---- page initialisation and the box rules --------------------------------

void LoginControl::Initialise()
{
    m_devices.clear();
    m_selectedDevice = -1;
    if (m_manager) {
        m_manager->InsertEntryName(&LoginControl::EntryNameCallback, nullptr, this);
        m_manager->EnumEntry();
    }
    m_remember = m_config.GetRememberPassword();

    m_config.ListUsers(kEntryName, m_users, m_storedPasswords);
    m_userText.clear();
    m_passwordText.clear();

    std::vector<std::string> lastUsers;
    std::vector<std::string> lastPasswords;
    if (m_config.LoadLastUser(lastUsers, lastPasswords) && !lastUsers.empty()) {
        m_userText = lastUsers.back();
        if (m_remember)
            m_passwordText = lastPasswords.back();
        return;
    }
    if (!m_users.empty())
        m_userText = m_users.back();
}

int LoginControl::EntryNameCallback(char* name, void* page)
{
    if (name && page)
        static_cast<LoginControl*>(page)->AddDevice(name);
    return 0;
}

void LoginControl::AddDevice(const std::string& name)
{
    m_devices.push_back(name);
    std::string upper = name;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper.find("PPPOE") != std::string::npos)
        m_selectedDevice = static_cast<int>(m_devices.size()) - 1;
}

const std::string& LoginControl::UserSelected(const std::string& user)
{
    m_userText = user;
    m_passwordText.clear();
    if (!m_remember)
        return m_passwordText;
    m_config.ListUsers(kEntryName, m_users, m_storedPasswords);
    for (std::size_t i = 0; i < m_users.size() && i < m_storedPasswords.size(); ++i) {
        if (m_users[i] == user) {
            m_passwordText = m_storedPasswords[i];
            break;
        }
    }
    return m_passwordText;
}

bool LoginControl::RememberClicked()
{
    m_remember = !m_remember;
    m_config.SetRememberPassword(m_remember);
    return m_remember;
}

// ---- login and hang-up -------------------------------------------------------

LoginControl::LoginOutcome LoginControl::Refuse(LoginOutcome outcome)
{
    m_messages.Show(RefusalMessage(outcome), "提示"_gbk, sys::MbIcon::Error, sys::MbButtons::Ok);
    return outcome;
}

LoginControl::LoginOutcome LoginControl::Login(const std::string& user, const std::string& password)
{
    m_userText = user;
    m_passwordText = password;
    const LoginOutcome checked = CheckUserAndPassword(user, password);
    if (checked != LoginOutcome::Started)
        return Refuse(checked);
    MakeFolder(records::DataFolder());
    MakeFolder(records::RecordFolder());

    const std::string key = KeyPhrase();
    const bool fromStore = FindRememberedAccount(user, password, m_users, m_storedPasswords) >= 0;
    if (!fromStore && CheckTypedPassword(password) != LoginOutcome::Started)
        return Refuse(LoginOutcome::PasswordTooLong);
    Account account{user, fromStore ? Decipher(key, password) : password};

    std::string stored;
    if (m_remember)
        stored = fromStore ? password : Encipher(key, password);
    m_config.SaveUser(kEntryName, stored, user);
    m_config.SaveLastUser(stored, user);

    {
        std::lock_guard lock(m_accountMutex);
        m_account = account;
    }
    m_workers.Start([this, account] { ConnectThread(account); });
    if (m_config.GetReconnect() && !m_config.GetAlwaysConnect()) {
        const RedialValues values = ReadRedialValues();
        std::lock_guard lock(m_accountMutex);
        m_redialValues = values;
    }
    return LoginOutcome::Started;
}

bool LoginControl::AutoLogin(const std::string& user, const std::string& password)
{
    if (!m_config.GetAutoConnect() || user.empty() || password.empty())
        return false;
    Login(user, password);
    return true;
}

void LoginControl::Disconnect()
{
    if (!m_manager)
        return;
    m_records.CloseOnlineRecord();
    // Counted from the click: a dial under way ends in this hang-up, and
    // no watcher announces its line meanwhile.
    ++m_hangUpsPending;
    if (!m_workers.Start([this] { DisconnectThread(); }))
        --m_hangUpsPending;
}

void LoginControl::WaitForWorkers()
{
    m_workers.JoinAll([this] { RunQueuedWindowWork(); });
}

void LoginControl::ConnectThread(Account account)
{
    std::lock_guard lock(m_connectionMutex);
    if (m_stop)
        return;
    m_ownDial = true;
    if (!m_manager)
        return;
    if (Dial(account)) {
        // A line the user is already hanging up, or that the exit hangs up,
        // gets no record.
        if (m_hangUpsPending == 0 && !m_stop)
            m_records.OpenOnlineRecord(account.user);
        return;
    }
    // No connection of ours will come: a connection seen next is not this
    // dial's, and the watcher must update the window for it.
    m_ownDial = false;
}

void LoginControl::DisconnectThread()
{
    std::lock_guard lock(m_connectionMutex);
    m_userDisconnect = true;
    m_ownDial = false;
    m_manager->Close();
    --m_hangUpsPending;
}

bool LoginControl::Dial(const Account& account)
{
    m_manager->SetConnectType(1);
    m_manager->SetConnectInfo(account.user.c_str(), account.dialPassword.c_str(), kEntryName);
    const bool connected = m_manager->Connect() != 0;
    // A dial the exit ended is no failure of the line.
    if (!connected && !m_stop)
        LogFailedDial();
    return connected;
}

void LoginControl::LogFailedDial()
{
    std::string statusLine;
    m_ui.Send([this, &statusLine] { statusLine = m_notices.StatusLineText(); });
    m_errorLog.Append(statusLine);
}

void LoginControl::ShowConnectedState()
{
    m_sink.SetCtrlEnable(IStatusSink::kDisconnectButton, 1);
    m_sink.SetCtrlEnable(IStatusSink::kConnectButton, 0);
    m_sink.SetMenuDisable(0, 0);
    m_sink.SetMenuEnable(1, 2);
    m_sink.SetMenuEnable(0, 2);
    if (m_manager)
        m_manager->CheckNet();
}

void LoginControl::ShowOfflineState()
{
    m_sink.SetCtrlEnable(IStatusSink::kDisconnectButton, 0);
    m_sink.SetCtrlEnable(IStatusSink::kConnectButton, 1);
    m_sink.SetMenuEnable(0, 0);
    m_sink.SetMenuDisable(1, 2);
    m_sink.SetMenuDisable(0, 2);
    if (m_manager) {
        m_manager->SetHrasconnNull();
        m_manager->CheckNet();
    }
    static const std::string welcome = "欢迎使用ADSL拨号客户端"_gbk;
    m_sink.SetText(IStatusSink::kStatusLine, welcome.c_str());
}

// ---- monitoring ---------------------------------------------------------------

int LoginControl::StartMonitoring()
{
    std::vector<ras::HRASCONN> connected;
    std::vector<ras::HRASCONN> dialling;
    if (DefaultEntryConnections(connected, &dialling)) {
        // Up before the program started: adopted without notice or record.
        for (const ras::HRASCONN handle : connected) {
            m_known = handle;
            ShowConnectedState();
        }
        // Still coming up: adopted the same way once it is up.
        if (connected.empty() && !dialling.empty())
            m_adoptSilently = dialling.back();
    }
    m_connectEvent = std::make_shared<sys::AutoResetEvent>();
    m_dropEvent = std::make_shared<sys::AutoResetEvent>();
    m_stop = false;
    try {
        m_connectWatcher = std::thread([this] {
            ConnectWatcher();
            m_connectWatcherDone = true;
        });
    } catch (const std::system_error&) {
        return -3;
    }
    try {
        m_dropWatcher = std::thread([this] {
            DropWatcher();
            m_dropWatcherDone = true;
        });
    } catch (const std::system_error&) {
        return -4;
    }
    return 0;
}

void LoginControl::Shutdown()
{
    RequestStop();
    AbortDials();
    StopWatchers(true);
    m_workers.JoinAll([this, polls = 0]() mutable {
        RunQueuedWindowWork();
        // A dial that started just before the stop was not there to end.
        if (++polls % kPollsBetweenAborts == 0)
            AbortDials();
    });
    if (!m_manager)
        return;
    m_records.CloseOnlineRecord();
    m_manager->Close();
}

void LoginControl::RequestStop()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stop = true;
    }
    m_stopWake.notify_all();
}

void LoginControl::AbortDials()
{
    std::vector<ras::HRASCONN> connected;
    std::vector<ras::HRASCONN> dialling;
    DefaultEntryConnections(connected, &dialling);
    for (const ras::HRASCONN handle : dialling)
        ras::Ras().HangUp(handle);
}

void LoginControl::StopWatchers(bool runWindowWork)
{
    RequestStop();
    if (m_connectWatcher.joinable())
        m_connectEvent->Set();
    if (m_dropWatcher.joinable())
        m_dropEvent->Set();
    JoinWatcher(m_connectWatcher, m_connectWatcherDone, runWindowWork);
    JoinWatcher(m_dropWatcher, m_dropWatcherDone, runWindowWork);
}

void LoginControl::JoinWatcher(std::thread& watcher, const std::atomic<bool>& done,
                               bool runWindowWork)
{
    if (!watcher.joinable())
        return;
    // A watcher may be waiting in Send for this very thread.
    while (runWindowWork && !done.load()) {
        RunQueuedWindowWork();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    watcher.join();
}

void LoginControl::RunQueuedWindowWork()
{
    m_sink.DispatchPendingWork();
}

bool LoginControl::SleepUnlessStopped(std::chrono::milliseconds pause)
{
    std::unique_lock lock(m_stopMutex);
    m_stopWake.wait_for(lock, pause, [this] { return m_stop.load(); });
    return !m_stop.load();
}

bool LoginControl::DefaultEntryConnections(std::vector<ras::HRASCONN>& connected,
                                           std::vector<ras::HRASCONN>* dialling)
{
    connected.clear();
    if (dialling)
        dialling->clear();
    std::vector<ras::RasConn> connections;
    std::size_t count = 0;
    if (ras::Ras().EnumConnections(10, connections, count) != ras::kSuccess)
        return false;
    for (const ras::RasConn& connection : connections) {
        if (connection.entryName != kEntryName)
            continue;
        ras::RasConnStatus status;
        if (ras::Ras().GetConnectStatus(connection.handle, status) != ras::kSuccess)
            continue;
        if (status.state == ras::kRasConnStateConnected)
            connected.push_back(connection.handle);
        else if (dialling && status.state != ras::kRasConnStateDisconnected)
            dialling->push_back(connection.handle);
    }
    return !connected.empty() || (dialling && !dialling->empty());
}

void LoginControl::ConnectWatcher()
{
    std::vector<ras::HRASCONN> handles;
    while (!m_stop) {
        while (m_known != 0 && !m_stop)
            SleepUnlessStopped(m_timings.lookAgain);
        if (m_stop)
            return;
        if (ras::Ras().ConnectionNotification(ras::kAnyConnection, ras::kRasCnConnection,
                                              m_connectEvent) != ras::kSuccess) {
            SleepUnlessStopped(m_timings.lookAgain);
            continue;
        }
        // A line that came up while no notification was asked for (between
        // a drop and this request) would never be signalled: look first.
        if (!DefaultEntryConnections(handles))
            m_connectEvent->Wait();
        if (m_stop)
            return;
        if (!DefaultEntryConnections(handles))
            continue;
        bool adopted = false;
        for (const ras::HRASCONN handle : handles)
            adopted = AdoptConnection(handle) || adopted;
        // A line the user is hanging up is looked at again later.
        if (!adopted)
            SleepUnlessStopped(m_timings.lookAgain);
    }
}

// The line was listed before the mutex was free; by now it may be gone, or
// the user may be hanging it up. Only a line still up is announced.
bool LoginControl::AdoptConnection(ras::HRASCONN handle)
{
    std::lock_guard lock(m_connectionMutex);
    if (m_stop || m_hangUpsPending > 0)
        return false;
    std::vector<ras::HRASCONN> connected;
    DefaultEntryConnections(connected);
    if (std::find(connected.begin(), connected.end(), handle) == connected.end())
        return false;
    ras::HRASCONN silent = handle;
    const bool quiet = m_adoptSilently.compare_exchange_strong(silent, 0);
    if (!quiet)
        m_ui.Send([this] { m_notices.OnConnected(); });
    if (m_ownDial) {
        // The dial library has already updated the window.
        m_ownDial = false;
    } else {
        ShowConnectedState();
        static const std::string established = "已经成功地建立了连接"_gbk;
        if (!quiet)
            m_sink.SetText(IStatusSink::kStatusLine, established.c_str());
    }
    m_userDisconnect = false;
    m_known = handle;
    return true;
}

void LoginControl::DropWatcher()
{
    while (!m_stop) {
        while (m_known == 0 && !m_stop)
            SleepUnlessStopped(m_timings.lookAgain);
        if (m_stop)
            return;
        const ras::HRASCONN followed = m_known;
        if (ras::Ras().ConnectionNotification(followed, ras::kRasCnDisconnection, m_dropEvent) !=
            ras::kSuccess) {
            SleepUnlessStopped(m_timings.lookAgain);
            continue;
        }
        m_dropEvent->Wait();
        if (m_stop)
            return;
        if (HandleDrop())
            RunRedialProcedure();
    }
}

// True when the line was not the user's to end, so a redial may follow.
// Decided under the mutex: a line adopted right after clears the
// user-disconnect flag.
bool LoginControl::HandleDrop()
{
    std::lock_guard lock(m_connectionMutex);
    if (m_stop)
        return false;
    m_ui.Send([this] { m_notices.OnDisconnected(); });
    const bool dropped = !m_userDisconnect;
    if (dropped) {
        m_records.MarkOnlineRecordDropped();
        ShowOfflineState();
    }
    m_known = 0;
    return dropped;
}

// ---- redial -------------------------------------------------------------------

LoginControl::RedialValues LoginControl::ReadRedialValues() const
{
    RedialValues values;
    values.count = m_config.GetNumber(ConfigKey::RedialTrytimes);
    values.intervalSeconds = m_config.GetNumber(ConfigKey::RedialTimegrap);
    return values;
}

void LoginControl::RunRedialProcedure()
{
    RedialPlan plan;
    plan.alwaysConnect = m_config.GetAlwaysConnect();
    plan.reconnect = m_config.GetReconnect();
    plan.second = m_timings.redialSecond;
    {
        std::lock_guard lock(m_accountMutex);
        // An adopted line that drops before any login here has no account.
        if (!m_account)
            return;
        if (plan.reconnect && !plan.alwaysConnect && !m_redialValues)
            m_redialValues = ReadRedialValues();
        if (m_redialValues) {
            plan.count = m_redialValues->count;
            plan.intervalSeconds = m_redialValues->intervalSeconds;
        }
    }
    RedialSteps steps(*this);
    RunRedial(plan, steps);
}

bool LoginControl::RedialAttempt()
{
    Account account;
    {
        std::lock_guard lock(m_accountMutex);
        account = *m_account;
    }
    // The manager has no lock of its own: a login or hang-up started
    // meanwhile must not replace its dial object under this dial.
    std::lock_guard lock(m_connectionMutex);
    if (m_stop)
        return false;
    m_ownDial = false;
    if (!Dial(account))
        return false;
    m_records.OpenOnlineRecord(account.user);
    return true;
}

std::string LoginControl::KeyPhrase() const
{
    return m_config.GetKeyPhrase();
}
