#pragma once

namespace sys {

enum class ShutdownKind
{
    PowerOff,
    Reboot,
    LogOff, // ends the caller's own session
};

// Asks the system to shut down, restart or end the session, without
// forcing and without asking the user. Tests record the calls instead.
class ISystemShutdown
{
public:
    virtual ~ISystemShutdown() = default;
    // True when the system took the request.
    virtual bool Request(ShutdownKind kind) = 0;
};

} // namespace sys
