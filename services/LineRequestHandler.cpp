#include "services/LineRequestHandler.h"

namespace lined {

using namespace ras;
using namespace ras::line;

namespace {

std::uint32_t Delay(std::uint64_t ms, std::uint32_t (LineEngine::*set)(std::chrono::milliseconds),
                    LineEngine& engine)
{
    if (ms > static_cast<std::uint64_t>(LineEngine::kMaxDelay.count()))
        return kErrorInvalidParameter;
    return (engine.*set)(std::chrono::milliseconds(static_cast<std::int64_t>(ms)));
}

} // namespace

Response HandleRequest(LineEngine& engine, const Request& r)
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
        out.result = engine.AddAccount(r.name, r.password);
        break;
    case Op::RemoveAccount:
        out.result = engine.RemoveAccount(r.name);
        break;
    case Op::SetDevices:
        out.result = engine.SetDevices(r.devices);
        break;
    case Op::SetDialDelay:
        out.result = Delay(r.value, &LineEngine::SetDialDelay, engine);
        break;
    case Op::SetHangUpDelay:
        out.result = Delay(r.value, &LineEngine::SetHangUpDelay, engine);
        break;
    case Op::SetTrafficRate:
        out.result = engine.SetTrafficRate(r.value);
        break;
    case Op::FailNextDials:
        out.result = engine.FailNextDials(r.count, r.flags, r.withHandle);
        break;
    case Op::DropConnection:
        out.result = engine.DropConnection(r.handle);
        break;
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

std::string Refusal(std::string_view payload, DecodeResult decoded)
{
    return EncodeRefusal(payload, decoded == DecodeResult::UnknownOp ? kErrorInvalidFunction
                                                                     : kErrorInvalidParameter);
}

DecodeResult AnswerPayload(LineEngine& engine, std::string_view payload, Request& request,
                           std::string& answer)
{
    const DecodeResult decoded = DecodeRequest(payload, request);
    answer = decoded == DecodeResult::Ok ? EncodeResponse(HandleRequest(engine, request))
                                         : Refusal(payload, decoded);
    return decoded;
}

} // namespace lined
