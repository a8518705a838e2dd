#pragma once

#include "client/records/LocalClock.h"
#include "client/records/RecordFileLock.h"
#include "client/records/RecordPaths.h"

#include <mutex>
#include <string>

namespace records {

// Where the online records live and what they are read and written with:
// the record folder (ending in '/'), the local clock and the one
// record-file lock. Every reader and writer of the month files is handed
// the client's one store.
class RecordStore
{
public:
    explicit RecordStore(std::string folder = RecordFolder(),
                         const ILocalClock& clock = SystemClock())
        : m_folder(std::move(folder)), m_clock(clock)
    {
    }

    const std::string& Folder() const { return m_folder; }
    const ILocalClock& Clock() const { return m_clock; }
    // Held for the whole of one load-edit-save of any month file.
    std::mutex& Lock() const { return RecordFilesMutex(); }

private:
    std::string m_folder;
    const ILocalClock& m_clock;
};

} // namespace records
