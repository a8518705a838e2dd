#include "Url.h"

#include <charconv>

namespace http {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

struct Scheme
{
    std::string_view name;
    Service service;
    std::uint16_t port;
};

constexpr Scheme kSchemes[] = {
    {"http", Service::Http, 80},
    {"https", Service::Https, 443},
    {"ftp", Service::Ftp, 21},
    {"file", Service::File, 0},
};

bool ParsePort(std::string_view text, std::uint16_t& port)
{
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Splits "server[:port]" (a bracketed IPv6 literal keeps its colons).
bool SplitAuthority(std::string_view authority, Url& url)
{
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::size_t colon = authority.rfind(':');
    std::size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        if (!ParsePort(authority.substr(colon + 1), url.port))
            return false;
        authority = authority.substr(0, colon);
    }
    url.server = std::string(authority);
    return !url.server.empty();
}

} // namespace

bool ParseUrl(std::string_view text, Url& url)
{
    url = Url{};
    std::size_t sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0)
        return false;
    Url parsed;
    for (const Scheme& scheme : kSchemes) {
        if (EqualsNoCase(text.substr(0, sep), scheme.name)) {
            parsed.service = scheme.service;
            parsed.port = scheme.port;
        }
    }
    if (parsed.service == Service::Unknown)
        return false;
    std::string_view rest = text.substr(sep + 3);
    std::size_t slash = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) {
        std::string_view object = rest.substr(slash);
        parsed.object = object.front() == '/' ? std::string(object) : "/" + std::string(object);
    }
    if (!SplitAuthority(authority, parsed))
        return false;
    url = std::move(parsed);
    return true;
}

} // namespace http
