#pragma once

#include "platform/system/MessageBox.h"
#include "platform/system/UiThread.h"
#include "tests/support/FakeUiThread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
