#pragma once

#include <array>
#include <string>

namespace settings {

// The proxy in effect as the page shows it: "%d.%d.%d.%d:%d" read from the
// proxy text; numbers missing from the text are 0.
struct ProxyNumbers
{
    std::array<int, 4> address{};
    int port = 0;
};
ProxyNumbers ReadProxyText(const std::string& text);

enum class ProxyRefusal
{
    None,
    EmptyAddress,
    EmptyPort,
    PortOutOfRange,
};

// The checks of an apply with the box on, in their order. `port` is the
// port box's text with its blanks trimmed.
ProxyRefusal CheckProxyInput(bool addressBlank, const std::string& port);
// The message for a refusal (CP936); empty for None.
std::string RefusalText(ProxyRefusal refusal);

// "查询IE的代理失败!", shown when the proxy in effect cannot be read.
std::string QueryFailedText();

// The desktop's proxy for the dial-up connection. Texts are "host:port".
class IConnectionProxy
{
public:
    virtual ~IConnectionProxy() = default;
    // The proxy in effect, "" when there is none; false when it cannot be
    // read.
    virtual bool Query(std::string& proxy) = 0;
    virtual bool EnableConnectionProxy(const std::string& entry, const std::string& proxy) = 0;
    // Direct connections only; the host and port stay as they were.
    virtual bool DisableConnectionProxy(const std::string& entry) = 0;
};

// Blanks trimmed from both ends.
std::string Trimmed(const std::string& text);

} // namespace settings
