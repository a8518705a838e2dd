#include "client/shell/NetTypeWatcher.h"

#include <utility>

NetTypeWatcher::NetTypeWatcher(std::function<int()> checkNetType, std::function<void()> postTrigger,
                               std::chrono::milliseconds interval)
    : m_checkNetType(std::move(checkNetType)), m_postTrigger(std::move(postTrigger)),
      m_interval(interval)
{
}

NetTypeWatcher::~NetTypeWatcher()
{
    Stop();
}

void NetTypeWatcher::Start()
{
    if (m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    m_thread = std::thread([this] { Run(); });
}

void NetTypeWatcher::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool NetTypeWatcher::Sleep()
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, m_interval, [this] { return m_stop; });
}

void NetTypeWatcher::Run()
{
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
        }
        const bool dialUp = m_checkNetType() == kDialUp;
        // The pause comes before the post too, so the check starts shortly
        // after the line came up rather than in the same instant.
        if (!Sleep())
            return;
        if (dialUp) {
            m_posted = true;
            m_postTrigger();
            return;
        }
    }
}
