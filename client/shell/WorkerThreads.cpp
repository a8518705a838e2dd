#include "client/shell/WorkerThreads.h"

#include <atomic>
#include <chrono>
#include <system_error>

bool WorkerThreads::Start(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    JoinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    const std::uint64_t ticket = m_nextTicket;
    try {
        std::thread thread([this, work = std::move(work), done, ticket] {
            WaitForTurn(ticket);
            work();
            EndTurn();
            done->store(true);
        });
        m_workers.push_back(Worker{std::move(thread), done});
    } catch (const std::system_error&) {
        return false;
    }
    ++m_nextTicket;
    return true;
}

void WorkerThreads::WaitForTurn(std::uint64_t ticket)
{
    std::unique_lock lock(m_turnMutex);
    m_turnWake.wait(lock, [this, ticket] { return m_serving == ticket; });
}

void WorkerThreads::EndTurn()
{
    {
        std::lock_guard lock(m_turnMutex);
        ++m_serving;
    }
    m_turnWake.notify_all();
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
