#include "platform/codepage/Codepage.h"

#include <gtest/gtest.h>

using namespace cp936::literals;

TEST(Codepage, LiteralIsCp936)
{
    EXPECT_EQ("连接错误!"_gbk, "\xC1\xAC\xBD\xD3\xB4\xED\xCE\xF3!");
    EXPECT_EQ("abc"_gbk, "abc");
    EXPECT_EQ(""_gbk, "");
}

TEST(Codepage, RoundTripAndLengths)
{
    std::string gbk = "提示"_gbk;
    EXPECT_EQ(cp936::ByteLength(gbk), 4u);
    EXPECT_EQ(cp936::ToUtf8(gbk), "提示");
    // Trail bytes 0x5C and 0x7C stay part of their characters.
    EXPECT_EQ(cp936::ToUtf8("\x95\x5C\x95\x7C"),
              cp936::ToUtf8(cp936::FromUtf8(cp936::ToUtf8("\x95\x5C\x95\x7C"))));
}

TEST(Codepage, InvalidInputIsReplacedNotLost)
{
    EXPECT_EQ(cp936::FromUtf8("a\xFFz"), "a?z");
    EXPECT_EQ(cp936::FromUtf8("😀"), "?");
    EXPECT_EQ(cp936::ToUtf8("a\x81"), "a\xEF\xBF\xBD");
    EXPECT_TRUE(cp936::IsValidUtf8("提示"));
    EXPECT_FALSE(cp936::IsValidUtf8("\xCC\xE1"));
}

TEST(Codepage, CutToBytesNeverSplitsACharacter)
{
    std::string gbk = "a提示"_gbk; // 5 bytes
    EXPECT_EQ(cp936::CutToBytes(gbk, 5), gbk);
    EXPECT_EQ(cp936::CutToBytes(gbk, 4), "a提"_gbk);
    EXPECT_EQ(cp936::CutToBytes(gbk, 3), "a提"_gbk);
    EXPECT_EQ(cp936::CutToBytes(gbk, 2), "a");
    EXPECT_EQ(cp936::CutToBytes(gbk, 0), "");
}
