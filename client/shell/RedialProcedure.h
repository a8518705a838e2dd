#pragma once

#include <chrono>

// What the redial procedure needs from the connection machinery; the
// machinery implements it, tests script it.
class IRedialSteps
{
public:
    virtual ~IRedialSteps() = default;
    // The user asked for a hang-up (user-disconnect flag).
    virtual bool UserAskedHangUp() = 0;
    // A connection of the dial entry is followed again: a login or a dial
    // from outside has brought the line back meanwhile.
    virtual bool LineIsFollowed() = 0;
    // The configuration store's in-memory `Reconnect` copy, which the
    // settings window updates while a sequence runs.
    virtual bool ReconnectStillOn() = 0;
    // A connection manager is there to dial with.
    virtual bool CanDial() = 0;
    // One dial with the account of the latest login; true when connected.
    virtual bool Attempt() = 0;
    // Waits `pause`; false when the machinery is shutting down.
    virtual bool Pause(std::chrono::milliseconds pause) = 0;
};

// The redial settings as they stand when a drop has been seen.
struct RedialPlan
{
    bool alwaysConnect = false;             // one attempt at once, takes precedence
    bool reconnect = false;                 // `count` turns with a pause after each failure
    int count = 0;                          // RedialTrytimes
    int intervalSeconds = 0;                // RedialTimegrap
    std::chrono::milliseconds second{1000}; // length of one interval second
};

// Runs the redial after the followed connection ended; returns the number
// of attempts made. A hang-up by the user, seen before any turn, ends the
// sequence, so that the user is not dialled again after asking to hang up;
// so does a line that is back up, which further dials would only fail on.
int RunRedial(const RedialPlan& plan, IRedialSteps& steps);
