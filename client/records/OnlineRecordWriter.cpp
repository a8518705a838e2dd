#include "client/records/OnlineRecordWriter.h"

#include "client/records/RecordFileLock.h"
#include "client/records/RecordPaths.h"
#include "client/storage/CXmlDoc.h"
#include "platform/codepage/Codepage.h"
#include "platform/ras/RasApi.h"

#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <vector>

using namespace cp936::literals;

namespace records {
namespace {

constexpr const char* kDefaultEntry = "pppoe_quimbel_default_entry";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";

// The size of a regular file; empty when there is none at `path`.
std::optional<off_t> RegularFileSize(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info.st_size;
}

// The PPP address of the dial entry's connection, or "" when it is not up.
std::string DefaultEntryAddress()
{
    std::vector<ras::RasConn> connections;
    std::size_t count = 0;
    if (ras::Ras().EnumConnections(10, connections, count) != ras::kSuccess)
        return {};
    for (const ras::RasConn& connection : connections) {
        if (connection.entryName != kDefaultEntry)
            continue;
        ras::RasPppIp projection;
        if (ras::Ras().GetProjectionInfo(connection.handle, projection) != ras::kSuccess)
            return {};
        return projection.ipAddress;
    }
    return {};
}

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

void WriteNewItem(CXmlDoc& doc, const std::string& user, const std::string& start,
                  const std::string& ip)
{
    doc.WriteAttribute("user", user);
    doc.WriteAttribute("start_time", start);
    doc.WriteAttribute("end_time", "");
    doc.WriteAttribute("ip", ip);
    doc.WriteAttribute("error_code", "");
    doc.WriteAttribute("send", "");
    doc.WriteAttribute("recv", "");
}

// Puts the cursor on the root `record` with nothing below it selected,
// appending the root when the file lost it.
void EnterRecordRoot(CXmlDoc& doc)
{
    doc.RewindLevel();
    if (!doc.FindNext("record")) {
        // After the last element of the top level.
        doc.RewindLevel();
        while (doc.FindNext()) {
        }
        doc.AppendElement("record", "");
    }
    doc.Descend();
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
    const std::string ip = DefaultEntryAddress();
    const std::tm now = m_clock.Now();
    const std::string path = MonthFilePath(Folder(), now);
    const std::string start = FormatLocalTime(now);

    std::lock_guard lock(RecordFilesMutex());
    CXmlDoc doc;
    if (const std::optional<off_t> size = RegularFileSize(path)) {
        // A file with bytes that could not be read at all is kept as it is:
        // writing would replace every entry it holds with this one.
        if (!doc.LoadFile(path) && doc.GetTextLength() == 0 && *size > 0)
            return false;
        if (doc.GetTextLength() == 0)
            doc.ParseText(kDeclaration);
        EnterRecordRoot(doc);
        doc.InsertElement("ITEM", "");
    } else {
        doc.ParseText(kDeclaration);
        doc.AppendElement("record", "");
        doc.Descend();
        doc.AppendElement("ITEM", "");
    }
    WriteNewItem(doc, user, start, ip);
    doc.Ascend();
    return doc.SaveFile(path);
}

bool OnlineRecordWriter::CloseOnlineRecord()
{
    Traffic traffic;
    FirstConnectionTraffic(traffic.sent, traffic.received);
    return CloseTopEntry("正常断开"_gbk, &traffic);
}

bool OnlineRecordWriter::MarkOnlineRecordDropped()
{
    return CloseTopEntry("非法断开"_gbk, nullptr);
}

bool OnlineRecordWriter::CloseTopEntry(const std::string& reason, const Traffic* traffic)
{
    const std::tm now = m_clock.Now();
    const std::string path = MonthFilePath(Folder(), now);
    const std::string end = FormatLocalTime(now);

    std::lock_guard lock(RecordFilesMutex());
    if (!RegularFileSize(path))
        return false;
    CXmlDoc doc;
    if (!doc.LoadFile(path))
        return false;
    doc.RewindLevel();
    if (!doc.FindNextChild("ITEM") || !doc.ReadChildAttribute("end_time").empty())
        return false;
    doc.Descend();
    doc.WriteAttribute("end_time", end);
    doc.WriteAttribute("error_code", reason);
    if (traffic) {
        doc.WriteAttribute("send", traffic->sent);
        doc.WriteAttribute("recv", traffic->received);
    }
    return doc.SaveFile(path);
}

} // namespace records
