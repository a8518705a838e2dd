#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// DES (FIPS 46) in ECB mode over passwords: plain bytes become lowercase
// hexadecimal text and back. The key is the first 8 bytes of a key phrase.
// The last block is filled up with 0 bytes; an empty text is one block of
// zeros. Results are NUL-terminated, so the fill ends a decrypted password.
//
// Usage: construct, SetKey, then Encrypt + GetCipherText or
// Decrypt + GetPlainText. One object per thread.
class CDesCipher
{
public:
    // The most blocks one call handles; longer input is refused.
    static constexpr std::size_t kMaxBlocks = 511;
    static constexpr std::size_t kBlockBytes = 8;
    static constexpr std::size_t kBlockHexChars = 16;

    // Computes the 16 subkeys from bytes 0..7 of the phrase (missing bytes
    // count as 0).
    void SetKey(std::string_view keyPhrase);

    // Encrypts `plain`. False (and an empty cipher text) beyond kMaxBlocks.
    bool Encrypt(std::string_view plain);

    // Decrypts hexadecimal text, case-insensitively; a character that is not a
    // hexadecimal digit contributes no bits. A length that is not a positive
    // multiple of 16 puts the length message in place of the plain text and
    // returns false; beyond kMaxBlocks the plain text is empty and false is
    // returned.
    bool Decrypt(std::string_view cipher);

    // The last cipher text: 16 lowercase hexadecimal characters per block.
    const char* GetCipherText() const { return m_cipherText.c_str(); }

    // The last plain text as a NUL-terminated string (it ends at the first
    // 0 byte, which is where the zero fill starts).
    const char* GetPlainText() const { return m_plainText.c_str(); }

    // All bytes of the last decryption, 8 per block, fill included.
    std::string_view GetPlainBytes() const { return m_plainText; }

    // The message that takes the place of the plain text for a bad length.
    static const std::string& LengthMessage();

private:
    std::uint64_t CryptBlock(std::uint64_t block, bool decrypt) const;

    std::array<std::uint64_t, 16> m_subkeys{}; // 48-bit subkeys K1..K16
    std::string m_cipherText;
    std::string m_plainText;
};
