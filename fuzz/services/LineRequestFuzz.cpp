// Arbitrary bytes as one request payload: the decoder must refuse damage
// without crashing, a decoded request must encode back to the same bytes,
// and the answer must be a response the client can read.
#include "platform/ras/LineProtocol.h"
#include "services/LineEngine.h"
#include "services/LineRequestHandler.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace ras;
using lined::LineEngine;
using namespace ras::line;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static LineEngine engine; // memory only
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    Request request;
    std::string answer;
    const DecodeResult decoded = lined::AnswerPayload(engine, payload, request, answer);
    // A delay set by one input must not make the next input's dial wait.
    engine.SetDialDelay(std::chrono::milliseconds(0));
    engine.SetHangUpDelay(std::chrono::milliseconds(0));
    engine.FailNextDials(0, 0, false);

    if (decoded == DecodeResult::Ok && EncodeRequest(request) != payload)
        std::abort();
    Response response;
    if (!DecodeResponse(answer, response))
        std::abort();
    if (payload.size() >= 5 && response.id != request.id && decoded == DecodeResult::Ok)
        std::abort();
    if (decoded == DecodeResult::Malformed && response.result != kErrorInvalidParameter)
        std::abort();
    return 0;
}
