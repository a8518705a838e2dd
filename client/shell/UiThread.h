#pragma once

#include <functional>

// "Send a message to the main window and wait" and "post". The main window
// runs the handler on the user-interface thread (directly when already on
// it); tests implement it with a thread of their own.
class IUiThread
{
public:
    virtual ~IUiThread() = default;
    // Runs `handler` on the user-interface thread and returns once it ran.
    virtual void Send(std::function<void()> handler) = 0;
    // Queues `handler` without waiting.
    virtual void Post(std::function<void()> handler) = 0;
};
