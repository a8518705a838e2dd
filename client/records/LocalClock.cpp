#include "client/records/LocalClock.h"

namespace records {

std::tm SystemLocalClock::Now() const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

const ILocalClock& SystemClock()
{
    static const SystemLocalClock clock;
    return clock;
}

std::string FormatLocalTime(const std::tm& time)
{
    char text[32] = {};
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &time);
    return std::string(text, length);
}

} // namespace records
