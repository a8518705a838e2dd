/*
 * Builds the mutex on the first call, once even when threads race.
 */
#include "client/records/RecordFileLock.h"

namespace records {

std::mutex& RecordFilesMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace records
