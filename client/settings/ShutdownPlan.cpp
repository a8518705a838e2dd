#include "client/settings/ShutdownPlan.h"

#include "client/storage/CConfigXml.h"
#include "platform/codepage/Codepage.h"

#include <cstdio>

using namespace cp936::literals;

namespace settings {

namespace {

// Up to six runs of decimal digits, in order; the count of runs read.
int ReadNumbers(const std::string& text, int (&numbers)[6])
{
    int count = 0;
    std::size_t i = 0;
    while (count < 6 && i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        long long value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (value < 100000000)
                value = value * 10 + (text[i] - '0');
        numbers[count++] = static_cast<int>(value);
    }
    return count;
}

} // namespace

std::string PlanTimeText(const PlanTime& time)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d-%d-%d %02d:%02d:%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return text;
}

PlanTime ReadPlanTime(const std::string& text)
{
    int n[6] = {};
    ReadNumbers(text, n);
    return PlanTime{n[0], n[1], n[2], n[3], n[4], n[5]};
}

std::optional<std::time_t> PlanSecond(const PlanTime& time)
{
    std::tm local{};
    local.tm_year = time.year - 1900;
    local.tm_mon = time.month - 1;
    local.tm_mday = time.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    local.tm_isdst = -1;
    std::time_t second = std::mktime(&local);
    // mktime moves fields that are out of range; a moment that moved was no
    // real one.
    bool same = local.tm_year == time.year - 1900 && local.tm_mon == time.month - 1 &&
                local.tm_mday == time.day && local.tm_min == time.minute &&
                local.tm_sec == time.second;
    if (second == static_cast<std::time_t>(-1) || !same || time.hour < 0 || time.hour > 23)
        return std::nullopt;
    return second;
}

std::optional<std::time_t> PlanSecond(const std::string& text)
{
    int n[6] = {};
    if (ReadNumbers(text, n) < 6)
        return std::nullopt;
    return PlanSecond(PlanTime{n[0], n[1], n[2], n[3], n[4], n[5]});
}

const std::array<std::string, 3>& ShutdownActionTexts()
{
    static const std::array<std::string, 3> texts{"关机"_gbk, "重启"_gbk, "注销"_gbk};
    return texts;
}

std::optional<sys::ShutdownKind> ShutdownActionOf(const std::string& text)
{
    constexpr sys::ShutdownKind kinds[] = {sys::ShutdownKind::PowerOff, sys::ShutdownKind::Reboot,
                                           sys::ShutdownKind::LogOff};
    const auto& texts = ShutdownActionTexts();
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text)
            return kinds[i];
    return std::nullopt;
}

PlanApply ApplyShutdownPlan(CConfigXml& config, bool enabled, const PlanTime& planned,
                            const std::string& actionText, std::time_t now)
{
    if (!enabled) {
        config.SetShutdownPlan({}, {}, false);
        return PlanApply::Removed;
    }
    std::optional<std::time_t> second = PlanSecond(planned);
    if (second && *second <= now)
        return PlanApply::Refused;
    config.SetShutdownPlan(PlanTimeText(planned), actionText, true);
    return PlanApply::Stored;
}

ShutdownScheduler::ShutdownScheduler(CConfigXml& config, sys::ISystemShutdown& shutdown,
                                     std::time_t start)
    : m_config(config), m_shutdown(shutdown), m_previous(start)
{
}

void ShutdownScheduler::Tick(std::time_t now)
{
    const std::time_t previous = m_previous;
    m_previous = now;
    std::string time;
    std::string type;
    m_config.GetShutdownPlan(time, type);
    if (time.empty() || type.empty())
        return;
    std::optional<std::time_t> planned = PlanSecond(time);
    if (!planned || *planned <= previous || *planned > now)
        return;
    m_config.ClearShutdownPlan();
    if (std::optional<sys::ShutdownKind> kind = ShutdownActionOf(type))
        m_shutdown.Request(*kind);
}

} // namespace settings
