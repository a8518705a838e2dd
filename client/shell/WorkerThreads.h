#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// The fire-and-forget threads of one owner (a connect thread per login, a
// disconnect thread per hang-up). Each runs on its own thread, but their
// work takes turns in the order they were started, so a login right after
// a hang-up dials after it. Finished ones are joined when the next one
// starts, and the owner waits for the rest before it goes away, so no
// thread outlives the object it works on.
class WorkerThreads
{
public:
    WorkerThreads() = default;
    ~WorkerThreads() { JoinAll(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // False when the thread cannot be started.
    bool Start(std::function<void()> work);
    // Waits for every thread started so far. `whileWaiting` runs again and
    // again until they have ended: on the user-interface thread it runs the
    // work those threads are waiting for there.
    void JoinAll(const std::function<void()>& whileWaiting = {});

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void JoinFinished();
    void WaitForTurn(std::uint64_t ticket);
    void EndTurn();

    std::mutex m_mutex;
    std::list<Worker> m_workers;
    std::uint64_t m_nextTicket = 0; // under m_mutex

    std::mutex m_turnMutex;
    std::condition_variable m_turnWake;
    std::uint64_t m_serving = 0; // the ticket whose work may run
};
