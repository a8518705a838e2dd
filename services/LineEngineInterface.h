#pragma once

#include "platform/ras/LineProtocol.h"
#include "platform/ras/LineSnapshot.h"
#include "platform/ras/RasApi.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lined {

class ILineSimulation;

// What the line service serves: the remote-access operations, the
// notifications its subscribers register and a snapshot for showing. The
// simulation is one engine; an engine that drives a real line is another.
class ILineEngine : public ras::RasService
{
public:
    // Callback form of ConnectionNotification: `fire` runs once, on the
    // thread that caused the change, outside the engine's lock. A repeated
    // (owner, key, conn, flags) registration replaces the earlier one.
    using NotifyFn = std::function<void()>;
    virtual std::uint32_t AddNotification(std::uint64_t owner, std::uint64_t key,
                                          ras::HRASCONN conn, std::uint32_t flags,
                                          NotifyFn fire) = 0;
    virtual void RemoveNotifications(std::uint64_t owner) = 0;

    // The event form, through AddNotification; one registration per event.
    std::uint32_t ConnectionNotification(ras::HRASCONN conn, std::uint32_t flags,
                                         std::shared_ptr<sys::AutoResetEvent> event) override
    {
        if (!event)
            return ras::kErrorInvalidParameter;
        const auto key = reinterpret_cast<std::uintptr_t>(event.get());
        return AddNotification(0, key, conn, flags, [event] { event->Set(); });
    }

    // EnumConnections for the service's answer: the connections go
    // straight into `out`, with the results and rules of EnumConnections.
    virtual std::uint32_t ListConnections(std::size_t capacity, ras::line::ListingEncoder& out,
                                          std::size_t& count)
    {
        std::vector<ras::RasConn> conns;
        const std::uint32_t result = EnumConnections(capacity, conns, count);
        for (const auto& c : conns)
            out.Add(c.handle, c.entryName, c.deviceType, c.deviceName);
        return result;
    }

    virtual ras::LineSnapshot Snapshot() = 0;

    // Ends pending dials with kErrorRasmanCannotInitialize and refuses new
    // ones (the service is shutting down).
    virtual void Stop() = 0;

    // The operator's side and the line's behaviour; null when the engine
    // drives a real line, which has neither.
    virtual ILineSimulation* Simulation() { return nullptr; }
};

} // namespace lined
