#include "client/records/OnlineRecordWriter.h"

#include "client/records/MonthFileEdits.h"
#include "client/records/RecordPaths.h"
#include "platform/codepage/Codepage.h"
#include "platform/net/DefaultEntry.h"
#include "platform/ras/RasApi.h"

#include <vector>

using namespace cp936::literals;

namespace records {
namespace {

// Bytes sent and received of the first listed connection; both empty when
// the list (room for one) fails or is empty.
void FirstConnectionTraffic(std::string& sent, std::string& received)
{
    std::vector<ras::RasConn> connections;
    std::size_t count = 0;
    if (ras::Ras().EnumConnections(1, connections, count) != ras::kSuccess || connections.empty())
        return;
    ras::RasStats stats;
    if (ras::Ras().GetConnectionStatistics(connections.front().handle, stats) != ras::kSuccess)
        return;
    sent = std::to_string(static_cast<long>(stats.bytesSent));
    received = std::to_string(static_cast<long>(stats.bytesReceived));
}

} // namespace

OnlineRecordWriter::OnlineRecordWriter(const ILocalClock& clock, std::string recordFolder)
    : m_clock(clock), m_folder(std::move(recordFolder))
{
}

std::string OnlineRecordWriter::Folder() const
{
    return m_folder.empty() ? RecordFolder() : m_folder;
}

bool OnlineRecordWriter::OpenOnlineRecord(const std::string& user)
{
    RecordEntry entry;
    entry.ip = net::EntryAddress(ras::Ras());
    const std::tm now = m_clock.Now();
    const std::string path = MonthFilePath(Folder(), now);
    entry.user = user;
    entry.startTime = FormatLocalTime(now);
    return InsertFirstEntry(path, std::move(entry));
}

bool OnlineRecordWriter::CloseOnlineRecord()
{
    Traffic traffic;
    FirstConnectionTraffic(traffic.sent, traffic.received);
    return CloseThisMonthsTop("正常断开"_gbk, &traffic);
}

bool OnlineRecordWriter::MarkOnlineRecordDropped()
{
    return CloseThisMonthsTop("非法断开"_gbk, nullptr);
}

bool OnlineRecordWriter::CloseThisMonthsTop(const std::string& reason, const Traffic* traffic)
{
    const std::tm now = m_clock.Now();
    const std::string path = MonthFilePath(Folder(), now);
    const std::string end = FormatLocalTime(now);
    return CloseTopEntry(path, end, reason, traffic ? &traffic->sent : nullptr,
                         traffic ? &traffic->received : nullptr);
}

} // namespace records
