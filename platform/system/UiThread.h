#pragma once

#include <functional>

namespace sys {

// The way from any thread to the user-interface thread: "send a message to
// the window and wait" and "post". The client's one implementation is
// QtUiThread (client/common); tests implement it with a thread of their own.
class IUiThread
{
public:
    virtual ~IUiThread() = default;
    // Runs `handler` on the user-interface thread and returns once it ran;
    // runs it directly when called there.
    virtual void Send(std::function<void()> handler) = 0;
    // Queues `handler` without waiting.
    virtual void Post(std::function<void()> handler) = 0;
};

} // namespace sys
