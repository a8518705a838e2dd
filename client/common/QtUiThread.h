#pragma once

#include "platform/system/UiThread.h"

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

// The client's user-interface thread: the thread that builds this object.
// Work from other threads is queued in order and run from that thread's
// event loop. Close() is for shutdown: queued work is dropped, waiting
// senders are released and later work is refused, so the window thread can
// wait for workers that would otherwise wait for it.
class QtUiThread : public sys::IUiThread
{
public:
    QtUiThread();
    ~QtUiThread() override; // closes

    QtUiThread(const QtUiThread&) = delete;
    QtUiThread& operator=(const QtUiThread&) = delete;

    // On the user-interface thread the queued work runs first, then
    // `handler`, so the order stays that of the calls.
    void Send(std::function<void()> handler) override;
    void Post(std::function<void()> handler) override;
    // Send without the wait: runs at once on the user-interface thread,
    // else queued.
    void RunOrPost(std::function<void()> handler);
    // Runs the queued work now; does nothing off the user-interface thread.
    void RunPending();
    void Close();

    bool OnUiThread() const;

private:
    struct Task
    {
        std::function<void()> handler;
        std::shared_ptr<std::promise<void>> done; // null: posted
    };

    class Waker;
    bool Queue(Task task);

    std::unique_ptr<Waker> m_context; // lives on the user-interface thread
    std::mutex m_mutex;               // guards m_queue and m_closed
    std::deque<Task> m_queue;
    bool m_closed = false;
};
