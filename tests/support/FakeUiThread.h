#pragma once

#include "platform/system/UiThread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A user-interface thread of the test's own: Send runs the handler there and
// waits (directly when already there), Post queues it.
class FakeUiThread : public sys::IUiThread
{
public:
    FakeUiThread() : m_thread([this] { Run(); }) {}
    ~FakeUiThread() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    FakeUiThread(const FakeUiThread&) = delete;
    FakeUiThread& operator=(const FakeUiThread&) = delete;

    void Send(std::function<void()> handler) override
    {
        if (IsUiThread()) {
            handler();
            return;
        }
        std::mutex doneMutex;
        std::condition_variable doneWake;
        bool done = false;
        Post([&] {
            handler();
            std::lock_guard lock(doneMutex);
            done = true;
            doneWake.notify_all();
        });
        std::unique_lock lock(doneMutex);
        doneWake.wait(lock, [&] { return done; });
    }

    void Post(std::function<void()> handler) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(handler));
        }
        m_wake.notify_all();
    }

    bool IsUiThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    std::thread::id Id() const { return m_thread.get_id(); }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            std::function<void()> handler = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            handler();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_quit = false;
    std::thread m_thread;
};
