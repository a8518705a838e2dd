#pragma once

#include "client/shell/ConnectionNotices.h"
#include "library/StatusSink.h"
#include "platform/system/MessageBox.h"
#include "platform/system/UiThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace logintest {

// Polls `done` until it holds or `limit` passes; true when it held.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The main window's status slots as a test sees them: the last text per
// slot, the last state per button and menu item, and every text written to
// the status line in order. Called from any thread.
class RecordingSink : public IStatusSink
{
public:
    void SetText(int id, const char* text) override
    {
        std::lock_guard lock(m_mutex);
        m_texts[id] = text ? text : "";
        if (id == kStatusLine) {
            m_statusLines.push_back(m_texts[id]);
            m_statusTimes.push_back(std::chrono::steady_clock::now());
        }
    }
    void SetCtrlEnable(int command, int enable) override
    {
        std::lock_guard lock(m_mutex);
        m_buttons[command] = (enable & 0xFFFF) != 0;
    }
    void SetMenuEnable(int popup, unsigned position) override
    {
        std::lock_guard lock(m_mutex);
        m_menus[{popup, position}] = true;
    }
    void SetMenuDisable(int popup, unsigned position) override
    {
        std::lock_guard lock(m_mutex);
        m_menus[{popup, position}] = false;
    }

    std::string Text(int id) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_texts.find(id);
        return it == m_texts.end() ? std::string() : it->second;
    }
    std::vector<std::string> StatusLines() const
    {
        std::lock_guard lock(m_mutex);
        return m_statusLines;
    }
    // How often the status line was set to `text`.
    int StatusLineCount(const std::string& text) const
    {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const std::string& line : m_statusLines)
            count += line == text ? 1 : 0;
        return count;
    }
    // When the status line was set to `text`, in order.
    std::vector<std::chrono::steady_clock::time_point>
    StatusLineTimes(const std::string& text) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::chrono::steady_clock::time_point> times;
        for (std::size_t i = 0; i < m_statusLines.size(); ++i) {
            if (m_statusLines[i] == text)
                times.push_back(m_statusTimes[i]);
        }
        return times;
    }
    // -1 when never set.
    int Button(int command) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_buttons.find(command);
        return it == m_buttons.end() ? -1 : (it->second ? 1 : 0);
    }
    int Menu(int popup, unsigned position) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_menus.find({popup, position});
        return it == m_menus.end() ? -1 : (it->second ? 1 : 0);
    }

private:
    mutable std::mutex m_mutex;
    std::map<int, std::string> m_texts;
    std::vector<std::string> m_statusLines;
    std::vector<std::chrono::steady_clock::time_point> m_statusTimes;
    std::map<int, bool> m_buttons;
    std::map<std::pair<int, unsigned>, bool> m_menus;
};

// A user-interface thread of the test's own: Send runs the handler there and
// waits (directly when already there), Post queues it.
class TestUiThread : public sys::IUiThread
{
public:
    TestUiThread() : m_thread([this] { Run(); }) {}
    ~TestUiThread() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    TestUiThread(const TestUiThread&) = delete;
    TestUiThread& operator=(const TestUiThread&) = delete;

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

// The main window's notice handlers: counts them, notes whether they ran on
// the user-interface thread, and answers the status line from the sink.
class RecordingNotices : public IConnectionNotices
{
public:
    RecordingNotices(const TestUiThread& ui, const RecordingSink& sink) : m_ui(ui), m_sink(sink) {}

    void OnConnected() override
    {
        m_offUiThread += m_ui.IsUiThread() ? 0 : 1;
        ++m_connected;
    }
    void OnDisconnected() override
    {
        m_offUiThread += m_ui.IsUiThread() ? 0 : 1;
        ++m_disconnected;
    }
    std::string StatusLineText() override
    {
        m_offUiThread += m_ui.IsUiThread() ? 0 : 1;
        return m_sink.Text(IStatusSink::kStatusLine);
    }

    int Connected() const { return m_connected; }
    int Disconnected() const { return m_disconnected; }
    int OffUiThread() const { return m_offUiThread; }

private:
    const TestUiThread& m_ui;
    const RecordingSink& m_sink;
    std::atomic<int> m_connected{0};
    std::atomic<int> m_disconnected{0};
    std::atomic<int> m_offUiThread{0};
};

// Answers every box with OK and keeps the texts.
class RecordingMessageBox : public sys::IMessageBox
{
public:
    sys::MbAnswer Show(const std::string& text, const std::string& caption, sys::MbIcon icon,
                       sys::MbButtons) override
    {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
        m_captions.push_back(caption);
        m_icons.push_back(icon);
        return sys::MbAnswer::Ok;
    }
    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    std::vector<std::string> Captions() const
    {
        std::lock_guard lock(m_mutex);
        return m_captions;
    }
    std::vector<sys::MbIcon> Icons() const
    {
        std::lock_guard lock(m_mutex);
        return m_icons;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_captions;
    std::vector<sys::MbIcon> m_icons;
};

} // namespace logintest
