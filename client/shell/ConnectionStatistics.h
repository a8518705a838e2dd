#pragma once

#include "platform/ras/RasApi.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace records {
class ILocalClock;
}

// What the statistics window shows, as plain rules and one refreshing
// object over the remote-access layer, the month's record file and the
// interface table. Texts are CP936.
namespace stats {

// 1234567 -> "1,234,567".
std::string GroupedCount(std::uint64_t value);

// "1小时2分钟5秒", "2分钟5秒", "59秒".
std::string ConnectedTimeText(long long seconds);

// The speed label: "<n>Mbps" from the speed text the tray uses, "Mbps"
// alone when the interface table cannot be read.
std::string SpeedLabel(const std::string& hostSpeedText);

// The start of the newest connection in a month file (its first ITEM);
// none when the file does not load or holds no ITEM.
std::optional<std::time_t> NewestRecordStart(const std::string& monthFile);

enum class Activity
{
    Neutral, // before the first traffic refresh
    Changed, // the received count moved since the last refresh
    Unchanged,
};

struct StatisticsTexts
{
    std::string ip;
    std::string sent;
    std::string received;
    std::string speed;
    std::string time;
    Activity activity = Activity::Neutral;
};

struct StatisticsSources
{
    ras::RasService& ras;
    std::string recordFolder; // ends with '/'
    const records::ILocalClock& clock;
    std::string interfaceRoot = "/sys/class/net";
};

// The window's texts from opening on, refreshed once a second.
class ConnectionStatistics
{
public:
    explicit ConnectionStatistics(StatisticsSources sources);

    // The opening: IP address, speed, time and traffic. False when the
    // refresh stops at once.
    bool Open();
    // One tick of the window's timer: time and traffic. False when the
    // refresh stops (the connection list did not fit one entry); the texts
    // stay as they were.
    bool Tick();

    const StatisticsTexts& Texts() const { return m_texts; }

private:
    void RefreshTime();
    bool RefreshTraffic();

    StatisticsSources m_sources;
    StatisticsTexts m_texts;
};

} // namespace stats
