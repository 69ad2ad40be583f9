// The crypto service: symmetric encryption of streams, random bytes and SHA-256, on OpenSSL.
#pragma once

#include "platform/base/Result.h"
#include "platform/base/Stream.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tz {

/** Encrypts and decrypts whole streams. Cipher number 0 with mode 0 is AES-128-CBC with PKCS#7 padding: a
    16-byte key and a 16-byte initial vector. Other numbers, modes and sizes are refused. */
class ICryptoService {
public:
    enum Cipher : std::int32_t { kAes128 = 0 };
    enum Mode : std::int32_t { kCbc = 0 };
    static constexpr std::int32_t kKeySize = 16;
    static constexpr std::int32_t kVectorSize = 16;
    /** Source streams longer than this are refused: nothing the program encrypts comes near it. */
    static constexpr std::int64_t kMaxSourceSize = std::int64_t(64) << 20;

    /** Reads source from its position to the end and writes the result to destination. kResultOk, or
        kResultFailed (bad cipher, mode or sizes, a failing stream, a wrong key or padding); after a failure
        destination may hold part of the result. */
    virtual tresult encrypt(IStream& destination, IStream& source, const void* key, std::int32_t keySize,
                            const void* vector, std::int32_t vectorSize, std::int32_t cipher,
                            std::int32_t mode) = 0;
    virtual tresult decrypt(IStream& destination, IStream& source, const void* key, std::int32_t keySize,
                            const void* vector, std::int32_t vectorSize, std::int32_t cipher,
                            std::int32_t mode) = 0;
    /** Fills buffer from the system's cryptographic random source; false when it cannot. */
    virtual bool randomBytes(void* buffer, std::size_t count) = 0;
    using Digest = std::array<std::uint8_t, 32>;
    virtual Digest sha256(const void* data, std::size_t size) = 0;

protected:
    ~ICryptoService() = default;
};

ICryptoService& ZorvGetCryptoService();

} // namespace tz
