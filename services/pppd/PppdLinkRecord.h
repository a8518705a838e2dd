#pragma once

#include "platform/ras/RasApi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace pppd {

// A link as the engine keeps it in its run folder from the start of its
// pppd, so that a restarted service finds the pppd it left running: one
// that is up (with an interface) to take over, one still dialling to end.
struct LinkRecord
{
    ras::HRASCONN handle = 0;
    std::string entryName;
    std::string userName;
    ras::RasDevInfo device;
    pid_t pid = 0;
    std::string ifname;
    std::string local;
    std::string remote;
    std::int64_t connectedNs = 0; // steady clock, which the whole system shares until reboot
};

// pppd's linkname and ipparam for a handle.
std::string LinkName(ras::HRASCONN handle);
// The handle in a linkname or ipparam of ours; 0 when it is none.
ras::HRASCONN HandleOfLinkName(std::string_view name);

std::string SerializeLinkRecord(const LinkRecord& record);
// False on any damage.
bool ParseLinkRecord(std::string_view text, LinkRecord& record);

// The record's file in `runDir`.
std::string LinkRecordPath(const std::string& runDir, ras::HRASCONN handle);
bool SaveLinkRecord(const std::string& runDir, const LinkRecord& record);
void RemoveLinkRecord(const std::string& runDir, ras::HRASCONN handle);
// Every record file in `runDir`; damaged ones are removed.
std::vector<LinkRecord> LoadLinkRecords(const std::string& runDir);

// The pid that pppd's pid file ppp-<linkname>.pid in `pppdRunDir` names;
// 0 when there is none.
pid_t PidInPppdPidFile(const std::string& pppdRunDir, ras::HRASCONN handle);

// True when process `pid` runs with "linkname <LinkName(handle)>" among its
// arguments: the pppd of that link (it writes no pid file before it is up).
bool ProcessRunsLink(pid_t pid, ras::HRASCONN handle);

} // namespace pppd
