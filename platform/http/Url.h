#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace http {

// The kinds of service a URL may name; only Http is ever fetched.
enum class Service
{
    Unknown,
    Http,
    Https,
    Ftp,
    File
};

// A URL split the way the framework's URL parser splits it.
struct Url
{
    Service service = Service::Unknown;
    std::string server;
    std::string object = "/"; // path and query, "/" when the URL has none
    std::uint16_t port = 0;   // the scheme's port when the URL names none (http: 80)
};

// Splits "service://[user[:password]@]server[:port][/object]". False, with
// the service Unknown, when the text is empty or malformed (no "://", no
// server, a port that is not a number from 1 to 65535).
bool ParseUrl(std::string_view text, Url& url);

} // namespace http
