#pragma once

#include "platform/system/SystemShutdown.h"

#include <array>
#include <ctime>
#include <optional>
#include <string>

class CConfigXml;

namespace settings {

// A planned moment, field by field as the pickers give it.
struct PlanTime
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const PlanTime&) const = default;
};

// "2024-3-5 22:30:00": the stored form of SetTime whatever the desktop's
// locale (day and month without leading zeros, the time with two digits).
std::string PlanTimeText(const PlanTime& time);

// The first six numbers of a stored text in the order year, month, day,
// hour, minute, second, whatever stands between them; missing ones are 0.
PlanTime ReadPlanTime(const std::string& text);

// The local second a stored text names; none when it holds fewer than six
// numbers or names no real moment (a 31st of April, an hour 24).
std::optional<std::time_t> PlanSecond(const std::string& text);
std::optional<std::time_t> PlanSecond(const PlanTime& time);

// The three actions in the order of the page's list (CP936).
const std::array<std::string, 3>& ShutdownActionTexts();
// By exact comparison; none for any other text.
std::optional<sys::ShutdownKind> ShutdownActionOf(const std::string& text);

enum class PlanApply
{
    Removed, // the box was off: any stored plan is gone
    Stored,
    Refused, // the moment is not later than now; the stored plan is unchanged
};

// The shutdown page's apply rule.
PlanApply ApplyShutdownPlan(CConfigXml& config, bool enabled, const PlanTime& planned,
                            const std::string& actionText, std::time_t now);

// Carries the stored plan out, once a second. A plan acts at the first tick
// that reaches its second, so a tick that a busy desktop skips does not lose
// it; a second that passed before the scheduler started never acts. The plan
// is cleared before the request, so it can never run twice, and stays
// cleared when the request fails.
class ShutdownScheduler
{
public:
    ShutdownScheduler(CConfigXml& config, sys::ISystemShutdown& shutdown, std::time_t start);

    void Tick(std::time_t now);

private:
    CConfigXml& m_config;
    sys::ISystemShutdown& m_shutdown;
    std::time_t m_previous;
};

} // namespace settings
