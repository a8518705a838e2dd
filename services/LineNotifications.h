#pragma once

#include "platform/ras/RasApi.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lined {

// The one-shot connection notifications of a line engine. Not locked: the
// engine calls it under its own lock and runs what it collects after
// unlocking, so that no callback runs under the lock.
class LineNotifications
{
public:
    static constexpr std::size_t kMaxNotifications = 4096;

    using NotifyFn = std::function<void()>;
    using Fired = std::vector<NotifyFn>;

    // kErrorInvalidParameter for an unknown flag, no callback or no
    // connection. A connection that has `ended` is told at once (into
    // `fired`) when the disconnection is asked for. A repeated (owner, key,
    // conn, flags) replaces the earlier callback.
    std::uint32_t Add(std::uint64_t owner, std::uint64_t key, ras::HRASCONN conn,
                      std::uint32_t flags, NotifyFn fire, bool ended, Fired& fired);
    // Hands back the owner's callbacks, to be destroyed outside the lock.
    std::vector<NotifyFn> RemoveOwner(std::uint64_t owner);
    // Moves the callbacks waiting for `flag` of `handle` into `fired`.
    void Collect(ras::HRASCONN handle, std::uint32_t flag, Fired& fired);

    static void RunAll(Fired& fired);

private:
    struct Notification
    {
        std::uint64_t owner = 0;
        std::uint64_t key = 0;
        ras::HRASCONN conn = 0;
        std::uint32_t flags = 0;
        NotifyFn fire;
    };

    std::vector<Notification> m_list;
};

} // namespace lined
