#pragma once

#include <string>

// What the main window does for the connection watchers. The watchers call
// these through IUiThread::Send while they hold the connection mutex, so an
// implementation runs on the user-interface thread and must never wait for
// that mutex (nor call back into LoginControl's login or hang-up).
class IConnectionNotices
{
public:
    virtual ~IConnectionNotices() = default;
    // A connection of the dial entry came up (WM_USER+1010): balloon, tray
    // icon, advertisement page.
    virtual void OnConnected() = 0;
    // The followed connection ended (WM_USER+1011).
    virtual void OnDisconnected() = 0;
    // The current text of the status line (text 1016), CP936; read for the
    // error log right after a failed dial.
    virtual std::string StatusLineText() = 0;
};
