#include "library/StatusTexts.h"

#include "platform/codepage/Codepage.h"

namespace halvex::texts {

using namespace cp936::literals;

namespace {

// As "%d" prints it: a number past INT_MAX shows as the negative one.
std::string ErrorNumber(std::uint32_t error)
{
    return std::to_string(static_cast<std::int32_t>(error));
}

} // namespace

const std::string& Connecting()
{
    static const std::string text = "正在连接拨号网络,请稍候..."_gbk;
    return text;
}

const std::string& ConnectError()
{
    static const std::string text = "连接错误!\r\n"_gbk;
    return text;
}

const std::string& Connected()
{
    static const std::string text = "已经成功地建立了连接"_gbk;
    return text;
}

const std::string& Disconnecting()
{
    static const std::string text = "正在断开当前的拨号连接，请稍候..."_gbk;
    return text;
}

const std::string& ConnectionClosed()
{
    static const std::string text = "网络连接已经关闭"_gbk;
    return text;
}

const std::string& Welcome()
{
    static const std::string text = "欢迎使用ADSL拨号客户端"_gbk;
    return text;
}

std::string EnumDevicesFailed(std::uint32_t error)
{
    return "RasEnumDevices failed: Error "_gbk + ErrorNumber(error);
}

const std::string& NoPppoeDriver()
{
    static const std::string text = "没有检测到PPPOE驱动，请先安装PPPOE驱动!"_gbk;
    return text;
}

std::string CreateEntryFailed(std::uint32_t error)
{
    static const std::string prefix = "建立默认拨号连接失败: Error "_gbk;
    return prefix + ErrorNumber(error);
}

const std::string& NetworkKindText(int kind)
{
    static const std::string kinds[] = {"网络未连接"_gbk, "采用RAS拨号连接上网"_gbk,
                                        "采用网卡通过局域网上网"_gbk, "使用代理服务器上网"_gbk};
    static const std::string none;
    if (kind < 0 || kind > 3)
        return none;
    return kinds[kind];
}

} // namespace halvex::texts
