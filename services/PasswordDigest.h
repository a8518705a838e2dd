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

// The quick check for a password that has already passed the slow one: a
// digest of a random key only this process holds and the password, kept in
// memory and never written anywhere. Empty on failure.
std::string NewFingerprintKey();
std::string PasswordFingerprint(std::string_view key, std::string_view password);

// Equal texts, compared in constant time.
bool SameSecret(std::string_view a, std::string_view b);

} // namespace lined
