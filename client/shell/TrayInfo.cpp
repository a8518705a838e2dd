#include "client/shell/TrayInfo.h"

#include "platform/codepage/Codepage.h"

namespace tray {

using cp936::operator""_gbk;

std::string Tooltip(bool connectedByClient, std::string_view ipAddress, std::string_view speed)
{
    std::string text = "ADSL拨号客户端\r\n"_gbk;
    if (connectedByClient) {
        text += "IP地址："_gbk;
        text += ipAddress;
        text += "\r\n速度："_gbk;
        text += speed;
    } else {
        text += "未通过本软件拨号"_gbk;
    }
    return std::string(cp936::CutToBytes(text, kTooltipBytes - 1));
}

} // namespace tray
