// Cipher: the stored parameters of a symmetric cipher (algorithm and mode codes, initial vector, secret
// key) that code which encrypts hands to the crypto service. It does no cryptography itself.
#pragma once

#include "foundation/storage/ciphers/Material.h"

#include <cstdint>

namespace tz {

/** The codes mean nothing here; they go to the crypto service as they are. The key and the initial
    vector are Material, so the record's text form tells only their sizes. */
class Cipher : public StorableObject {
    DECLARE_CLASS(Cipher, StorableObject)
public:
    Cipher() = default;
    /** The same codes and copies of both materials. */
    Cipher(const Cipher& other);
    Cipher& operator=(const Cipher&) = delete;

    std::int32_t getAlgorithm() const { return algorithm; }
    void setAlgorithm(std::int32_t value) { algorithm = value; }
    std::int32_t getMode() const { return mode; }
    void setMode(std::int32_t value) { mode = value; }
    Material& getInitialVector() { return initialVector; }
    const Material& getInitialVector() const { return initialVector; }
    Material& getSecretKey() { return secretKey; }
    const Material& getSecretKey() const { return secretKey; }

    Object* clone() const override;
    /** "algorithm" and "mode" (integers), then "initialVector" and "secretKey" as nested lists holding
        each material's "material"; true. */
    bool save(const Storage& storage) const override;
    /** The codes (an integer as it is, a floating-point value truncated, anything else or nothing 0), then
        each material from its nested list (a missing one stays as it was); true. */
    bool load(const Storage& storage) override;
    /** "[cipher: algorithm 1, mode 2, initial vector 16 bytes, key 32 bytes]": never the bytes. */
    bool toString(String& text) const override;

protected:
    /** The stored document creates nothing but plain data and materials. */
    const ClassFilter* getClassFilter() const override;

private:
    std::int32_t algorithm = 0;
    std::int32_t mode = 0;
    Material initialVector;
    Material secretKey;
};

} // namespace tz
