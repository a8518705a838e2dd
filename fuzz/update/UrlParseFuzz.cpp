// The URL splitting on arbitrary text: no crash, and what it accepts is
// whole: a known service, a server, an object that starts with '/', a port.
#include "platform/http/Url.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    http::Url url;
    bool ok = http::ParseUrl(text, url);
    bool sound = ok ? url.service != http::Service::Unknown && !url.server.empty() &&
                          !url.object.empty() && url.object.front() == '/' &&
                          (url.port != 0 || url.service == http::Service::File) &&
                          url.server.find('/') == std::string::npos
                    : url.service == http::Service::Unknown && url.server.empty();
    if (!sound) {
        std::fprintf(stderr, "unsound split of \"%.*s\"\n", static_cast<int>(size), text.data());
        std::abort();
    }
    return 0;
}
