#pragma once

#include "platform/codepage/Codepage.h"
#include "platform/system/MessageBox.h"

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A message box that keeps what it was asked to show, texts in UTF-8, and on
// which thread; safe to ask from any thread. A box with only OK answers OK;
// any other takes the next of `answers`, then `answer`. Set both before the
// code under test asks.
class RecordingMessageBox : public sys::IMessageBox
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

    explicit RecordingMessageBox(sys::MbAnswer otherwise = sys::MbAnswer::Ok) : answer(otherwise) {}

    sys::MbAnswer answer;
    std::deque<sys::MbAnswer> answers;

    sys::MbAnswer Show(const std::string& text, const std::string& caption, sys::MbIcon icon,
                       sys::MbButtons buttons) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back({cp936::ToUtf8(text), cp936::ToUtf8(caption), icon, buttons,
                           std::this_thread::get_id()});
        if (buttons == sys::MbButtons::Ok)
            return sys::MbAnswer::Ok;
        if (answers.empty())
            return answer;
        const sys::MbAnswer next = answers.front();
        answers.pop_front();
        return next;
    }

    std::vector<Shown> All() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> texts;
        for (const Shown& s : m_shown)
            texts.push_back(s.text);
        return texts;
    }

    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_shown.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Shown> m_shown;
};
