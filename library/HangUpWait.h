#pragma once

#include "platform/ras/RasApi.h"

namespace halvex {

// Hangs `conn` up and waits until the service no longer knows it, running
// the main window's pending work before every poll so that a hang-up on the
// user-interface thread keeps the window alive.
void HangUpAndWait(ras::RasService& service, ras::HRASCONN conn);

} // namespace halvex
