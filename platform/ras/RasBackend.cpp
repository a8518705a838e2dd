#include "platform/ras/LineBackend.h"
#include "platform/ras/RasApi.h"
#include "platform/system/ProgramFolder.h"

#include <mutex>

namespace ras {
namespace {

struct Backend
{
    std::mutex mutex;
    std::shared_ptr<RasService> current;
    std::shared_ptr<RasService> standard; // the line-service client, made once
    // Replaced backends stay alive: a caller may still hold the reference
    // that Ras() handed out.
    std::vector<std::shared_ptr<RasService>> retired;
};

Backend& TheBackend()
{
    static Backend backend;
    return backend;
}

} // namespace

RasService& Ras()
{
    Backend& b = TheBackend();
    std::lock_guard lock(b.mutex);
    if (!b.current) {
        if (!b.standard)
            b.standard = std::make_shared<LineServiceClient>(
                LineClientOptions(ReadLineBackend(sys::ProgramFolder() + "Korvanel.ini")));
        b.current = b.standard;
    }
    return *b.current;
}

void SetRasService(std::shared_ptr<RasService> service)
{
    Backend& b = TheBackend();
    std::lock_guard lock(b.mutex);
    if (b.current && b.current != b.standard)
        b.retired.push_back(std::move(b.current));
    b.current = std::move(service);
}

} // namespace ras
