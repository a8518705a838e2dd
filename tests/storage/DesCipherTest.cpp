/*
 * Checks CDesCipher against two references, fixed known-answer vectors and OpenSSL's DES in ECB
 * mode, the latter on random input from fixed seeds so that a failure repeats. The other tests pin
 * the format around the cipher: zero fill to 8-byte blocks, hex cipher text, which phrase bytes
 * form the key, the block limit and what the getters hold after a refused call. Encrypt takes raw
 * bytes while Decrypt takes hex text. Each result is read back from the object that did the work,
 * after SetKey and the call itself.
 */
#include "client/storage/CDesCipher.h"

#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <openssl/des.h>
#include <random>
#include <string>

namespace {

const std::string kDefaultPhrase = "travel orbit keys 6639";

// Takes two digits per byte, so "0e32" becomes the bytes 0x0e and 0x32. An odd last digit is
// dropped, and std::stoi throws if a pair does not start with a number.
std::string FromHex(std::string_view hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

std::string ToLowerHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        // Plain char may be signed, and a negative value shifted right would index before the
        // digit table. As unsigned, 0xe8 gives 'e' and then '8'.
        auto b = static_cast<unsigned char>(c);
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0xF]);
    }
    return hex;
}

// The independent implementation: OpenSSL's DES in ECB mode, one block at a
// time, with the same 8-byte key (parity bits ignored, as in FIPS 46).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::string OpenSslEcb(const std::string& key8, const std::string& data, bool encrypt)
{
    DES_cblock key;
    // Copies exactly 8 bytes, so callers must pass a key of at least that length; longer phrases
    // are cut with substr first.
    std::memcpy(key, key8.data(), 8);
    DES_key_schedule schedule;
    // The checked variant refuses keys with wrong parity, which random keys nearly always have.
    DES_set_key_unchecked(&key, &schedule);
    std::string out(data.size(), '\0');
    // Handles whole blocks only. A shorter tail would stay as zeros in the output, so callers fill
    // the data to a multiple of 8 beforehand.
    for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
        DES_cblock in;
        DES_cblock result;
        std::memcpy(in, data.data() + i, 8);
        DES_ecb_encrypt(&in, &result, &schedule, encrypt ? DES_ENCRYPT : DES_DECRYPT);
        std::memcpy(out.data() + i, result, 8);
    }
    return out;
}
#pragma GCC diagnostic pop

std::string RandomBytes(std::mt19937_64& rng, std::size_t n)
{
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and do not compile in a
// function that returns a string. The result is copied into that string before the local cipher
// object goes away.
std::string Encrypted(const std::string& phrase, std::string_view plain)
{
    CDesCipher des;
    des.SetKey(phrase);
    EXPECT_TRUE(des.Encrypt(plain));
    return des.GetCipherText();
}

// Reads the result as a C string, so it ends at the first 0 byte and the zero fill disappears. The
// return value of Decrypt is not checked here; a refusal shows up as a text that differs from the
// expected one.
std::string DecryptedString(const std::string& phrase, std::string_view cipher)
{
    CDesCipher des;
    des.SetKey(phrase);
    des.Decrypt(cipher);
    return des.GetPlainText();
}

} // namespace

// All three fields are hex, 16 digits for one 8-byte block. The cipher must be in lower case
// because it is compared directly with GetCipherText.
struct KnownAnswer
{
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published DES test vectors (FIPS 81 / NBS validation set / textbook).
constexpr KnownAnswer kKnownAnswers[] = {
    {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    {"0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
    {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
    {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
};

TEST(DesCipherTest, KnownAnswerVectorsBothWays)
{
    for (const KnownAnswer& v : kKnownAnswers) {
        SCOPED_TRACE(v.key);
        CDesCipher des;
        des.SetKey(FromHex(v.key));
        ASSERT_TRUE(des.Encrypt(FromHex(v.plain)));
        EXPECT_STREQ(des.GetCipherText(), v.cipher);
        ASSERT_TRUE(des.Decrypt(v.cipher));
        // Compares bytes rather than text, since several of the plain blocks contain 0 bytes and a
        // C string would stop there.
        EXPECT_EQ(des.GetPlainBytes(), FromHex(v.plain));
    }
}

TEST(DesCipherTest, MatchesOpenSslOnRandomKeysAndBlocks)
{
    std::mt19937_64 rng(20261218);
    for (int i = 0; i < 2000; ++i) {
        std::string key = RandomBytes(rng, 8);
        std::string block = RandomBytes(rng, 8);
        CDesCipher des;
        des.SetKey(key);

        ASSERT_TRUE(des.Encrypt(block));
        ASSERT_EQ(des.GetCipherText(), ToLowerHex(OpenSslEcb(key, block, true)))
            << "key " << ToLowerHex(key) << " block " << ToLowerHex(block);

        // The random block read as cipher text.
        ASSERT_TRUE(des.Decrypt(ToLowerHex(block)));
        ASSERT_EQ(des.GetPlainBytes(), OpenSslEcb(key, block, false))
            << "key " << ToLowerHex(key) << " block " << ToLowerHex(block);
    }
}

TEST(DesCipherTest, MatchesOpenSslOnMultiBlockTextsWithZeroFill)
{
    std::mt19937_64 rng(6639);
    for (std::size_t length = 1; length <= 48; ++length) {
        // Phrase lengths run from 8 to 12 bytes, so most rounds also carry key bytes that must be
        // ignored.
        std::string phrase = RandomBytes(rng, 8 + length % 5);
        std::string plain = RandomBytes(rng, length);
        // The outer remainder keeps full blocks unchanged: length 13 gets 3 zeros, while length 16
        // gets 0 instead of 8.
        std::string filled = plain + std::string((8 - length % 8) % 8, '\0');
        std::string expected = ToLowerHex(OpenSslEcb(phrase.substr(0, 8), filled, true));

        CDesCipher des;
        des.SetKey(phrase);
        ASSERT_TRUE(des.Encrypt(plain));
        EXPECT_EQ(des.GetCipherText(), expected) << "length " << length;
        ASSERT_TRUE(des.Decrypt(expected));
        // The fill is part of the decrypted bytes, so the result equals the filled text and not
        // the shorter original.
        EXPECT_EQ(des.GetPlainBytes(), filled) << "length " << length;
    }
}

TEST(DesCipherTest, EmptyTextIsOneBlockOfZeros)
{
    // Empty input still produces a block, hence 16 hex digits and not an empty cipher text.
    EXPECT_EQ(Encrypted(kDefaultPhrase, ""), Encrypted(kDefaultPhrase, std::string(8, '\0')));
    EXPECT_EQ(Encrypted(kDefaultPhrase, "").size(), 16u);
}

TEST(DesCipherTest, SevenBytesEqualSevenBytesWithOneZero)
{
    std::string seven = "abc1234";
    // The cipher text does not record the original length, so a trailing 0 byte cannot be told
    // from fill.
    EXPECT_EQ(Encrypted(kDefaultPhrase, seven), Encrypted(kDefaultPhrase, seven + '\0'));
    EXPECT_EQ(Encrypted(kDefaultPhrase, seven).size(), 16u);
}

TEST(DesCipherTest, CipherLengthFollowsBlocks)
{
    EXPECT_EQ(Encrypted(kDefaultPhrase, "12345678").size(), 16u);
    // The ninth byte opens a second block, and each block is 16 hex digits. An exact multiple of
    // 8, as in the next line, adds no extra block.
    EXPECT_EQ(Encrypted(kDefaultPhrase, "123456789").size(), 32u);
    EXPECT_EQ(Encrypted(kDefaultPhrase, "1234567812345678").size(), 32u);
}

TEST(DesCipherTest, CipherTextIsLowercaseHex)
{
    std::string cipher = Encrypted(kDefaultPhrase, "Password!");
    EXPECT_EQ(cipher.find_first_not_of("0123456789abcdef"), std::string::npos) << cipher;
}

TEST(DesCipherTest, UppercaseCipherTextDecryptsTheSame)
{
    std::string cipher = Encrypted(kDefaultPhrase, "s3cretpw9");
    std::string upper = cipher;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Without a letter in the cipher text, upper and lower case would be identical and the test
    // would prove nothing.
    ASSERT_NE(upper, cipher);
    EXPECT_EQ(DecryptedString(kDefaultPhrase, upper), "s3cretpw9");
}

TEST(DesCipherTest, BadLengthsGiveTheLengthMessage)
{
    // Zero and the neighbours of 16 and 32 are all refused. The filler 'a' is a valid hex digit,
    // so only the length can be the cause.
    for (std::size_t length : {0u, 1u, 15u, 17u, 31u, 33u}) {
        SCOPED_TRACE(length);
        CDesCipher des;
        des.SetKey(kDefaultPhrase);
        EXPECT_FALSE(des.Decrypt(std::string(length, 'a')));
        EXPECT_EQ(std::string(des.GetPlainText()), CDesCipher::LengthMessage());
    }
    // The message is the CP936 form of the system's text.
    EXPECT_EQ(CDesCipher::LengthMessage(),
              "\xb4\xfd\xbd\xe2\xc3\xdc\xd7\xd6\xb7\xfb\xb3\xa4\xb6\xc8\xb1\xd8\xd0\xeb\xce\xaa"
              "16\xb5\xc4\xb1\xb6\xca\xfd\xa3\xa1");
}

TEST(DesCipherTest, NonHexCharactersContributeNoBits)
{
    // The '-' is skipped: the digits after it move up and the group's last
    // four bits are 0.
    std::string withJunk = "01234567-89abcde";
    // Both strings are 16 characters long, so the junk character counts towards the length check
    // although it gives no bits.
    std::string shifted = "0123456789abcde0";
    CDesCipher des;
    des.SetKey(kDefaultPhrase);
    ASSERT_TRUE(des.Decrypt(withJunk));
    // Kept as a copy because the next Decrypt on the same object replaces the result.
    std::string a(des.GetPlainBytes());
    ASSERT_TRUE(des.Decrypt(shifted));
    EXPECT_EQ(a, std::string(des.GetPlainBytes()));
    EXPECT_EQ(a, OpenSslEcb(kDefaultPhrase.substr(0, 8), FromHex(shifted), false));

    // A group of no digits at all is a block of 0 bits.
    ASSERT_TRUE(des.Decrypt("zzzzzzzzzzzzzzzz"));
    EXPECT_EQ(std::string(des.GetPlainBytes()),
              OpenSslEcb(kDefaultPhrase.substr(0, 8), std::string(8, '\0'), false));
}

TEST(DesCipherTest, OnlyTheFirstEightBytesOfThePhraseCount)
{
    std::string sameStart = kDefaultPhrase.substr(0, 8) + " something else";
    // Differs only in the case of the first letter, 0x54 against 0x74. That bit is not the parity
    // bit, the lowest of each byte, so the key really changes.
    std::string differentStart = "Travel orbit keys 6639";
    for (const char* plain : {"a", "user-pass", "0123456789abcdef"}) {
        EXPECT_EQ(Encrypted(sameStart, plain), Encrypted(kDefaultPhrase, plain));
        EXPECT_NE(Encrypted(differentStart, plain), Encrypted(kDefaultPhrase, plain));
    }
}

TEST(DesCipherTest, ShortPhraseIsFilledWithZeroBits)
{
    // The explicit length 8 is needed because a string built from the literal alone would end
    // after "abc".
    EXPECT_EQ(Encrypted("abc", "password"), Encrypted(std::string("abc\0\0\0\0\0", 8), "password"));
    EXPECT_EQ(Encrypted("", "password"), Encrypted(std::string(8, '\0'), "password"));
}

TEST(DesCipherTest, PasswordsOfOneToSixteenBytesRoundTrip)
{
    std::mt19937_64 rng(42);
    for (std::size_t length = 1; length <= 16; ++length) {
        std::string password;
        while (password.size() < length)
            password.push_back(static_cast<char>(1 + rng() % 255)); // no 0 byte
        std::string cipher = Encrypted(kDefaultPhrase, password);
        // Up to 8 bytes fit one block of 16 digits; 9 to 16 bytes need two.
        EXPECT_EQ(cipher.size(), length <= 8 ? 16u : 32u);
        EXPECT_EQ(DecryptedString(kDefaultPhrase, cipher), password) << "length " << length;
    }
    // A Chinese (CP936) password counts in bytes like any other.
    std::string chinese = "\xc3\xdc\xc2\xeb"
                          "abc";
    EXPECT_EQ(DecryptedString(kDefaultPhrase, Encrypted(kDefaultPhrase, chinese)), chinese);
}

TEST(DesCipherTest, PlainTextIsTerminatedAfterEveryBlock)
{
    CDesCipher des;
    des.SetKey(kDefaultPhrase);
    ASSERT_TRUE(des.Decrypt(Encrypted(kDefaultPhrase, "12345678")));
    // A full block leaves no fill zeros to end the string, so the terminator has to come after the
    // 8 data bytes.
    EXPECT_EQ(std::strlen(des.GetPlainText()), 8u);
    EXPECT_EQ(des.GetPlainBytes().size(), 8u);
}

TEST(DesCipherTest, RefusesMoreThanTheBlockLimit)
{
    CDesCipher des;
    des.SetKey(kDefaultPhrase);
    // The limit is counted in plain bytes; the matching cipher text is twice as long because of
    // the hex form.
    const std::size_t limitBytes = CDesCipher::kMaxBlocks * 8;

    ASSERT_TRUE(des.Encrypt(std::string(limitBytes, 'x')));
    std::string atLimit = des.GetCipherText();
    EXPECT_EQ(atLimit.size(), limitBytes * 2);
    ASSERT_TRUE(des.Decrypt(atLimit));
    EXPECT_EQ(std::string(des.GetPlainText()), std::string(limitBytes, 'x'));

    // One byte too many already needs another block. The earlier successful results are still in
    // the object, so the empty getters show that a refusal clears them.
    EXPECT_FALSE(des.Encrypt(std::string(limitBytes + 1, 'x')));
    EXPECT_STREQ(des.GetCipherText(), "");
    // Sixteen more digits are exactly one more block, so the length is valid and only the limit
    // can refuse it. The plain text is then empty, unlike after a bad length, where it holds the
    // message.
    EXPECT_FALSE(des.Decrypt(atLimit + std::string(16, '0')));
    EXPECT_STREQ(des.GetPlainText(), "");
    EXPECT_TRUE(des.GetPlainBytes().empty());
}

TEST(DesCipherTest, FreshObjectHasEmptyResults)
{
    CDesCipher des;
    // The getters can be called before any key or text has been given.
    EXPECT_STREQ(des.GetCipherText(), "");
    EXPECT_STREQ(des.GetPlainText(), "");
}
