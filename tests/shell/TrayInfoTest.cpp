#include "client/shell/TrayInfo.h"

#include "platform/codepage/Codepage.h"

#include <gtest/gtest.h>

namespace {

using cp936::operator""_gbk;

TEST(TrayTooltip, TextsForBothStates)
{
    EXPECT_EQ(tray::Tooltip(false, "10.0.0.7", "100Mbps"),
              "ADSL拨号客户端\r\n未通过本软件拨号"_gbk);
    EXPECT_EQ(tray::Tooltip(true, "10.0.0.7", "100Mbps"),
              "ADSL拨号客户端\r\nIP地址：10.0.0.7\r\n速度：100Mbps"_gbk);
    EXPECT_EQ(tray::Tooltip(true, "", ""), "ADSL拨号客户端\r\nIP地址：\r\n速度："_gbk);
}

TEST(TrayTooltip, CutToTheFieldWithoutSplittingACharacter)
{
    // The head is 37 bytes; pad the speed with Chinese text to overflow.
    std::string speed;
    for (int i = 0; i < 60; ++i)
        speed += "速"_gbk;
    const std::string text = tray::Tooltip(true, "192.168.100.200", speed);
    EXPECT_LE(text.size(), tray::kTooltipBytes - 1);
    EXPECT_GE(text.size(), tray::kTooltipBytes - 2);
    EXPECT_EQ(cp936::FromUtf8(cp936::ToUtf8(text)), text) << "a character was cut in half";
    EXPECT_EQ(text.rfind("ADSL拨号客户端\r\nIP地址：192.168.100.200"_gbk, 0), 0u);
}

} // namespace
