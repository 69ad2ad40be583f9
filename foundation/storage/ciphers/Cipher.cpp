#include "foundation/storage/ciphers/Cipher.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/Archive.h"

#include <cmath>
#include <limits>

namespace tz {
namespace {

/** An integer as it is, a floating-point value truncated toward zero, anything else (or nothing) 0. */
std::int32_t readCode(const Attributes& list, const char* name) {
    Variant value;
    if (!list.getAttribute(value, name)) return 0;
    if (value.isInt()) return value.asInt();
    if (value.isFloat()) {
        const double number = std::trunc(value.asDouble());
        // Out of range or not a number has no 32-bit code; converting it would be undefined.
        if (!(number >= std::numeric_limits<std::int32_t>::min() &&
              number <= std::numeric_limits<std::int32_t>::max()))
            return 0;
        return static_cast<std::int32_t>(number);
    }
    return 0;
}

} // namespace

// Made by name only through its record: not listed in the class list at start-up.
DEFINE_CLASS(Cipher, StorableObject, "Cipher");

Cipher::Cipher(const Cipher& other)
    : StorableObject(other), algorithm(other.algorithm), mode(other.mode), initialVector(other.initialVector),
      secretKey(other.secretKey) {}

const ClassFilter* Cipher::getClassFilter() const {
    // Other writers may keep a material as a typed object rather than as a plain list.
    static const ClassFilter filter = [] {
        ClassFilter classes = ClassFilter::dataClasses();
        classes.allow("CryptoMaterial");
        return classes;
    }();
    return &filter;
}

Object* Cipher::clone() const { return new Cipher(*this); }

bool Cipher::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    Attributes::setInt64Value(list, "algorithm", algorithm);
    Attributes::setInt64Value(list, "mode", mode);
    list.saveObject("initialVector", initialVector);
    list.saveObject("secretKey", secretKey);
    return true;
}

bool Cipher::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    algorithm = readCode(list, "algorithm");
    mode = readCode(list, "mode");
    list.loadObject("initialVector", initialVector);
    list.loadObject("secretKey", secretKey);
    return true;
}

bool Cipher::toString(String& text) const {
    text = String("[cipher: algorithm ");
    text.appendIntValue(algorithm);
    text.append(String(", mode ")).appendIntValue(mode);
    text.append(String(", initial vector ")).appendIntValue(initialVector.getSize());
    text.append(String(" bytes, key ")).appendIntValue(secretKey.getSize());
    text.append(String(" bytes]"));
    return true;
}

} // namespace tz
