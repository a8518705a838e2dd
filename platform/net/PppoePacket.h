#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// PPPoE discovery packets (RFC 2516): the PADI a host broadcasts and the
// PADO an access concentrator answers with. No session is started.
namespace net::pppoe {

using Mac = std::array<std::uint8_t, 6>;

inline constexpr std::uint16_t kEtherTypeDiscovery = 0x8863;
inline constexpr std::uint8_t kVerType = 0x11; // version 1, type 1
inline constexpr std::uint8_t kCodePadi = 0x09;
inline constexpr std::uint8_t kCodePado = 0x07;
inline constexpr std::size_t kEthernetHeader = 14;
inline constexpr std::size_t kPppoeHeader = 6;
inline constexpr std::size_t kMaxPayload = 1494; // a 1,500-byte frame less the PPPoE header

// Tag types.
inline constexpr std::uint16_t kTagEndOfList = 0x0000;
inline constexpr std::uint16_t kTagServiceName = 0x0101;
inline constexpr std::uint16_t kTagAcName = 0x0102;
inline constexpr std::uint16_t kTagHostUniq = 0x0103;
inline constexpr std::uint16_t kTagServiceNameError = 0x0201;
inline constexpr std::uint16_t kTagAcSystemError = 0x0202;
inline constexpr std::uint16_t kTagGenericError = 0x0203;

// A PADI frame from `source` to the broadcast address asking for
// `service` (empty: any service) with `hostUniq` to match the answers.
std::vector<std::uint8_t> BuildPadi(const Mac& source, std::span<const std::uint8_t> hostUniq,
                                    const std::string& service = {});

struct Pado
{
    Mac concentrator{};                // the answer's source address
    std::string acName;                // bytes as sent (UTF-8 by the RFC)
    std::vector<std::string> services; // every Service-Name tag, in order
};

enum class Rejection
{
    None,
    TooShort,      // shorter than the Ethernet and PPPoE headers
    NotDiscovery,  // another Ethernet type
    NotForUs,      // destination is not our address
    BadSource,     // source is a group address
    BadVersion,    // version or type not 1
    NotPado,       // another code
    HasSession,    // a discovery packet with a session id
    LengthPastEnd, // the PPPoE length runs past the frame
    TagPastEnd,    // a tag header or value runs past the payload
    WrongHostUniq, // not the answer to our PADI
    NoAcName,      // an offer without the AC-Name tag
    ErrorTag       // the concentrator reported an error instead
};

// Reads a received frame as the PADO that answers our PADI (sent from
// `host` with `hostUniq`). Every length and tag is checked against the
// packet's end; anything else is rejected with its reason.
std::optional<Pado> ParsePado(std::span<const std::uint8_t> frame, const Mac& host,
                              std::span<const std::uint8_t> hostUniq, Rejection* why = nullptr);

// "00-1A-2B-3C-4D-5E".
std::string MacText(const Mac& mac);

} // namespace net::pppoe
