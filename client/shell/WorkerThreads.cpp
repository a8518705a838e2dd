#include "client/shell/WorkerThreads.h"

#include <atomic>
#include <chrono>
#include <system_error>

bool WorkerThreads::Start(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    JoinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([work = std::move(work), done] {
            work();
            done->store(true);
        });
        m_workers.push_back(Worker{std::move(thread), done});
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void WorkerThreads::JoinAll(const std::function<void()>& whileWaiting)
{
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (Worker& worker : workers) {
        while (whileWaiting && !worker.done->load()) {
            whileWaiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worker.thread.join();
    }
}

void WorkerThreads::JoinFinished()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (!it->done->load()) {
            ++it;
            continue;
        }
        it->thread.join();
        it = m_workers.erase(it);
    }
}
