#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Polls the network kind until the first dial-up connection is seen, then
// posts the update trigger once and ends. Joined at shutdown.
class NetTypeWatcher
{
public:
    static constexpr int kDialUp = 1;

    // `checkNetType` answers the network kind (1 = dial-up); `postTrigger`
    // queues the update check on the user-interface thread.
    NetTypeWatcher(std::function<int()> checkNetType, std::function<void()> postTrigger,
                   std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    ~NetTypeWatcher();
    NetTypeWatcher(const NetTypeWatcher&) = delete;
    NetTypeWatcher& operator=(const NetTypeWatcher&) = delete;

    void Start();
    // Sets the stop flag and waits for the thread to end.
    void Stop();
    bool Posted() const { return m_posted.load(); }

private:
    void Run();
    // Sleeps one interval; false when stopped meanwhile.
    bool Sleep();

    std::function<int()> m_checkNetType;
    std::function<void()> m_postTrigger;
    std::chrono::milliseconds m_interval;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_posted{false};
    std::thread m_thread;
};
