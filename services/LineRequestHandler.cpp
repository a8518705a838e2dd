#include "services/LineRequestHandler.h"

#include "services/LineSimulation.h"

namespace lined {

using namespace ras;
using namespace ras::line;

namespace {

std::uint32_t Delay(std::uint64_t ms,
                    std::uint32_t (ILineSimulation::*set)(std::chrono::milliseconds),
                    ILineSimulation& line)
{
    if (ms > static_cast<std::uint64_t>(ILineSimulation::kMaxDelay.count()))
        return kErrorInvalidParameter;
    return (line.*set)(std::chrono::milliseconds(static_cast<std::int64_t>(ms)));
}

// The requests only the simulation answers.
std::uint32_t Simulate(ILineSimulation& line, const Request& r)
{
    switch (r.op) {
    case Op::AddAccount:
        return line.AddAccount(r.name, r.password);
    case Op::RemoveAccount:
        return line.RemoveAccount(r.name);
    case Op::SetDevices:
        return line.SetDevices(r.devices);
    case Op::SetDialDelay:
        return Delay(r.value, &ILineSimulation::SetDialDelay, line);
    case Op::SetHangUpDelay:
        return Delay(r.value, &ILineSimulation::SetHangUpDelay, line);
    case Op::SetTrafficRate:
        return line.SetTrafficRate(r.value);
    case Op::FailNextDials:
        return line.FailNextDials(r.count, r.flags, r.withHandle);
    case Op::DropConnection:
        return line.DropConnection(r.handle);
    case Op::SetEcho:
        if (r.value > static_cast<std::uint64_t>(ILineSimulation::kMaxDelay.count()))
            return kErrorInvalidParameter;
        return line.SetEcho(std::chrono::milliseconds(static_cast<std::int64_t>(r.value)), r.count);
    case Op::StallLine:
        return line.StallLine(r.name);
    default:
        return kErrorInvalidFunction;
    }
}

} // namespace

Response HandleRequest(ILineEngine& engine, const Request& r)
{
    Response out;
    out.op = r.op;
    out.id = r.id;
    switch (r.op) {
    case Op::EnumConnections: {
        std::size_t count = 0;
        out.result = engine.EnumConnections(static_cast<std::size_t>(r.value), out.conns, count);
        out.count = count;
        break;
    }
    case Op::GetProjectionInfo:
        out.result = engine.GetProjectionInfo(r.handle, out.ip);
        break;
    case Op::Dial:
        out.result = engine.Dial({r.name, r.user, r.password}, out.handle);
        break;
    case Op::HangUp:
        out.result = engine.HangUp(r.handle);
        break;
    case Op::GetConnectStatus:
        out.result = engine.GetConnectStatus(r.handle, out.status);
        break;
    case Op::EnumDevices:
        out.result = engine.EnumDevices(out.devices);
        break;
    case Op::ValidateEntryName:
        out.result = engine.ValidateEntryName(r.name);
        break;
    case Op::SetEntryProperties:
        out.result = engine.SetEntryProperties(r.name, r.entry);
        break;
    case Op::GetEntryProperties:
        out.result = engine.GetEntryProperties(r.name, out.entry);
        break;
    case Op::GetConnectionStatistics:
        out.result = engine.GetConnectionStatistics(r.handle, out.stats);
        break;
    case Op::AddAccount:
    case Op::RemoveAccount:
    case Op::SetDevices:
    case Op::SetDialDelay:
    case Op::SetHangUpDelay:
    case Op::SetTrafficRate:
    case Op::FailNextDials:
    case Op::DropConnection:
    case Op::SetEcho:
    case Op::StallLine: {
        ILineSimulation* line = engine.Simulation();
        out.result = line != nullptr ? Simulate(*line, r) : kErrorNotSupported;
        break;
    }
    case Op::Snapshot:
        out.snapshot = engine.Snapshot();
        out.result = kSuccess;
        break;
    case Op::Subscribe:
    case Op::Notify:
    case Op::Shutdown:
        out.result = kErrorInvalidFunction;
        break;
    }
    return out;
}

void AnswerListing(ILineEngine& engine, const Request& request, std::string& frame)
{
    ListingEncoder out(frame, request.id);
    std::size_t count = 0;
    const std::uint32_t result =
        engine.ListConnections(static_cast<std::size_t>(request.value), out, count);
    if (result != kSuccess)
        out.Clear();
    out.Finish(result, count);
}

std::string Refusal(std::string_view payload, DecodeResult decoded)
{
    return EncodeRefusal(payload, decoded == DecodeResult::UnknownOp ? kErrorInvalidFunction
                                                                     : kErrorInvalidParameter);
}

DecodeResult AnswerPayload(ILineEngine& engine, std::string_view payload, Request& request,
                           std::string& answer)
{
    const DecodeResult decoded = DecodeRequest(payload, request);
    if (decoded != DecodeResult::Ok) {
        answer = Refusal(payload, decoded);
    } else if (request.op == Op::EnumConnections) {
        AnswerListing(engine, request, answer);
        answer.erase(0, 4); // the frame's length
    } else {
        answer = EncodeResponse(HandleRequest(engine, request));
    }
    return decoded;
}

} // namespace lined
