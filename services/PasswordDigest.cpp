#include "services/PasswordDigest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace lined {
namespace {

constexpr int kIterations = 1000; // a dial verifies once; keeps a dial well under a millisecond
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

std::string Derive(std::string_view password, const std::string& salt)
{
    std::string out(kHashBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.data()),
                                     static_cast<int>(salt.size()), kIterations, EVP_sha256(),
                                     kHashBytes, reinterpret_cast<unsigned char*>(out.data()));
    if (ok != 1)
        return {};
    return out;
}

} // namespace

PasswordDigest DigestPassword(std::string_view password)
{
    PasswordDigest digest;
    digest.salt.assign(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(digest.salt.data()), kSaltBytes) != 1)
        return {};
    digest.hash = Derive(password, digest.salt);
    return digest;
}

bool PasswordMatches(const PasswordDigest& digest, std::string_view password)
{
    if (digest.hash.size() != kHashBytes || digest.salt.empty())
        return false;
    const std::string candidate = Derive(password, digest.salt);
    if (candidate.size() != digest.hash.size())
        return false;
    return CRYPTO_memcmp(candidate.data(), digest.hash.data(), candidate.size()) == 0;
}

std::string NewFingerprintKey()
{
    std::string key(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1)
        return {};
    return key;
}

std::string PasswordFingerprint(std::string_view key, std::string_view password)
{
    if (key.empty())
        return {};
    std::string input;
    input.reserve(key.size() + password.size());
    input.append(key).append(password);
    std::string out(kHashBytes, '\0');
    unsigned int size = 0;
    const int ok =
        EVP_Digest(input.data(), input.size(), reinterpret_cast<unsigned char*>(out.data()), &size,
                   EVP_sha256(), nullptr);
    OPENSSL_cleanse(input.data(), input.size());
    if (ok != 1 || size != kHashBytes)
        return {};
    return out;
}

bool SameSecret(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace lined
