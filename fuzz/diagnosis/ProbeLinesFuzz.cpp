// The probe's output as the client reads it: any bytes give rows or none,
// and escaping round-trips.
#include "client/diagnosis/ProbeLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const diagnosis::ConcentratorOutcome outcome = diagnosis::ReadProbeOutput(text, 0);
    if (!outcome.ran)
        std::abort();
    if (diagnosis::UnescapeField(diagnosis::EscapeField(text)) != text)
        std::abort();
    return 0;
}
