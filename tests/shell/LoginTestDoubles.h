#pragma once

#include "client/shell/ConnectionNotices.h"
#include "library/StatusSink.h"
#include "platform/system/MessageBox.h"
#include "platform/system/UiThread.h"
#include "tests/support/FakeUiThread.h"
#include "tests/support/RecordingMessageBox.h"
#include "tests/support/RecordingStatusSink.h"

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

// The main window's notice handlers: counts them, notes whether they ran on
// the user-interface thread, and answers the status line from the sink.
class RecordingNotices : public IConnectionNotices
{
public:
    RecordingNotices(const FakeUiThread& ui, const RecordingStatusSink& sink)
        : m_ui(ui), m_sink(sink)
    {
    }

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
    const FakeUiThread& m_ui;
    const RecordingStatusSink& m_sink;
    std::atomic<int> m_connected{0};
    std::atomic<int> m_disconnected{0};
    std::atomic<int> m_offUiThread{0};
};

} // namespace logintest
