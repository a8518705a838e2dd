#pragma once

#include "client/records/RecordFile.h"

#include <string>
#include <string_view>

namespace records {

// The load-edit-save operations on one month file. Each holds
// RecordFilesMutex() for its whole run, so no two of them, from any thread,
// interleave on a file.

// Puts `entry` at the top of the file, creating the file when missing; a
// file that exists but cannot be read is left alone (false).
bool InsertFirstEntry(const std::string& path, RecordEntry entry);

// Closes the file's top entry (RecordFile::CloseTop) when the file is
// well-formed and that entry is still open; false when nothing was written.
bool CloseTopEntry(const std::string& path, std::string_view endTime, std::string_view reason,
                   const std::string* send = nullptr, const std::string* recv = nullptr);

// Deletes the first entry with the same user, start, end and address as
// `entry`, when the file is well-formed; false when none was deleted.
bool DeleteEntry(const std::string& path, const RecordEntry& entry);

} // namespace records
