#include "client/shell/LoginValidation.h"

#include "platform/codepage/Codepage.h"

#include <gtest/gtest.h>

using namespace cp936::literals;

namespace {

TEST(LoginValidation, UserAndPasswordChecksCountCp936Bytes)
{
    struct Case
    {
        const char* name;
        std::string user;
        std::string password;
        LoginOutcome expected;
    };
    const Case cases[] = {
        {"empty user", "", "pw", LoginOutcome::EmptyUser},
        {"empty user before empty password", "", "", LoginOutcome::EmptyUser},
        {"19 bytes with Chinese", "宽带用户abcdefghijk"_gbk, "pw", LoginOutcome::Started},
        {"20 bytes with Chinese", "宽带用户abcdefghijkl"_gbk, "pw", LoginOutcome::UserTooLong},
        {"10 Chinese characters are 20 bytes", "一二三四五六七八九十"_gbk, "pw",
         LoginOutcome::UserTooLong},
        {"empty password", "alice", "", LoginOutcome::EmptyPassword},
        {"one byte each", "a", "p", LoginOutcome::Started},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckUserAndPassword(c.user, c.password), c.expected) << c.name;
}

TEST(LoginValidation, ATypedPasswordMayHaveSixteenBytes)
{
    EXPECT_EQ(CheckTypedPassword("1234567890123456"), LoginOutcome::Started);
    EXPECT_EQ(CheckTypedPassword("12345678901234567"), LoginOutcome::PasswordTooLong);
    EXPECT_EQ(CheckTypedPassword("密码密码密码密码"_gbk), LoginOutcome::Started);
    EXPECT_EQ(CheckTypedPassword("密码密码密码密码x"_gbk), LoginOutcome::PasswordTooLong);
}

TEST(LoginValidation, ARememberedAccountMatchesOnNameAndStoredTextTogether)
{
    const std::vector<std::string> users = {"alice", "bob", "alice"};
    const std::vector<std::string> stored = {"", "00112233445566778899aabbccddeeff",
                                             "0123456789abcdef"};
    EXPECT_EQ(FindRememberedAccount("alice", "0123456789abcdef", users, stored), 2);
    EXPECT_EQ(FindRememberedAccount("bob", "00112233445566778899aabbccddeeff", users, stored), 1);
    EXPECT_EQ(FindRememberedAccount("bob", "0123456789abcdef", users, stored), -1);
    EXPECT_EQ(FindRememberedAccount("alice", "0123456789ABCDEF", users, stored), -1);
    EXPECT_EQ(FindRememberedAccount("carol", "", users, stored), -1);
}

TEST(LoginValidation, EveryRefusalHasItsMessage)
{
    EXPECT_EQ(RefusalMessage(LoginOutcome::EmptyUser), "请输入用户名！"_gbk);
    EXPECT_EQ(RefusalMessage(LoginOutcome::UserTooLong),
              "用户名长度不能超过20位,请正确输入用户名！"_gbk);
    EXPECT_EQ(RefusalMessage(LoginOutcome::EmptyPassword), "请输入密码！"_gbk);
    EXPECT_EQ(RefusalMessage(LoginOutcome::PasswordTooLong), "密码太长,密码长度不能大于16位"_gbk);
    EXPECT_EQ(RefusalMessage(LoginOutcome::Started), "");
}

} // namespace
