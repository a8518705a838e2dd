#pragma once

#include "client/records/LocalClock.h"

#include <string>

namespace records {

// The three writes of an online period into the month's record file:
// a new top ITEM when a dial has connected, its normal close when the user
// hangs up, its abnormal close when the line drops; each is one of the
// locked month file edits (MonthFileEdits.h). Failures are silent (the
// result only tells tests and callers whether the file was written).
class OnlineRecordWriter
{
public:
    // `recordFolder` ends with '/'; empty means RecordFolder() at each call.
    explicit OnlineRecordWriter(const ILocalClock& clock = SystemClock(),
                                std::string recordFolder = {});

    // Inserts the newest ITEM (user, start time, the line's IP address) at
    // the top of this month's file, creating the file when missing.
    bool OpenOnlineRecord(const std::string& user);

    // Closes the top ITEM of this month's file as "正常断开" with the traffic
    // of the first listed connection, only while that ITEM is still open.
    bool CloseOnlineRecord();

    // Closes the top ITEM as "非法断开" (no traffic), only while it is open.
    bool MarkOnlineRecordDropped();

private:
    struct Traffic
    {
        std::string sent;     // bytes sent, decimal; empty when unknown
        std::string received; // bytes received
    };
    std::string Folder() const;
    // Closes the top ITEM with `reason`; a normal close also writes `traffic`.
    bool CloseThisMonthsTop(const std::string& reason, const Traffic* traffic);

    const ILocalClock& m_clock;
    std::string m_folder;
};

} // namespace records
