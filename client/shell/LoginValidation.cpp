#include "client/shell/LoginValidation.h"

#include "platform/codepage/Codepage.h"

using namespace cp936::literals;

LoginOutcome CheckUserAndPassword(const std::string& user, const std::string& password)
{
    if (user.empty())
        return LoginOutcome::EmptyUser;
    if (cp936::ByteLength(user) > kMaxUserBytes)
        return LoginOutcome::UserTooLong;
    if (password.empty())
        return LoginOutcome::EmptyPassword;
    return LoginOutcome::Started;
}

int FindRememberedAccount(const std::string& user, const std::string& password,
                          const std::vector<std::string>& users,
                          const std::vector<std::string>& storedPasswords)
{
    for (std::size_t i = 0; i < users.size() && i < storedPasswords.size(); ++i) {
        if (users[i] == user && storedPasswords[i] == password)
            return static_cast<int>(i);
    }
    return -1;
}

LoginOutcome CheckTypedPassword(const std::string& password)
{
    return cp936::ByteLength(password) > kMaxPasswordBytes ? LoginOutcome::PasswordTooLong
                                                           : LoginOutcome::Started;
}

std::string RefusalMessage(LoginOutcome outcome)
{
    switch (outcome) {
    case LoginOutcome::Started:
        return {};
    case LoginOutcome::EmptyUser:
        return "请输入用户名！"_gbk;
    case LoginOutcome::UserTooLong:
        return "用户名长度不能超过20位,请正确输入用户名！"_gbk;
    case LoginOutcome::EmptyPassword:
        return "请输入密码！"_gbk;
    case LoginOutcome::PasswordTooLong:
        return "密码太长,密码长度不能大于16位"_gbk;
    }
    return {};
}
