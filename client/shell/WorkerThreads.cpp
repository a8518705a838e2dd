#include "client/shell/WorkerThreads.h"

#include <atomic>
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

void WorkerThreads::JoinAll()
{
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (Worker& worker : workers)
        worker.thread.join();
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
