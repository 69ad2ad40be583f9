/*
 * Implements a tagged value whose type word holds the kind and an owned bit, and whose payload
 * bytes are shared by integer, float, string and object. The owned bit decides who releases a
 * string or object: setString and setObject borrow, while the adopting and shared setters leave
 * the Variant with a reference of its own. A borrowed payload must be kept alive by someone else
 * until share adds a reference. Copies carry the payload bytes through intValue and keep the
 * borrowed or owned state.
 */
#include "foundation/objects/core/Variant.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "platform/text/ValueParsing.h"

#include <cmath>

namespace tz {

namespace {
IUnknown* asIUnknown(IScriptable* object) { return object; }

bool sameNumber(std::int64_t integer, double value) {
    // The range test comes first because casting a double outside the 64-bit range is undefined;
    // its negated form also rejects NaN. Comparing as integers keeps large values exact:
    // 9007199254740993 differs from 9007199254740992.0, though converting the integer to double
    // would make them equal.
    if (!(value >= -0x1p63 && value < 0x1p63) || std::trunc(value) != value) return false;
    return static_cast<std::int64_t>(value) == integer;
}

// Does not look at the owned bit: the caller decides whether a reference is due and records it.
void retainPayload(const VariantData& value) {
    if (value.kind() == VariantData::kString && value.string)
        value.string->retain();
    else if (value.kind() == VariantData::kObject && value.object)
        asIUnknown(value.object)->retain();
}
} // namespace

Variant::Variant(const char* ascii) { setCString(ascii); }

Variant::Variant(const Variant& other) : VariantData() {
    type = other.type;
    intValue = other.intValue;
    // A copy of a borrowed value borrows too, and depends on the same outside holder.
    if (isOwned()) retainPayload(*this);
}

// The payload shares its 8 bytes with the numbers (the layout is VariantData's), so no holder fits: the
// owned bit records the reference, counted by hand here.
void Variant::releaseOwned() {
    // Leaves type and payload as they are, so the caller must overwrite them afterwards; otherwise
    // the same reference would be released again later.
    if (!isOwned()) return;
    if (kind() == kString && string)
        string->release(); // an owned payload
    else if (kind() == kObject && object)
        asIUnknown(object)->release(); // an owned payload
}

void Variant::clear() {
    releaseOwned();
    type = kEmpty;
    intValue = 0;
}

Variant& Variant::assign(const Variant& other) {
    if (this == &other) return *this;
    // Retain the new value before letting go of the old one, which may hold the last reference to it.
    if (other.isOwned()) retainPayload(other);
    releaseOwned();
    type = other.type;
    intValue = other.intValue;
    return *this;
}

void Variant::setInt64(std::int64_t value) {
    clear();
    type = kInt;
    intValue = value;
}

void Variant::setDouble(double value) {
    clear();
    type = kFloat;
    floatValue = value;
}

void Variant::setCString(const char* ascii) {
    // Made in one go; text that is not ASCII gives the empty text, as an append would have left it.
    IString* text = ascii && *ascii ? ZorvCreateStringFromCString(kEncodingASCII, ascii, -1) : nullptr;
    adoptString(text ? text : ZorvCreateString());
}

// Takes over the caller's reference without adding one. A null text may carry the owned bit, since
// releaseOwned skips null payloads.
void Variant::adoptString(IString* text) {
    clear();
    type = kString | kOwned;
    string = text;
}

void Variant::adoptObject(IScriptable* value) {
    clear();
    type = value ? kObject | kOwned : kObject;
    object = value;
}

// The caller receives one reference to release in either case: an owned one is handed over, a
// borrowed one is added here. A value of another kind gives null and stays unchanged.
IScriptable* Variant::takeObject() {
    if (kind() != kObject) return nullptr;
    IScriptable* taken = object;
    if (taken && !isOwned()) asIUnknown(taken)->retain();
    type = kEmpty; // the reference went to the caller: nothing left to release
    intValue = 0;
    return taken;
}

Variant Variant::borrowing(const VariantData& data) {
    Variant value;
    // Dropping the owned bit keeps this value from releasing a reference that belongs to data,
    // whose payload must outlive it.
    value.type = static_cast<std::uint16_t>(data.type & ~kOwned);
    value.intValue = data.intValue;
    return value;
}

// Borrows the text object without a reference, so the String must go on holding that same text
// while this value is in use.
void Variant::setString(const String& value) {
    IString* text = value.getText();
    clear();
    type = kString;
    string = text;
}

void Variant::setStringShared(const String& value) {
    IString* text = value.getText();
    // This is the reference that adoptString takes over.
    text->retain();
    adoptString(text);
}

void Variant::setObject(IScriptable* value) {
    clear();
    type = kObject;
    object = value;
}

void Variant::setObjectShared(IScriptable* value) {
    if (value) asIUnknown(value)->retain(); // first, so that setting the held object again is safe
    releaseOwned();
    type = kObject | kOwned;
    object = value;
}

Variant& Variant::share() {
    // The test for the owned bit makes repeated calls harmless: the second one adds no further
    // reference.
    if (!isOwned() && (kind() == kString || kind() == kObject)) {
        retainPayload(*this);
        type |= kOwned;
    }
    return *this;
}

void Variant::fromString(const String& text) {
    clear();
    ZorvParseVariantString(*this, text.getCharacters(), text.length());
    // If parsing leaves a borrowed string or object, it gets its own reference here and no longer
    // depends on text.
    share();
}

std::int64_t Variant::asInt64Number() const {
    switch (kind()) {
    case kInt:
        return intValue;
    case kFloat:
        if (!std::isfinite(floatValue)) return 0;
        // Both bounds are 2^63 in size and are tested before the cast, which is undefined out of
        // range. So 1e19 gives INT64_MAX, while NaN and the infinities have already given 0.
        if (floatValue >= 9.2233720368547758e18) return INT64_MAX;
        if (floatValue <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<std::int64_t>(floatValue); // truncates toward zero
    default:
        return 0;
    }
}

std::int64_t Variant::asInt64() const {
    if (isNumeric()) return asInt64Number();
    // Other kinds go through their text form, so a string holding digits can give a number; a text
    // that does not parse gives 0.
    String text;
    toString(text);
    std::int64_t value = 0;
    return text.getIntValue(value) ? value : 0;
}

// Tests the truncated integer, so 0.5 is false, and a string is false whatever its text.
bool Variant::asBool() const { return isNumeric() && asInt64Number() != 0; }

double Variant::asDouble() const {
    switch (kind()) {
    case kFloat:
        return floatValue;
    case kInt:
        return static_cast<double>(intValue);
    default:
        return 0;
    }
}

String Variant::asString() const {
    if (kind() != kString || !string) return String();
    // Adds a reference, so the result outlives this value even when the payload is borrowed.
    return String(string, false);
}

IUnknown* Variant::asUnknown() const { return asObject(); }

bool Variant::toString(String& out) const {
    // Needed because the number cases append to out.
    out.clear();
    switch (kind()) {
    case kInt:
        out.appendIntValue(intValue, -1);
        break;
    case kFloat:
        out.appendFloatValue(-1, floatValue);
        break;
    case kString:
        out = asString();
        break;
    case kObject:
        out = "[OBJECT]";
        break;
    default:
        break;
    }
    return true;
}

bool Variant::toCString(MutableCString& out) const {
    String text;
    toString(text);
    out.assign(text, kEncodingASCII);
    return true;
}

bool Variant::equals(const Variant& other) const {
    if (getMarks() != other.getMarks()) return false;
    const int a = kind();
    const int b = other.kind();
    if (a == b) {
        switch (a) {
        case kFloat:
            return floatValue == other.floatValue;
        case kString:
            // A null string payload reads as the empty text, so the two compare equal.
            return asString().equals(other.asString());
        default:
            // For objects these bytes hold the pointer, so equality means the same object; the
            // object's own comparison is not asked.
            return intValue == other.intValue;
        }
    }
    // An integer against a double compares exactly: both must denote the same number.
    if (a == kInt && b == kFloat) return sameNumber(intValue, other.floatValue);
    if (a == kFloat && b == kInt) return sameNumber(other.intValue, floatValue);
    return false;
}

bool Variant::isGreater(const Variant& other) const {
    const int a = kind();
    const int b = other.kind();
    if (a == b) {
        switch (a) {
        case kFloat:
            return floatValue > other.floatValue;
        case kString:
            return asString().compare(other.asString()) == 1;
        case kObject:
            return reinterpret_cast<std::uintptr_t>(object) > reinterpret_cast<std::uintptr_t>(other.object);
        default:
            return intValue > other.intValue;
        }
    }
    // Against a float, a kind that is not a number counts as 0: a string is greater than -1.0
    // whatever its text, and the integer 2 is greater than 1.5.
    if (a == kFloat) return b == kInt ? floatValue > static_cast<double>(other.intValue) : floatValue > 0;
    if (b == kFloat) return (a == kInt ? static_cast<double>(intValue) : 0.0) > other.floatValue;
    // No number is converted here: asString gives the empty text for an integer, so the string "a"
    // is greater than 7.
    if (a == kString || b == kString) return asString().compare(other.asString()) == 1;
    return intValue > other.intValue;
}

const Variant& Variant::empty() {
    static const Variant value;
    return value;
}

} // namespace tz
