// Boxed values: a UID, a Variant, a String, a DateTime or a formatter wrapped in an Object, so that lists,
// hash tables, attribute lists, archives and scripts can hold them like any other object.
#pragma once

#include "foundation/objects/core/DateTimeValue.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

/** The value face of an object that holds a UID. */
class IUIDValue : public IUnknown {
public:
    static constexpr UID iid{0xCE2D68EA, 0x63F6, 0x4587, 0xA6, 0x80, 0x5F, 0x9E, 0xBA, 0x2E, 0xF0, 0xB4};

    virtual void setUID(const UID& value) = 0;
    virtual void getUID(UID& value) const = 0;

protected:
    ~IUIDValue() = default;
};

/** The value face of an object that holds a Variant. */
class IVariantValue : public IUnknown {
public:
    static constexpr UID iid{0xBC561730, 0x096D, 0x4FB9, 0xB6, 0xC1, 0xF1, 0x52, 0xA9, 0x8E, 0xEE, 0x7C};

    virtual void setVariant(const Variant& value) = 0;
    virtual void getVariant(Variant& value) const = 0;

protected:
    ~IVariantValue() = default;
};

namespace Boxed {

// Inside this namespace the class names hide the value types of the same name, so those are written with
// their full name.

/** A UID; stored as "uid" in its text form. */
class UID : public Implements<Object, IUIDValue> {
    DECLARE_CLASS(UID, Object)
public:
    UID() = default;
    explicit UID(const ::tz::UID& value) : uid(value) {}
    UID(const UID& other) : Implements(), uid(other.uid) {}

    void setUID(const ::tz::UID& value) override { uid = value; }
    void getUID(::tz::UID& value) const override { value = uid; }
    const ::tz::UID& getValue() const { return uid; }

    Object* clone() const override { return new UID(*this); }
    /** Another Boxed::UID: the same 16 bytes; anything else: identity. */
    bool equals(const Object& other) const override;
    /** False when "uid" is missing or does not parse; the value is then unchanged. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
    bool toString(::tz::String& text) const override;
    std::int32_t getHashCode(std::int32_t size) const override;

    /** "equals" with a UID object or a UID text. */
    bool invokeMethod(::tz::Variant& returnValue, IMessage& message) override;

private:
    ::tz::UID uid;
};

/** A Variant; the box holds its own reference to a string or object it carries. Not persistent: load and
    save keep nothing. */
class Variant : public Implements<Object, IVariantValue> {
    DECLARE_CLASS(Variant, Object)
public:
    /** The integer 0. */
    Variant() : value(std::int32_t{0}) {}
    explicit Variant(const ::tz::Variant& initial);
    Variant(const Variant& other) : Variant(other.value) {}

    void setVariant(const ::tz::Variant& newValue) override;
    void getVariant(::tz::Variant& out) const override { out = value; }
    const ::tz::Variant& getValue() const { return value; }

    Object* clone() const override { return new Variant(*this); }
    /** Two object values compare their objects with equals; other values with Variant::equals. */
    bool equals(const Object& other) const override;
    /** By value against another Boxed::Variant; address order against anything else. */
    std::int32_t compare(const Object& other) const override;
    /** An object value answers with its own text form; any other value with Variant::toString. */
    bool toString(::tz::String& text) const override;

protected:
    ::tz::Variant value;
};

/** A Boxed::Variant that shows a text of its own instead of its value's. It shares Boxed::Variant's class
    record, so archives and class tests see a Boxed::Variant. */
class TextVariant : public Variant {
public:
    TextVariant(const ::tz::Variant& value, const ::tz::String& text) : Variant(value), text(text) {}
    TextVariant(const TextVariant& other) : Variant(other), text(other.text) {}

    const ::tz::String& getText() const { return text; }

    /** Keeps the text, so that a copy shows the same. */
    Object* clone() const override { return new TextVariant(*this); }
    bool toString(::tz::String& out) const override;

private:
    ::tz::String text;
};

/** A String; stored as "text". */
class String : public Object {
    DECLARE_CLASS(String, Object)
public:
    String() = default;
    explicit String(const ::tz::String& text) : text(text) {}
    String(const String& other) : Object(), text(other.text) {}

    const ::tz::String& getText() const { return text; }
    void setText(const ::tz::String& newText) { text = newText; }

    Object* clone() const override { return new String(*this); }
    /** Against a Boxed::String its text, against a Boxed::Variant its value's text; otherwise identity. */
    bool equals(const Object& other) const override;
    std::int32_t compare(const Object& other) const override;
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
    bool toString(::tz::String& out) const override;
    std::int32_t getHashCode(std::int32_t size) const override;

private:
    ::tz::String text;
};

/** A DateTime; stored as "time" in the form "2024/03/05 07:08:09.010". Equality and order go by the
    ordinal, so milliseconds do not count. */
class DateTime : public Implements<Object, IDateTimeValue> {
    DECLARE_CLASS(DateTime, Object)
public:
    /** 1900-01-01 00:00:00.000. */
    DateTime() = default;
    explicit DateTime(const ::tz::DateTime& value) : dateTime(value) {}
    DateTime(const DateTime& other) : Implements(), dateTime(other.dateTime) {}

    void setDateTime(const ::tz::DateTime& value) override { dateTime = value; }
    void getDateTime(::tz::DateTime& value) const override { value = dateTime; }
    const ::tz::DateTime& getValue() const { return dateTime; }

    /** Seconds, counting every month as 31 days; the day count wraps in 32 bits. */
    static std::int64_t toOrdinal(const ::tz::DateTime& value);
    std::int64_t toOrdinal() const { return toOrdinal(dateTime); }

    Object* clone() const override { return new DateTime(*this); }
    bool equals(const Object& other) const override;
    std::int32_t compare(const Object& other) const override;
    /** Reads as many fields as the text supplies; the others become 0. Always true. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

    /** "year", "month", "day", "hour", "minute", "second" and "ms" as integers. */
    bool getProperty(::tz::Variant& value, const char* name) const override;
    /** The same fields: an integer, a floating-point value truncated, anything else 0. */
    bool setProperty(const char* name, const ::tz::Variant& value) override;
    /** "toOrdinal". */
    bool invokeMethod(::tz::Variant& returnValue, IMessage& message) override;

private:
    ::tz::DateTime dateTime;
};

/** A formatter as an object. The box forwards its formatter face to the formatter it wraps.
    Made by name it wraps none until setFormatter: then print answers false with empty text, scan answers
    false and leaves its output alone, isNormalized answers false and getName null; the script methods
    answer the empty text ("print") and the empty value ("scan"). */
class Formatter : public Implements<Object, IFormatter> {
    DECLARE_CLASS(Formatter, Object)
public:
    Formatter() = default;
    /** Retains wrapped (which may be null). */
    explicit Formatter(IFormatter* wrapped) : formatter(wrapped) {}
    /** Shares other's formatter. */
    Formatter(const Formatter& other) : Implements(), formatter(other.formatter) {}

    /** Its own faces first, then Object's, then whatever the wrapped formatter answers. */
    tresult queryInterface(const ::tz::UID& iid, void** out) override;

    IFormatter* getFormatter() const { return formatter; }
    /** Retains the new formatter and releases the old one. */
    void setFormatter(IFormatter* newFormatter) { formatter.assign(newFormatter); }

    bool isNormalized() const override;
    bool print(::tz::String& out, const ::tz::Variant& value) const override;
    bool scan(::tz::Variant& out, const ::tz::String& text) const override;
    const char* getName() const override;

    Object* clone() const override { return new Formatter(*this); }
    /** "print" (value) → string and "scan" (text) → value. */
    bool invokeMethod(::tz::Variant& returnValue, IMessage& message) override;

private:
    ObjectRef<IFormatter> formatter;
};

} // namespace Boxed
} // namespace tz
