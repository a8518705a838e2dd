#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// The fire-and-forget threads of one owner (a connect thread per login, a
// disconnect thread per hang-up). Each runs on its own; finished ones are
// joined when the next one starts, and the owner waits for the rest before
// it goes away, so no thread outlives the object it works on.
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

    std::mutex m_mutex;
    std::list<Worker> m_workers;
};
