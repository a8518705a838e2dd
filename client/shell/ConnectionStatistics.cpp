#include "client/shell/ConnectionStatistics.h"

#include "client/records/LocalClock.h"
#include "client/records/RecordFile.h"
#include "client/records/RecordPaths.h"
#include "platform/codepage/Codepage.h"
#include "platform/net/DefaultEntry.h"
#include "platform/net/InterfaceTable.h"

#include <cstdio>

using namespace cp936::literals;

namespace stats {

std::string GroupedCount(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    std::string grouped;
    while (digits.size() > 3) {
        grouped = "," + digits.substr(digits.size() - 3) + grouped;
        digits.resize(digits.size() - 3);
    }
    return digits + grouped;
}

std::string ConnectedTimeText(long long seconds)
{
    long long s = seconds % 60;
    long long m = seconds / 60;
    long long h = 0;
    if (m >= 60) {
        h = m / 60;
        m %= 60;
    }
    if (h != 0)
        return std::to_string(h) + "小时"_gbk + std::to_string(m) + "分钟"_gbk + std::to_string(s) +
               "秒"_gbk;
    if (m != 0)
        return std::to_string(m) + "分钟"_gbk + std::to_string(s) + "秒"_gbk;
    return std::to_string(s) + "秒"_gbk;
}

std::string SpeedLabel(const std::string& hostSpeedText)
{
    return hostSpeedText.empty() ? std::string("Mbps") : hostSpeedText;
}

std::optional<std::time_t> NewestRecordStart(const std::string& monthFile)
{
    // Once a second: the head of the file is enough.
    records::RecordFile file;
    records::RecordFile::Status status =
        file.LoadTop(monthFile, records::RecordFile::Verdict::Head);
    if (status != records::RecordFile::Status::WellFormed || file.Entries().empty())
        return std::nullopt;
    const std::string& start = file.Entries().front().startTime;
    std::tm local{};
    if (std::sscanf(start.c_str(), "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon,
                    &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec) != 6)
        return std::nullopt;
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    std::time_t time = std::mktime(&local);
    if (time == static_cast<std::time_t>(-1))
        return std::nullopt;
    return time;
}

ConnectionStatistics::ConnectionStatistics(StatisticsSources sources)
    : m_sources(std::move(sources))
{
}

bool ConnectionStatistics::Open()
{
    m_texts.ip = net::EntryAddress(m_sources.ras);
    m_texts.speed = SpeedLabel(net::HostSpeedText(m_sources.interfaceRoot));
    RefreshTime();
    return RefreshTraffic();
}

bool ConnectionStatistics::Tick()
{
    RefreshTime();
    return RefreshTraffic();
}

void ConnectionStatistics::RefreshTime()
{
    std::tm now = m_sources.clock.Now();
    std::optional<std::time_t> start =
        NewestRecordStart(records::MonthFilePath(m_sources.recordFolder, now));
    if (!start)
        return;
    std::time_t nowSecond = std::mktime(&now);
    m_texts.time = ConnectedTimeText(static_cast<long long>(nowSecond - *start));
}

bool ConnectionStatistics::RefreshTraffic()
{
    std::vector<ras::RasConn> connections;
    std::size_t count = 0;
    if (m_sources.ras.EnumConnections(1, connections, count) != ras::kSuccess)
        return false;
    ras::RasStats statistics;
    if (connections.empty() || m_sources.ras.GetConnectionStatistics(connections.front().handle,
                                                                     statistics) != ras::kSuccess)
        return true;
    std::string received = GroupedCount(statistics.bytesReceived);
    m_texts.activity = received == m_texts.received ? Activity::Unchanged : Activity::Changed;
    m_texts.received = received;
    m_texts.sent = GroupedCount(statistics.bytesSent);
    return true;
}

} // namespace stats
