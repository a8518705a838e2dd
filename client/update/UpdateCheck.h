#pragma once

#include "client/common/UiThreadMessageBox.h"
#include "platform/system/MessageBox.h"
#include "platform/system/UiThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace update {

// How one automatic check ended (the user sees none of these but the
// prompt; tests and the caller may look).
enum class CheckOutcome
{
    AlreadyRan,    // a check already ran in this start of the client
    SettingOff,    // UPDATESET is off
    NoHttpUrl,     // UpdateConfig.ini missing, URL empty, not http or malformed
    NotSent,       // the request could not be sent
    BadStatus,     // 404 or another status than 200
    ListNotSaved,  // the list could not be written to the temporary folder
    NotNewer,      // the offered version is not newer
    Declined,      // the user answered No
    UpdaterFailed, // Yes, but the updater could not be started
    UpdaterStarted // Yes, and the updater runs
};

// The client's automatic update check, run for the update trigger
// (WM_USER+10005) of the main window. The main window holds one for the
// whole run, so at most one check runs per start. Every failure is silent.
class CUpdateCheck
{
public:
    // `isAutoUpdateOn` reads UPDATESET (GetAutoUpdate of the configuration
    // store); it is called on the thread that calls Run / RunInBackground,
    // which for the main window is the user-interface thread. The prompt is
    // shown through `box` inside `ui.Send`, so it is owned by the main
    // window and runs on its thread. `startProgram` starts the updater
    // (default sys::StartProgram).
    CUpdateCheck(sys::IMessageBox& box, sys::IUiThread& ui, std::function<bool()> isAutoUpdateOn,
                 std::function<bool(const std::string&)> startProgram = {});
    ~CUpdateCheck(); // stops a background check and waits for it
    CUpdateCheck(const CUpdateCheck&) = delete;
    CUpdateCheck& operator=(const CUpdateCheck&) = delete;

    // Runs the whole check on the calling thread and returns how it ended.
    // Must not be called on the user-interface thread when `ui.Send`
    // cannot run a handler from there.
    CheckOutcome Run();

    // For the message handler: reads the setting here, then fetches the
    // list on a worker thread so the window keeps reacting. The prompt is
    // queued to the user-interface thread with `ui.Post` and awaited, so a
    // window that destroys this object meanwhile never waits on its own
    // worker. Returns at once.
    void RunInBackground();

    // Waits for a background check to end; returns how it ended.
    CheckOutcome Wait();

private:
    bool Claim();
    CheckOutcome RunChecked(bool fromWorker);

    sys::IMessageBox& m_box;
    sys::IUiThread& m_ui;
    std::function<bool()> m_isAutoUpdateOn;
    std::function<bool(const std::string&)> m_startProgram;
    std::atomic<bool> m_claimed{false};
    std::atomic<bool> m_cancel{false};
    UiThreadMessageBox m_workerBox;
    std::mutex m_mutex;
    std::thread m_worker;
    CheckOutcome m_outcome = CheckOutcome::AlreadyRan;
};

// The command "软件升级": starts program folder + "Brindle" with no
// arguments. The client checks nothing itself and reports no failure;
// the result is for tests.
bool StartUpdater(const std::function<bool(const std::string&)>& startProgram = {});

} // namespace update
