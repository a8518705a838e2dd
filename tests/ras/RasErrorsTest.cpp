#include "platform/codepage/Codepage.h"
#include "platform/ras/RasApi.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace ras;
using namespace cp936::literals;

TEST(RasErrors, EveryCodeOfTheLayerHasItsOwnText)
{
    const std::uint32_t codes[] = {
        kSuccess,
        kErrorInvalidFunction,
        kErrorInvalidHandle,
        kErrorNotEnoughMemory,
        kErrorInvalidParameter,
        kErrorInvalidName,
        kErrorAlreadyExists,
        kErrorBufferTooSmall,
        kErrorDeviceDoesNotExist,
        kErrorCannotFindPhonebookEntry,
        kErrorCannotWritePhonebook,
        kErrorUserDisconnection,
        kErrorPortNotAvailable,
        kErrorNoAnswer,
        kErrorAuthenticationFailure,
        kErrorRasmanCannotInitialize,
        kErrorIpConfiguration,
        kErrorProjectionNotComplete,
        kErrorNoSuchUser,
    };
    const std::string unknownStart = "未知"_gbk;
    std::set<std::string> seen;
    for (std::uint32_t code : codes) {
        const std::string text = RasGetErrorString(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_LT(text.size(), 256u) << code;
        EXPECT_NE(text.rfind(unknownStart, 0), 0u) << code;
        EXPECT_TRUE(seen.insert(text).second) << "text shared by " << code;
        // CP936, so it never passes for UTF-8 and converts back cleanly.
        EXPECT_FALSE(cp936::IsValidUtf8(text)) << code;
        EXPECT_EQ(cp936::FromUtf8(cp936::ToUtf8(text)), text);
    }
    EXPECT_EQ(RasGetErrorString(kErrorAuthenticationFailure),
              "用户名或密码错误，身份验证失败。"_gbk);
}

TEST(RasErrors, UnknownCodeNamesItsNumber)
{
    const std::string text = RasGetErrorString(651);
    EXPECT_EQ(text.rfind("未知"_gbk, 0), 0u);
    EXPECT_NE(text.find("651"), std::string::npos);
    EXPECT_LT(RasGetErrorString(UINT32_MAX).size(), 256u);
}

} // namespace
