#pragma once

#include "client/records/LocalClock.h"

#include <mutex>

namespace recordtest {

// A local clock that shows whatever time the test sets; read from any
// thread.
class ManualLocalClock : public records::ILocalClock
{
public:
    ManualLocalClock(int year, int month, int day, int hour, int minute, int second)
    {
        Set(year, month, day, hour, minute, second);
    }

    void Set(int year, int month, int day, int hour, int minute, int second)
    {
        std::tm time{};
        time.tm_year = year - 1900;
        time.tm_mon = month - 1;
        time.tm_mday = day;
        time.tm_hour = hour;
        time.tm_min = minute;
        time.tm_sec = second;
        std::lock_guard lock(m_mutex);
        m_time = time;
    }

    std::tm Now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_time;
    }

private:
    mutable std::mutex m_mutex;
    std::tm m_time{};
};

} // namespace recordtest
