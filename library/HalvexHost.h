#pragma once

#include "library/HalvexExport.h"
#include "library/StatusSink.h"
#include "platform/system/MessageBox.h"

#include <string>

// How the library reaches the client: the main window registers itself as
// the status sink at start and clears it (null) at shutdown; the message box
// shows the library's three messages. Without a window, status calls do
// nothing; without a message box, messages are dropped. Both objects must
// outlive their registration.
namespace halvex {

HALVEX_EXPORT void SetMainWindow(IStatusSink* window);
HALVEX_EXPORT void SetMessageBox(sys::IMessageBox* box);

// Inside the library only.
IStatusSink* MainWindow();
void ShowMessage(const std::string& text);

} // namespace halvex
