/*
 * Checks the crypto service against a known AES-128-CBC block, a known SHA-256 digest and OpenSSL
 * called directly. The local encrypt and decrypt helpers wrap strings in streams and call the
 * shared service, so a test deals only with strings and results. Parameterised suites cover round
 * trips over several source sizes and the refusal of bad parameters. The other tests cover damaged
 * cipher text, a destination that fails, and random bytes.
 */
#include "platform/security/CryptoService.h"
#include "platform/security/tests/SecurityTesting.h"

#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace tz {
namespace {

using test::fromHex;
using test::StringStream;

const std::string kKey = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const std::string kVector = fromHex("000102030405060708090a0b0c0d0e0f");

// Encrypts the text in a single update, while the service works in chunks, so equal results show
// that the chunk borders leave no trace in the output.
std::string referenceEncrypt(const std::string& plain) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // Padding adds 1 to 16 bytes, so 32 spare bytes are enough; the resize at the end cuts the
    // text to what was really produced.
    std::string out(plain.size() + 32, '\0');
    int first = 0;
    int second = 0;
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(kKey.data()),
                       reinterpret_cast<const unsigned char*>(kVector.data()));
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &first,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + first, &second);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<std::size_t>(first + second));
    return out;
}

// The defaults are valid parameters, so a test names only what it wants to differ. out is set on
// failure too, which lets a test see whether something was written before the refusal.
tresult encrypt(const std::string& plain, std::string& out, const std::string& key = kKey,
                const std::string& vector = kVector, std::int32_t cipher = 0, std::int32_t mode = 0) {
    StringStream source(plain);
    StringStream destination;
    const tresult result =
        ZorvGetCryptoService().encrypt(destination, source, key.data(), static_cast<std::int32_t>(key.size()),
                                       vector.data(), static_cast<std::int32_t>(vector.size()), cipher, mode);
    out = destination.bytes;
    return result;
}

// The vector is fixed and only the key can vary, which is what the wrong key check needs.
tresult decrypt(const std::string& encrypted, std::string& out, const std::string& key = kKey) {
    StringStream source(encrypted);
    StringStream destination;
    const tresult result = ZorvGetCryptoService().decrypt(
        destination, source, key.data(), static_cast<std::int32_t>(key.size()), kVector.data(), 16, 0, 0);
    out = destination.bytes;
    return result;
}

TEST(CryptoServiceTest, AesCbcMatchesTheKnownVectorAndOpenSsl) {
    // The first block of the published AES-128-CBC example; PKCS#7 adds a whole padding block.
    const std::string plain = fromHex("6bc1bee22e409f96e93d7e117393172a");
    std::string encrypted;
    ASSERT_EQ(kResultOk, encrypt(plain, encrypted));
    // 16 bytes of text and 16 of padding. The known block below covers the first half only, so the
    // comparison with OpenSSL is what checks the padding block.
    ASSERT_EQ(32u, encrypted.size());
    EXPECT_EQ(fromHex("7649abac8119b246cee98e9b12e9197d"), encrypted.substr(0, 16));
    EXPECT_EQ(referenceEncrypt(plain), encrypted);
}

struct RoundTripCase {
    const char* what;
    std::string plain;
};

class CryptoRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The cipher text is compared with OpenSSL before it is decrypted; a round trip alone would also
// pass if both directions shared the same mistake.
TEST_P(CryptoRoundTrip, DecryptGivesBackThePlaintext) {
    std::string encrypted;
    ASSERT_EQ(kResultOk, encrypt(GetParam().plain, encrypted));
    EXPECT_EQ(referenceEncrypt(GetParam().plain), encrypted);
    EXPECT_EQ(0u, encrypted.size() % 16);
    std::string decrypted;
    ASSERT_EQ(kResultOk, decrypt(encrypted, decrypted));
    EXPECT_EQ(GetParam().plain, decrypted);
}

// The sizes sit at the edges of the padding and of the read loop. An empty source still gives one
// block of 16 bytes. 200000 bytes are more than three chunks of 65536 (196608), so the source is
// read at least four times before its end.
INSTANTIATE_TEST_SUITE_P(Sizes, CryptoRoundTrip,
                         ::testing::Values(RoundTripCase{"empty", ""}, RoundTripCase{"one byte", "a"},
                                           RoundTripCase{"one block", std::string(16, 'b')},
                                           RoundTripCase{"across read chunks", std::string(200000, 'c')},
                                           RoundTripCase{"text lines", "request=a.action\nlocale=en\n"}),
                         test::CaseName());

struct RefusalCase {
    const char* what;
    std::string key;
    std::string vector;
    std::int32_t cipher;
    std::int32_t mode;
};

class CryptoRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The output must be empty and not merely useless: transform refuses these parameters before it
// reads the source or writes a byte.
TEST_P(CryptoRefusal, BadParametersFailWithoutOutput) {
    const RefusalCase& c = GetParam();
    std::string encrypted;
    EXPECT_EQ(kResultFailed, encrypt("secret", encrypted, c.key, c.vector, c.cipher, c.mode));
    EXPECT_TRUE(encrypted.empty());
}

// Each case spoils one parameter and leaves the others valid, so a refusal can only come from the
// check for that parameter. The keys of 15 and 17 bytes lie on either side of the accepted 16.
INSTANTIATE_TEST_SUITE_P(Parameters, CryptoRefusal,
                         ::testing::Values(RefusalCase{"empty key", "", kVector, 0, 0},
                                           RefusalCase{"short key", kKey.substr(0, 15), kVector, 0, 0},
                                           RefusalCase{"long key", kKey + "x", kVector, 0, 0},
                                           RefusalCase{"empty vector", kKey, "", 0, 0},
                                           RefusalCase{"other cipher", kKey, kVector, 1, 0},
                                           RefusalCase{"other mode", kKey, kVector, 0, 1}),
                         test::CaseName());

// The 15 bytes of text encrypt to a single block of 16. Cutting one byte leaves 15, and the plain
// sentence has 24; neither is a multiple of 16, so the final step fails whatever the key. The
// inputs are fixed, so the wrong key gives the same result on each run.
TEST(CryptoServiceTest, DecryptionFailures) {
    std::string encrypted;
    ASSERT_EQ(kResultOk, encrypt("some parameters", encrypted));
    std::string out;
    // A wrong key almost always leaves bad padding; a cut block always fails.
    EXPECT_EQ(kResultFailed, decrypt(encrypted, out, fromHex("000102030405060708090a0b0c0d0e0f")));
    EXPECT_EQ(kResultFailed, decrypt(encrypted.substr(0, encrypted.size() - 1), out));
    EXPECT_EQ(kResultFailed, decrypt("not a cipher text at all", out));
}

// Four bytes complete no block, so the update produces nothing and the first write is that of the
// final block. The test therefore covers the result of the last writeAll, not the one inside the
// loop.
TEST(CryptoServiceTest, FailingDestinationIsReported) {
    StringStream source("data");
    StringStream destination;
    destination.failWrites = true;
    EXPECT_EQ(kResultFailed,
              ZorvGetCryptoService().encrypt(destination, source, kKey.data(), 16, kVector.data(), 16, 0, 0));
}

TEST(CryptoServiceTest, Sha256AndRandomBytes) {
    const ICryptoService::Digest digest = ZorvGetCryptoService().sha256("abc", 3);
    EXPECT_EQ(fromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
              std::string(digest.begin(), digest.end()));
    // The strings start out equal, all zeros, so the last check would also catch a call that
    // returns true without filling its buffer. Two random 32-byte values agree by chance once in
    // 2^256.
    std::string first(32, '\0');
    std::string second(32, '\0');
    ASSERT_TRUE(ZorvGetCryptoService().randomBytes(first.data(), first.size()));
    ASSERT_TRUE(ZorvGetCryptoService().randomBytes(second.data(), second.size()));
    EXPECT_NE(first, second);
}

} // namespace
} // namespace tz
