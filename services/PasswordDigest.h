#pragma once

#include <string>
#include <string_view>

namespace lined {

// How the operator's side keeps an account password: a salted PBKDF2 digest,
// so the state file never holds the password itself.
struct PasswordDigest
{
    std::string salt; // raw bytes
    std::string hash; // raw bytes
};

// A fresh random salt and the digest of `password`; empty hash on failure.
PasswordDigest DigestPassword(std::string_view password);

// True when `password` gives the stored digest (compared in constant time).
bool PasswordMatches(const PasswordDigest& digest, std::string_view password);

} // namespace lined
