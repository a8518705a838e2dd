#pragma once

#include "platform/codepage/Codepage.h"
#include "platform/system/MessageBox.h"

#include <mutex>
#include <string>
#include <vector>

// A message box that answers OK (or a chosen answer) and keeps what it was
// asked to show, texts in UTF-8.
class RecordingMessageBox : public sys::IMessageBox
{
public:
    struct Shown
    {
        std::string text;
        std::string caption;
        sys::MbIcon icon;
        sys::MbButtons buttons;
    };

    sys::MbAnswer answer = sys::MbAnswer::Ok;

    sys::MbAnswer Show(const std::string& text, const std::string& caption, sys::MbIcon icon,
                       sys::MbButtons buttons) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back({cp936::ToUtf8(text), cp936::ToUtf8(caption), icon, buttons});
        return answer;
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
