#include "platform/net/ConnectedState.h"

#include "platform/net/SystemConnectedState.h"

#include <mutex>

namespace net {
namespace {

std::mutex g_sourceMutex;
std::shared_ptr<IConnectedStateSource> g_source; // null: the system's own

std::shared_ptr<IConnectedStateSource> CurrentSource()
{
    std::lock_guard lock(g_sourceMutex);
    if (!g_source)
        g_source = std::make_shared<SystemConnectedState>();
    return g_source;
}

} // namespace

bool InternetGetConnectedState(std::uint32_t& flags)
{
    flags = 0;
    // The source is held only for this call, so a replacement meanwhile
    // cannot pull it away from under a running query.
    std::shared_ptr<IConnectedStateSource> source = CurrentSource();
    std::uint32_t found = 0;
    if (!source->Query(found))
        return false;
    flags = found;
    return true;
}

void SetConnectedStateSource(std::shared_ptr<IConnectedStateSource> source)
{
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

} // namespace net
