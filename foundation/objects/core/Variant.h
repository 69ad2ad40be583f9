// Variant: the framework's tagged value — empty, 64-bit integer, double, text object or an object's
// scripting face — that knows whether it owns a counted reference to what it carries.
#pragma once

#include "platform/base/VariantData.h"

#include <cstdint>

namespace tz {

class String;
class MutableCString;
class IScriptable;
class IUnknown;

class Variant : public VariantData {
public:
    Variant() = default;
    /** An owned string made from a C string taken as ASCII. */
    Variant(const char* ascii);
    Variant(std::int32_t value) { setInt(value); }
    Variant(std::int64_t value) { setInt64(value); }
    Variant(double value) { setDouble(value); }
    Variant(bool value) { setBool(value); }
    /** Borrows the String's text object. */
    Variant(const String& string) { setString(string); }
    Variant(const Variant& other);
    ~Variant() { clear(); }

    Variant& operator=(const Variant& other) { return assign(other); }
    Variant& assign(const Variant& other);
    void clear();

    void setInt(std::int32_t value) { setInt64(value); }
    void setInt64(std::int64_t value);
    void setBool(bool value) { setInt64(value ? 1 : 0); }
    void setDouble(double value);
    void setFloat(float value) { setDouble(value); }
    /** An owned string (type 0x13). */
    void setCString(const char* ascii);
    /** Borrows the String's text object (no reference). */
    void setString(const String& string);
    /** An owned string holding string's text object. */
    void setStringShared(const String& string);
    /** Borrows the object's scripting face (no reference). */
    void setObject(IScriptable* object);
    /** Owns a reference to the object's scripting face. */
    void setObjectShared(IScriptable* object);
    /** Takes over an existing reference to a text object (owned string). */
    void adoptString(IString* text);
    /** Takes over a reference the caller owns to the object's scripting face: the value holds it without
        retaining and releases it when cleared. Null gives an object value holding nothing. */
    void adoptObject(IScriptable* object);
    /** Hands an object value's reference to the caller, who releases it, and leaves this value empty: the
        reference this value owned, or a new one (retained here) when it only borrowed the object. An object
        value holding nothing answers null and empties too; any other value answers null and stays. */
    IScriptable* takeObject();
    /** A value showing data's payload without a reference of its own, whatever data's owned bit says; data
        must outlive it. */
    static Variant borrowing(const VariantData& data);

    /** A borrowed string or object becomes owned (retained once); an owned one is left alone. */
    Variant& share();
    /** Parses text: an integer, else a double, else the text. The value is then owned. */
    void fromString(const String& text);

    bool isEmpty() const { return kind() == kEmpty; }
    bool isInt() const { return kind() == kInt; }
    bool isFloat() const { return kind() == kFloat; }
    bool isNumeric() const { return isInt() || isFloat(); }
    bool isString() const { return kind() == kString; }
    bool isObject() const { return kind() == kObject; }
    std::uint16_t getMarks() const { return type & kMarksMask; }
    void setMarks(std::uint16_t marks) {
        type = static_cast<std::uint16_t>((type & ~kMarksMask) | (marks & kMarksMask));
    }

    std::int32_t asInt() const { return static_cast<std::int32_t>(asInt64Number()); }
    /** Numbers as asInt; otherwise the value's text parsed as an integer, 0 when that fails. */
    std::int64_t asInt64() const;
    bool asBool() const;
    double asDouble() const;
    float asFloat() const { return static_cast<float>(asDouble()); }
    String asString() const;
    /** The object's scripting face (no reference), or null. */
    IScriptable* asObject() const { return kind() == kObject ? object : nullptr; }
    /** The object as IUnknown (no reference), or null. */
    IUnknown* asUnknown() const;

    /** The value's text: integers and doubles printed, strings themselves, objects "[OBJECT]". */
    bool toString(String& out) const;
    bool toCString(MutableCString& out) const;

    bool equals(const Variant& other) const;
    /** Whether this value sorts after other. */
    bool isGreater(const Variant& other) const;
    bool operator==(const Variant& other) const { return equals(other); }

    /** A shared empty value for operations that answer a reference to an absent value. */
    static const Variant& empty();

private:
    std::int64_t asInt64Number() const;
    void releaseOwned();
};

static_assert(sizeof(Variant) == 16);

} // namespace tz
