#pragma once

#include "library/StatusSink.h"
#include "platform/codepage/Codepage.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The main window's status slots as a test sees them, called from any
// thread: every call in order as an event (texts in UTF-8, so that failures
// read well), the last text per slot (CP936), every text of the status line
// with its time, the last state per button and menu item, and the pending
// work runs the library asked for.
class RecordingStatusSink : public IStatusSink
{
public:
    void SetText(int id, const char* text) override
    {
        std::lock_guard lock(m_mutex);
        const std::string value = text ? text : "";
        const std::string utf8 = cp936::ToUtf8(value);
        m_events.push_back("text " + std::to_string(id) + "=" + utf8);
        m_utf8Texts[id] = utf8;
        m_texts[id] = value;
        if (id == kStatusLine) {
            m_statusLines.push_back(value);
            m_statusTimes.push_back(std::chrono::steady_clock::now());
        }
    }
    void SetCtrlEnable(int command, int enable) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back("button " + std::to_string(command) + (enable ? " on" : " off"));
        m_buttons[command] = (enable & 0xFFFF) != 0;
    }
    void SetMenuEnable(int popup, unsigned position) override { Menu(popup, position, true); }
    void SetMenuDisable(int popup, unsigned position) override { Menu(popup, position, false); }
    void DispatchPendingWork() override
    {
        ++m_dispatches;
        if (m_onDispatch)
            m_onDispatch();
    }

    // Every call in order.
    std::vector<std::string> Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void ClearEvents()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }
    // The label's current text in UTF-8; nullopt when never set.
    std::optional<std::string> Utf8Text(int id) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_utf8Texts.find(id);
        if (it == m_utf8Texts.end())
            return std::nullopt;
        return it->second;
    }
    // The label's current text (CP936); empty when never set.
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
    int Dispatches() const { return m_dispatches; }
    void OnDispatch(std::function<void()> work) { m_onDispatch = std::move(work); }

private:
    void Menu(int popup, unsigned position, bool enabled)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back("menu " + std::to_string(popup) + "," + std::to_string(position) +
                           (enabled ? " on" : " off"));
        m_menus[{popup, position}] = enabled;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::map<int, std::string> m_utf8Texts;
    std::map<int, std::string> m_texts;
    std::vector<std::string> m_statusLines;
    std::vector<std::chrono::steady_clock::time_point> m_statusTimes;
    std::map<int, bool> m_buttons;
    std::map<std::pair<int, unsigned>, bool> m_menus;
    std::atomic<int> m_dispatches{0};
    std::function<void()> m_onDispatch;
};
