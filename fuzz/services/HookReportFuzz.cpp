// Arbitrary bytes as one hook report: the decoder must refuse damage
// without crashing, and a report it accepts must encode within the read
// limit and decode back to itself.
#include "services/pppd/HookReport.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    pppd::HookReport report;
    if (!pppd::DecodeHookReport(bytes, report))
        return 0;
    const std::string encoded = pppd::EncodeHookReport(report);
    if (encoded.size() > pppd::kMaxHookReportBytes)
        std::abort();
    pppd::HookReport again;
    if (!pppd::DecodeHookReport(encoded, again) || !(again == report))
        std::abort();
    return 0;
}
