#pragma once

#include <string>
#include <vector>

// Why the login handler refused, or Started when it went on to dial.
enum class LoginOutcome
{
    Started,        // the connect thread runs
    EmptyUser,      // "请输入用户名！"
    UserTooLong,    // 20 bytes or more
    EmptyPassword,  // "请输入密码！"
    PasswordTooLong // a typed password of more than 16 bytes
};

// Longest user name and typed password, in CP936 bytes.
inline constexpr std::size_t kMaxUserBytes = 19;
inline constexpr std::size_t kMaxPasswordBytes = 16;

// The checks made before anything is created or stored: user name present
// and shorter than 20 bytes, password present.
LoginOutcome CheckUserAndPassword(const std::string& user, const std::string& password);

// The index of the first remembered account whose name and stored
// (enciphered) password both equal the texts of the fields, or -1: the
// field then shows a remembered password, not a typed one.
int FindRememberedAccount(const std::string& user, const std::string& password,
                          const std::vector<std::string>& users,
                          const std::vector<std::string>& storedPasswords);

// A typed password longer than 16 bytes is refused.
LoginOutcome CheckTypedPassword(const std::string& password);

// The message box text of a refusal (CP936); empty for Started.
std::string RefusalMessage(LoginOutcome outcome);
