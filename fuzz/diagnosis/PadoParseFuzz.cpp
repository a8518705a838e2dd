// A received frame read as the answer to our discovery: whatever the line
// sends, the reader stays inside the frame and an accepted offer is whole.
#include "platform/net/PppoePacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace net::pppoe;
    const Mac host = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    // The first byte chooses how long our Host-Uniq was (0 to 15 bytes).
    const std::size_t uniqSize = size > 0 ? data[0] % 16 : 0;
    const std::uint8_t uniq[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::span<const std::uint8_t> frame(data + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    Rejection why = Rejection::None;
    const auto pado = ParsePado(frame, host, {uniq, uniqSize}, &why);
    if (pado.has_value() != (why == Rejection::None))
        std::abort();
    if (pado && pado->acName.size() + 20 > frame.size())
        std::abort(); // the name cannot be longer than the frame holds
    return 0;
}
