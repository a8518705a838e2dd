#include "client/settings/ProxyRules.h"

#include "platform/codepage/Codepage.h"

using namespace cp936::literals;

namespace settings {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One "%d" at `at`: blanks, a sign, digits. False (nothing read) when there
// are no digits.
bool ReadNumber(const std::string& text, std::size_t& at, int& value)
{
    std::size_t i = at;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || !IsDigit(text[i]))
        return false;
    long long number = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        if (number < 100000000)
            number = number * 10 + (text[i] - '0');
    value = static_cast<int>(negative ? -number : number);
    at = i;
    return true;
}

} // namespace

ProxyNumbers ReadProxyText(const std::string& text)
{
    ProxyNumbers numbers;
    constexpr char separators[] = {'.', '.', '.', ':'};
    std::size_t at = 0;
    for (int i = 0; i < 5; ++i) {
        int& field = i < 4 ? numbers.address[static_cast<std::size_t>(i)] : numbers.port;
        if (!ReadNumber(text, at, field))
            break;
        if (i == 4)
            break;
        if (at >= text.size() || text[at] != separators[i])
            break;
        ++at;
    }
    if (numbers.port < 0)
        numbers.port = 0;
    return numbers;
}

ProxyRefusal CheckProxyInput(bool addressBlank, const std::string& port)
{
    if (addressBlank)
        return ProxyRefusal::EmptyAddress;
    if (port.empty())
        return ProxyRefusal::EmptyPort;
    long long value = 0;
    std::size_t at = 0;
    for (; at < port.size() && IsDigit(port[at]); ++at)
        if (value <= 65535)
            value = value * 10 + (port[at] - '0');
    if (value > 65535)
        return ProxyRefusal::PortOutOfRange;
    return ProxyRefusal::None;
}

std::string RefusalText(ProxyRefusal refusal)
{
    switch (refusal) {
    case ProxyRefusal::EmptyAddress:
        return "IP地址不能为空！"_gbk;
    case ProxyRefusal::EmptyPort:
        return "端口号不能为空！"_gbk;
    case ProxyRefusal::PortOutOfRange:
        return "端口号取值范围为0~65535，请输入正确的端口号！"_gbk;
    case ProxyRefusal::None:
        break;
    }
    return {};
}

std::string QueryFailedText()
{
    return "查询IE的代理失败!"_gbk;
}

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace settings
