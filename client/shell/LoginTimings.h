#pragma once

#include <chrono>

// The waits of the connection machinery; the defaults are the real ones,
// tests shorten them.
struct LoginTimings
{
    // How long a watcher sleeps before it looks again at the known connection.
    std::chrono::milliseconds lookAgain{1000};
    // One second of the redial interval (RedialTimegrap counts these).
    std::chrono::milliseconds redialSecond{1000};
};
