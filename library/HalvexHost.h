#pragma once

#include "library/HalvexExport.h"
#include "library/StatusSink.h"
#include "platform/ras/RasApi.h"
#include "platform/system/MessageBox.h"

#include <cstdint>
#include <string>

// How the library reaches the client: the main window registers itself as
// the status sink at start and clears it (null) at shutdown; the message box
// shows the library's three messages. Without a window, status calls do
// nothing; without a message box, messages are dropped. Both objects must
// outlive their registration.
namespace halvex {

// What the library uses of the program that loads it: the program's
// process-wide remote-access backend and its Internet connected-state
// query. The library keeps neither of its own, so both are the program's by
// construction. Until Start, every remote-access call answers
// kErrorRasmanCannotInitialize and the network counts as down.
struct HostServices
{
    ras::RasService& (*remoteAccess)() = nullptr;
    bool (*connectedState)(std::uint32_t& flags) = nullptr;
};

// Called by the program before its first use of the library; again replaces.
HALVEX_EXPORT void Start(const HostServices& host);

HALVEX_EXPORT void SetMainWindow(IStatusSink* window);
HALVEX_EXPORT void SetMessageBox(sys::IMessageBox* box);

// Inside the library only.
ras::RasService& RemoteAccess();
bool InternetConnectedState(std::uint32_t& flags);
IStatusSink* MainWindow();
void ShowMessage(const std::string& text);

} // namespace halvex
