#pragma once

#include "platform/system/MessageBox.h"
#include "platform/system/UiThread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A user-interface thread of the test's own: Send runs the handler there
// and waits.
class TestUiThread : public sys::IUiThread
{
public:
    TestUiThread() : m_thread([this] { Loop(); }) {}
    ~TestUiThread() override
    {
        Post({});
        m_thread.join();
    }
    void Send(std::function<void()> handler) override
    {
        std::mutex doneMutex;
        std::condition_variable doneCv;
        bool done = false;
        Post([&] {
            handler();
            std::lock_guard lock(doneMutex);
            done = true;
            doneCv.notify_one();
        });
        std::unique_lock lock(doneMutex);
        doneCv.wait(lock, [&] { return done; });
    }
    void Post(std::function<void()> handler) override
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(handler));
        m_cv.notify_one();
    }
    std::thread::id Id() const { return m_thread.get_id(); }

private:
    void Loop()
    {
        for (;;) {
            std::function<void()> handler;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [this] { return !m_queue.empty(); });
                handler = std::move(m_queue.front());
                m_queue.pop_front();
            }
            if (!handler)
                return;
            handler();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
    std::thread m_thread;
};

// Answers every box with `answer` and records what was shown.
class RecordingBox : public sys::IMessageBox
{
public:
    struct Shown
    {
        std::string text;
        std::string caption;
        sys::MbIcon icon;
        sys::MbButtons buttons;
        std::thread::id thread;
    };
    explicit RecordingBox(sys::MbAnswer answer = sys::MbAnswer::Ok) : m_answer(answer) {}
    sys::MbAnswer Show(const std::string& text, const std::string& caption, sys::MbIcon icon,
                       sys::MbButtons buttons) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back({text, caption, icon, buttons, std::this_thread::get_id()});
        return m_answer;
    }
    std::vector<Shown> ShownBoxes() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    mutable std::mutex m_mutex;
    sys::MbAnswer m_answer;
    std::vector<Shown> m_shown;
};
