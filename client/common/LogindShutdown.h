#pragma once

#include "platform/system/SystemShutdown.h"

// Shut-down, restart and log-off through systemd-logind on the system bus
// (org.freedesktop.login1): PowerOff and Reboot without interactivity, and
// for the log-off the termination of the session this process belongs to.
// The bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else the system's.
class LogindShutdown : public sys::ISystemShutdown
{
public:
    bool Request(sys::ShutdownKind kind) override;
};
