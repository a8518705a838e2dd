#include "platform/codepage/Codepage.h"
#include "platform/ras/RasApi.h"

#include <map>

namespace ras {
namespace {

using namespace cp936::literals;

// Every number the layer returns, with the reason the user reads.
const std::map<std::uint32_t, std::string>& ErrorTexts()
{
    static const std::map<std::uint32_t, std::string> texts = {
        {kSuccess, "操作成功完成。"_gbk},
        {kErrorInvalidFunction, "远程访问服务不支持这个请求。"_gbk},
        {kErrorInvalidHandle, "连接句柄无效，该连接已经不存在。"_gbk},
        {kErrorNotEnoughMemory, "远程访问服务的容量已满，请先断开一些连接。"_gbk},
        {kErrorNotSupported, "线路服务的这种工作方式不支持这个请求。"_gbk},
        {kErrorRequestNotAccepted, "线路服务的客户已满，暂时不能接受新的连接，请稍后再试。"_gbk},
        {kErrorInvalidParameter, "参数不正确或过长。"_gbk},
        {kErrorInvalidName, "名称不合法。"_gbk},
        {kErrorAlreadyExists, "该拨号连接已经存在。"_gbk},
        {kErrorBufferTooSmall, "缓冲区太小，放不下全部连接。"_gbk},
        {kErrorDeviceDoesNotExist, "拨号连接所用的设备不存在，请检查PPPoE设备。"_gbk},
        {kErrorCannotFindPhonebookEntry, "在电话簿中找不到该拨号连接。"_gbk},
        {kErrorCannotWritePhonebook, "无法保存电话簿。"_gbk},
        {kErrorUserDisconnection, "拨号过程中连接被挂断。"_gbk},
        {kErrorPortNotAvailable, "端口已被占用：该拨号连接正在使用中。"_gbk},
        {kErrorNoAnswer, "远程计算机没有响应，请检查宽带线路。"_gbk},
        {kErrorAuthenticationFailure, "用户名或密码错误，身份验证失败。"_gbk},
        {kErrorRasmanCannotInitialize, "无法连接远程访问服务，线路服务没有运行。"_gbk},
        {kErrorIpConfiguration, "无法分配IP地址，地址池已经用完。"_gbk},
        {kErrorProjectionNotComplete, "连接尚未建立完成，还没有IP地址。"_gbk},
        {kErrorConnectionAborted, "线路服务中断了这次请求。"_gbk},
        {kErrorNoSuchUser, "运营商处没有这个用户。"_gbk},
    };
    return texts;
}

} // namespace

std::string RasGetErrorString(std::uint32_t code)
{
    const auto& texts = ErrorTexts();
    if (const auto it = texts.find(code); it != texts.end())
        return it->second;
    // A number injected from outside still gets a readable line.
    static const std::string unknown = "未知的远程访问错误，错误号 "_gbk;
    return unknown + std::to_string(code) + "。"_gbk;
}

} // namespace ras
