#pragma once

#include <atomic>
#include <chrono>

namespace lined {

// The time of the line engine: connection durations, traffic, dial and
// hang-up delays. Tests use ManualLineClock so that nothing sleeps.
class LineClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~LineClock() = default;
    virtual TimePoint Now() const = 0;
    // True when time moves only through Advance(); the engine then never
    // waits in real time for a deadline of this clock.
    virtual bool IsManual() const { return false; }
};

class SteadyLineClock : public LineClock
{
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};

// A clock that stands still until told to move. After Advance(), call
// LineEngine::Settle() to let the engine act on the new time.
class ManualLineClock : public LineClock
{
public:
    TimePoint Now() const override
    {
        return TimePoint(std::chrono::nanoseconds(m_now.load(std::memory_order_acquire)));
    }
    bool IsManual() const override { return true; }
    void Advance(std::chrono::nanoseconds step)
    {
        m_now.fetch_add(step.count(), std::memory_order_acq_rel);
    }

private:
    std::atomic<std::chrono::nanoseconds::rep> m_now{
        std::chrono::nanoseconds(std::chrono::hours(1)).count()};
};

} // namespace lined
