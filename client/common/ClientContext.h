#pragma once

// What every window of the client is given: the client's one instance of
// each service. The main window builds it once its login page exists and
// hands it to the windows its commands open and to its tab pages; a window
// takes what it needs and keeps nothing else. Everything outlives the
// windows.
class CConfigXml;
class CConnectManage;
class LoginControl;
namespace records {
class ILocalClock;
class RecordStore;
} // namespace records
namespace sys {
class IMessageBox;
class IOpener;
class IUiThread;
} // namespace sys

struct ClientContext
{
    CConfigXml& config;            // configuration store
    CConnectManage& connections;   // dial library's connection manager
    LoginControl& login;           // login machinery
    records::RecordStore& records; // record folder, clock, lock
    sys::IMessageBox& messageBox;  // on the user-interface thread; workers use UiThreadMessageBox
    sys::IOpener& opener;          // files and addresses, through the desktop's opener
    sys::IUiThread& uiThread;      // the way back from worker threads
    const records::ILocalClock& clock;
};
