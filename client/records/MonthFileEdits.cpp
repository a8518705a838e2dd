#include "client/records/MonthFileEdits.h"

#include "client/records/RecordFileLock.h"

#include <algorithm>
#include <mutex>

namespace records {
namespace {

// The month file of the edits that read it whole. Kept, with its buffers,
// from one edit to the next, so that a month file of some megabytes is not
// paged into fresh memory at every close, and what one close proved of the
// file need not be checked again by the next. Only used under
// RecordFilesMutex().
RecordFile& EditedFile()
{
    static RecordFile file;
    return file;
}

} // namespace

bool InsertFirstEntry(const std::string& path, RecordEntry entry)
{
    std::lock_guard lock(RecordFilesMutex());
    // Only the head is read; the rest goes from the old file to the new one
    // unread, and the old file is closed on return.
    RecordFile file;
    // Whether the rest is well-formed does not matter: the new entry goes
    // first either way. Writing over a file that could not be read would
    // replace every entry it holds with this one.
    if (file.LoadTop(path, RecordFile::Verdict::Head) == RecordFile::Status::Unreadable)
        return false;
    file.InsertFirst(std::move(entry));
    return file.Save(path);
}

bool CloseTopEntry(const std::string& path, std::string_view endTime, std::string_view reason,
                   const std::string* send, const std::string* recv)
{
    std::lock_guard lock(RecordFilesMutex());
    RecordFile& file = EditedFile();
    if (file.LoadTop(path) != RecordFile::Status::WellFormed)
        return false;
    if (!file.CloseTop(endTime, reason, send, recv))
        return false;
    return file.Save(path);
}

bool DeleteEntry(const std::string& path, const RecordEntry& entry)
{
    std::lock_guard lock(RecordFilesMutex());
    RecordFile& file = EditedFile();
    if (file.Load(path) != RecordFile::Status::WellFormed)
        return false;
    const std::vector<RecordEntry>& entries = file.Entries();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const RecordEntry& e) {
        return e.user == entry.user && e.startTime == entry.startTime &&
               e.endTime == entry.endTime && e.ip == entry.ip;
    });
    if (found == entries.end())
        return false;
    file.Erase(static_cast<std::size_t>(found - entries.begin()));
    return file.Save(path);
}

} // namespace records
