#pragma once

#include "platform/ras/LineProtocol.h"
#include "services/LineEngineInterface.h"

namespace lined {

// Carries out one decoded request on the engine. Subscribe, Notify and
// Shutdown need the server and are not handled here (kErrorInvalidFunction);
// the simulation's own requests answer kErrorNotSupported on an engine
// without a simulation.
ras::line::Response HandleRequest(ILineEngine& engine, const ras::line::Request& request);

// The framed answer to an EnumConnections request, written from the engine
// into `frame` (which keeps its room for the next listing).
void AnswerListing(ILineEngine& engine, const ras::line::Request& request, std::string& frame);

// The answer to a payload that did not decode (`decoded` is not Ok): an
// unknown operation or damage, with the payload's tag and id when readable.
std::string Refusal(std::string_view payload, ras::line::DecodeResult decoded);

// What the service answers to one request payload: the encoded response, or
// a refusal for a payload that does not decode. `request` is the decoded
// request when the result is Ok.
ras::line::DecodeResult AnswerPayload(ILineEngine& engine, std::string_view payload,
                                      ras::line::Request& request, std::string& answer);

} // namespace lined
