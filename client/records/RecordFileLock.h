#pragma once

#include <mutex>

namespace records {

// The one lock of every load-edit-save of any online record file in the
// process: the connection machinery and the record windows both hold it for
// the whole of one edit, so that two edits of a month file never interleave.
std::mutex& RecordFilesMutex();

} // namespace records
