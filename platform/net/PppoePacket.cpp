#include "platform/net/PppoePacket.h"

#include <algorithm>
#include <cstdio>

namespace net::pppoe {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

std::uint16_t Get16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void PutTag(std::vector<std::uint8_t>& out, std::uint16_t type, std::span<const std::uint8_t> value)
{
    Put16(out, type);
    Put16(out, static_cast<std::uint16_t>(value.size()));
    for (const std::uint8_t byte : value)
        out.push_back(byte);
}

std::optional<Pado> Reject(Rejection reason, Rejection* why)
{
    if (why != nullptr)
        *why = reason;
    return std::nullopt;
}

} // namespace

std::vector<std::uint8_t> BuildPadi(const Mac& source, std::span<const std::uint8_t> hostUniq,
                                    const std::string& service)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(kEthernetHeader + kPppoeHeader + 8 + service.size() + hostUniq.size());
    for (int i = 0; i < 6; ++i)
        frame.push_back(0xff);
    for (const std::uint8_t byte : source)
        frame.push_back(byte);
    Put16(frame, kEtherTypeDiscovery);
    frame.push_back(kVerType);
    frame.push_back(kCodePadi);
    Put16(frame, 0); // session id
    const std::size_t lengthAt = frame.size();
    Put16(frame, 0);
    const std::size_t payloadAt = frame.size();
    const auto* name = reinterpret_cast<const std::uint8_t*>(service.data());
    PutTag(frame, kTagServiceName, {name, service.size()});
    if (!hostUniq.empty())
        PutTag(frame, kTagHostUniq, hostUniq);
    const auto length = static_cast<std::uint16_t>(frame.size() - payloadAt);
    frame[lengthAt] = static_cast<std::uint8_t>(length >> 8);
    frame[lengthAt + 1] = static_cast<std::uint8_t>(length & 0xff);
    return frame;
}

std::optional<Pado> ParsePado(std::span<const std::uint8_t> frame, const Mac& host,
                              std::span<const std::uint8_t> hostUniq, Rejection* why)
{
    if (why != nullptr)
        *why = Rejection::None;
    if (frame.size() < kEthernetHeader + kPppoeHeader)
        return Reject(Rejection::TooShort, why);
    if (Get16(frame, 12) != kEtherTypeDiscovery)
        return Reject(Rejection::NotDiscovery, why);
    if (!std::equal(host.begin(), host.end(), frame.begin()))
        return Reject(Rejection::NotForUs, why);
    Pado pado;
    std::copy_n(frame.begin() + 6, 6, pado.concentrator.begin());
    if ((pado.concentrator[0] & 0x01) != 0)
        return Reject(Rejection::BadSource, why);
    const std::span<const std::uint8_t> pppoe = frame.subspan(kEthernetHeader);
    if (pppoe[0] != kVerType)
        return Reject(Rejection::BadVersion, why);
    if (pppoe[1] != kCodePado)
        return Reject(Rejection::NotPado, why);
    if (Get16(pppoe, 2) != 0)
        return Reject(Rejection::HasSession, why);
    const std::size_t length = Get16(pppoe, 4);
    // Ethernet pads short frames, so the payload may end before the frame.
    if (length > pppoe.size() - kPppoeHeader)
        return Reject(Rejection::LengthPastEnd, why);
    const std::span<const std::uint8_t> payload = pppoe.subspan(kPppoeHeader, length);

    bool acName = false;
    bool uniqMatches = hostUniq.empty();
    for (std::size_t at = 0; at < payload.size();) {
        if (payload.size() - at < 4)
            return Reject(Rejection::TagPastEnd, why);
        const std::uint16_t type = Get16(payload, at);
        const std::size_t size = Get16(payload, at + 2);
        at += 4;
        if (size > payload.size() - at)
            return Reject(Rejection::TagPastEnd, why);
        const std::span<const std::uint8_t> value = payload.subspan(at, size);
        at += size;
        const std::string text(value.begin(), value.end());
        switch (type) {
        case kTagEndOfList:
            at = payload.size();
            break;
        case kTagAcName:
            if (!acName)
                pado.acName = text;
            acName = true;
            break;
        case kTagServiceName:
            pado.services.push_back(text);
            break;
        case kTagHostUniq:
            uniqMatches = std::equal(value.begin(), value.end(), hostUniq.begin(), hostUniq.end());
            break;
        case kTagServiceNameError:
        case kTagAcSystemError:
        case kTagGenericError:
            return Reject(Rejection::ErrorTag, why);
        default:
            break; // other tags (cookies, vendor data) are not ours to read
        }
    }
    if (!uniqMatches)
        return Reject(Rejection::WrongHostUniq, why);
    if (!acName)
        return Reject(Rejection::NoAcName, why);
    return pado;
}

std::string MacText(const Mac& mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

} // namespace net::pppoe
