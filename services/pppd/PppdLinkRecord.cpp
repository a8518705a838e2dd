#include "services/pppd/PppdLinkRecord.h"

#include "platform/net/SysfsText.h"
#include "platform/system/AtomicFile.h"
#include "services/LineStateFile.h"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pppd {

namespace {

constexpr std::string_view kLinkPrefix = "korvanel-";
constexpr std::string_view kHeader = "korvanel-pppd-link 1";
constexpr std::string_view kFilePrefix = "link.";

template <typename T> bool Number(std::string_view field, T& out)
{
    const auto* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, out);
    return !field.empty() && ec == std::errc() && ptr == end;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t blank = line.find(' ');
        fields.push_back(line.substr(0, blank));
        if (blank == std::string_view::npos)
            break;
        line.remove_prefix(blank + 1);
    }
    return fields;
}

} // namespace

std::string LinkName(ras::HRASCONN handle)
{
    return std::string(kLinkPrefix) + std::to_string(handle);
}

ras::HRASCONN HandleOfLinkName(std::string_view name)
{
    if (name.substr(0, kLinkPrefix.size()) != kLinkPrefix)
        return 0;
    ras::HRASCONN handle = 0;
    const std::string_view digits = name.substr(kLinkPrefix.size());
    // Only the spelling LinkName makes: no sign, no leading zero.
    if (digits.empty() || digits[0] == '0' || !Number(digits, handle))
        return 0;
    return handle;
}

std::string SerializeLinkRecord(const LinkRecord& r)
{
    using lined::HexField;
    std::string text(kHeader);
    text += '\n';
    text += std::to_string(r.handle) + ' ' + HexField(r.entryName) + ' ' + HexField(r.userName) +
            ' ' + HexField(r.device.deviceType) + ' ' + HexField(r.device.deviceName) + ' ' +
            std::to_string(r.pid) + ' ' + HexField(r.ifname) + ' ' + HexField(r.local) + ' ' +
            HexField(r.remote) + ' ' + std::to_string(r.connectedNs) + '\n';
    return text;
}

bool ParseLinkRecord(std::string_view text, LinkRecord& r)
{
    using lined::UnhexField;
    const std::size_t header = text.find('\n');
    if (header == std::string_view::npos || text.substr(0, header) != kHeader)
        return false;
    std::string_view line = text.substr(header + 1);
    if (line.empty() || line.back() != '\n')
        return false;
    line.remove_suffix(1);
    const std::vector<std::string_view> f = Fields(line);
    return f.size() == 10 && Number(f[0], r.handle) && r.handle != 0 &&
           UnhexField(f[1], r.entryName) && UnhexField(f[2], r.userName) &&
           UnhexField(f[3], r.device.deviceType) && UnhexField(f[4], r.device.deviceName) &&
           Number(f[5], r.pid) && r.pid > 0 && UnhexField(f[6], r.ifname) &&
           UnhexField(f[7], r.local) && UnhexField(f[8], r.remote) && Number(f[9], r.connectedNs);
}

std::string LinkRecordPath(const std::string& runDir, ras::HRASCONN handle)
{
    return runDir + '/' + std::string(kFilePrefix) + std::to_string(handle);
}

bool SaveLinkRecord(const std::string& runDir, const LinkRecord& record)
{
    sys::AtomicFileWriter writer(LinkRecordPath(runDir, record.handle));
    return writer.IsOpen() && sys::WriteAll(writer.Fd(), SerializeLinkRecord(record)) &&
           writer.Commit(0600);
}

void RemoveLinkRecord(const std::string& runDir, ras::HRASCONN handle)
{
    ::unlink(LinkRecordPath(runDir, handle).c_str());
}

std::vector<LinkRecord> LoadLinkRecords(const std::string& runDir)
{
    std::vector<LinkRecord> records;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(runDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.substr(0, kFilePrefix.size()) != kFilePrefix)
            continue;
        std::string text;
        LinkRecord record;
        if (sys::ReadWholeFile(entry.path().string(), text) && ParseLinkRecord(text, record) &&
            name == fs::path(LinkRecordPath(runDir, record.handle)).filename().string()) {
            records.push_back(std::move(record));
            continue;
        }
        ::unlink(entry.path().c_str());
    }
    return records;
}

pid_t PidInPppdPidFile(const std::string& pppdRunDir, ras::HRASCONN handle)
{
    const std::string line = net::FirstLine(pppdRunDir + "/ppp-" + LinkName(handle) + ".pid");
    pid_t pid = 0;
    if (!Number(std::string_view(line), pid) || pid <= 0)
        return 0;
    return pid;
}

bool ProcessRunsLink(pid_t pid, ras::HRASCONN handle)
{
    std::string cmdline;
    if (!sys::ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline", cmdline))
        return false;
    const std::string words = std::string("linkname") + '\0' + LinkName(handle) + '\0';
    return cmdline.find('\0' + words) != std::string::npos;
}

} // namespace pppd
