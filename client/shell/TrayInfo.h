#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The tray icon's tooltip. Texts are CP936.
namespace tray {

// The tooltip field holds 128 bytes with its terminator.
constexpr std::size_t kTooltipBytes = 128;

// "ADSL拨号客户端\r\nIP地址：<ip>\r\n速度：<speed>" while the program follows
// a connection it saw come up, else "ADSL拨号客户端\r\n未通过本软件拨号";
// cut to the field without splitting a character.
std::string Tooltip(bool connectedByClient, std::string_view ipAddress, std::string_view speed);

} // namespace tray
