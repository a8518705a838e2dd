#pragma once

#include <functional>
#include <string>
#include <thread>

namespace sys {

// One running instance per user and name: a lock file (released by the
// kernel even when the holder crashes, so a stale lock never blocks a start)
// plus a local socket on which later starts ask the first one to come
// forward.
class SingleInstance
{
public:
    explicit SingleInstance(std::string name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this is the first instance; it then listens for later
    // starts and calls `onActivate` for each (on a background thread).
    bool Acquire(std::function<void()> onActivate);

    // For a later start: asks the first instance to come forward. True when
    // the request was delivered.
    bool ActivateFirst() const;

private:
    void Listen();

    std::string m_lockPath;
    std::string m_socketPath;
    int m_lockFd = -1;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::function<void()> m_onActivate;
    std::thread m_listener;
};

} // namespace sys
