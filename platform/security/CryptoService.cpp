/*
 * Runs a whole stream through AES-128-CBC in either direction, and supplies random bytes and
 * SHA-256 digests. Both encrypt and decrypt go to transform, which checks the parameters before it
 * touches a stream, then repeats read, cipher and write until the source ends, and last writes the
 * final block. The service object has no fields, so calls share no state through it; each
 * transform has a cipher context of its own.
 */
#include "platform/security/CryptoService.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <vector>

namespace tz {

namespace {

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// A stream may take fewer bytes than offered, so the rest is offered again. With count 0, as when
// a short read completes no block, write is not called.
bool writeAll(IStream& destination, const unsigned char* bytes, int count) {
    while (count > 0) {
        const std::int32_t written = destination.write(bytes, count);
        if (written <= 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

tresult transform(bool encrypting, IStream& destination, IStream& source, const void* key,
                  std::int32_t keySize, const void* vector, std::int32_t vectorSize, std::int32_t cipher,
                  std::int32_t mode) {
    if (cipher != ICryptoService::kAes128 || mode != ICryptoService::kCbc) return kResultFailed;
    if (!key || !vector || keySize != ICryptoService::kKeySize || vectorSize != ICryptoService::kVectorSize)
        return kResultFailed;
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    if (!context) return kResultFailed;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, static_cast<const unsigned char*>(key),
                          static_cast<const unsigned char*>(vector), encrypting ? 1 : 0) != 1)
        return kResultFailed;

    constexpr int kChunk = 64 * 1024;
    std::vector<unsigned char> input(kChunk);
    // An update can also give out bytes held back from the one before, so its output may be longer
    // than its input.
    std::vector<unsigned char> output(kChunk + EVP_MAX_BLOCK_LENGTH);
    std::int64_t total = 0;
    for (;;) {
        const std::int32_t got = source.read(input.data(), kChunk);
        if (got < 0) return kResultFailed;
        if (got == 0) break;
        total += got;
        // Exactly 64 MiB passes and one byte more fails. The chunk that crosses the limit is not
        // written, but earlier output already is.
        if (total > ICryptoService::kMaxSourceSize) return kResultFailed;
        int produced = 0;
        if (EVP_CipherUpdate(context.get(), output.data(), &produced, input.data(), got) != 1)
            return kResultFailed;
        if (!writeAll(destination, output.data(), produced)) return kResultFailed;
    }
    int produced = 0;
    // Encrypting adds the padding here: an empty source gives 16 bytes, a 16-byte source 32.
    // Decrypting checks the padding here, after earlier blocks were written, so a caller must drop
    // the output on failure.
    if (EVP_CipherFinal_ex(context.get(), output.data(), &produced) != 1) return kResultFailed;
    return writeAll(destination, output.data(), produced) ? kResultOk : kResultFailed;
}

class CryptoService final : public ICryptoService {
public:
    tresult encrypt(IStream& destination, IStream& source, const void* key, std::int32_t keySize,
                    const void* vector, std::int32_t vectorSize, std::int32_t cipher,
                    std::int32_t mode) override {
        return transform(true, destination, source, key, keySize, vector, vectorSize, cipher, mode);
    }
    tresult decrypt(IStream& destination, IStream& source, const void* key, std::int32_t keySize,
                    const void* vector, std::int32_t vectorSize, std::int32_t cipher,
                    std::int32_t mode) override {
        return transform(false, destination, source, key, keySize, vector, vectorSize, cipher, mode);
    }
    bool randomBytes(void* buffer, std::size_t count) override {
        auto* bytes = static_cast<unsigned char*>(buffer);
        while (count > 0) {
            // RAND_bytes takes an int length, so a large count goes in pieces: 2621440 bytes
            // become 1048576, 1048576 and 524288.
            const int piece = count > (1u << 20) ? (1 << 20) : static_cast<int>(count);
            if (RAND_bytes(bytes, piece) != 1) return false;
            bytes += piece;
            count -= static_cast<std::size_t>(piece);
        }
        return true;
    }
    Digest sha256(const void* data, std::size_t size) override {
        Digest digest{};
        SHA256(static_cast<const unsigned char*>(data), size, digest.data());
        return digest;
    }
};

} // namespace

ICryptoService& ZorvGetCryptoService() {
    static CryptoService service;
    return service;
}

} // namespace tz
