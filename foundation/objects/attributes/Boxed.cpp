/*
 * Gives plain values and formatters an object form, so that they can be compared, printed, stored
 * and called from scripts. Script calls arrive in invokeMethod, which answers the few names in the
 * method tables and hands the others to Object; comparisons with an unrelated class fall back to
 * Object in the same way. Where load and save are written here, the state travels as one text
 * entry in the storage's attribute list, and both must use the same entry name. Inside namespace
 * Boxed the short names mean the boxes, so the plain values have to be written with ::tz:: in
 * front.
 */
#include "foundation/objects/attributes/Boxed.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"

#include <cstdio>
#include <cstring>

namespace tz {
namespace {

// The tables only describe the methods, and a row of nulls ends each one. The work is done by name
// in invokeMethod, so a new row needs a branch there too.
const MethodDefinition uidMethods[] = {
    {"equals", "id: UID | string", "bool"},
    {nullptr, nullptr, nullptr},
};

const MethodDefinition dateTimeMethods[] = {
    {"toOrdinal", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

const MethodDefinition formatterMethods[] = {
    {"print", "value: variant", "string"},
    {"scan", "value: string", "variant"},
    {nullptr, nullptr, nullptr},
};

// Serves both save and load: printing pads to these widths, scanning reads at most that many
// characters. A time is stored as 2024/03/05 07:08:09.010, and %d reads decimal, so the leading
// zeros do no harm.
const char kDateTimeFormat[] = "%04d/%02d/%02d %02d:%02d:%02d.%03d";

// Never answers 0, so callers must rule out equality first.
std::int32_t sign(bool greater) { return greater ? 1 : -1; }

// Bucket number from 0 to size - 1, or 0 when size is not positive, which also avoids a division
// by zero. The mask drops the top bit: a hash of 0x80000005 with size 10 becomes 5 and lands in
// bucket 5.
std::int32_t textHash(const String& text, std::int32_t size) {
    if (size <= 0) return 0;
    return static_cast<std::int32_t>((text.hash() & 0x7FFFFFFFu) % static_cast<std::uint32_t>(size));
}

/** The field of a script property name, or null. */
std::int32_t* dateTimeField(DateTime& value, const char* name) {
    // strcmp must not see a null name; null here sends the caller on to Object's properties.
    if (!name) return nullptr;
    struct Entry {
        const char* name;
        std::int32_t DateTime::*field;
    };
    // Pointers to members let one table serve reading and writing. Names must match exactly,
    // including case.
    static constexpr Entry fields[] = {
        {"year", &DateTime::year},      {"month", &DateTime::month},   {"day", &DateTime::day},
        {"hour", &DateTime::hour},      {"minute", &DateTime::minute}, {"second", &DateTime::second},
        {"ms", &DateTime::millisecond},
    };
    for (const Entry& entry : fields)
        if (std::strcmp(entry.name, name) == 0) return &(value.*entry.field);
    return nullptr;
}

} // namespace

DEFINE_CLASS_PERSISTENT(Boxed::UID, Object, "Boxed::UID", "UID");
CLASS_INITIALIZER(BoxedUID) = ClassDescription::Initializer(Boxed::UID::typeInfo)
                                  .classNamespace("Zorv")
                                  .methods(uidMethods)
                                  .registerClass();

DEFINE_CLASS_PERSISTENT(Boxed::Variant, Object, "Boxed::Variant", "Variant");
CLASS_INITIALIZER(BoxedVariant) =
    ClassDescription::Initializer(Boxed::Variant::typeInfo).classNamespace("Zorv").registerClass();

DEFINE_CLASS_PERSISTENT(Boxed::String, Object, "Boxed::String", "String");
CLASS_INITIALIZER(BoxedString) =
    ClassDescription::Initializer(Boxed::String::typeInfo).classNamespace("Zorv").registerClass();

DEFINE_CLASS_PERSISTENT(Boxed::DateTime, Object, "Boxed::DateTime", "DateTime");
CLASS_INITIALIZER(BoxedDateTime) = ClassDescription::Initializer(Boxed::DateTime::typeInfo)
                                       .classNamespace("Zorv")
                                       .methods(dateTimeMethods)
                                       .registerClass();

DEFINE_CLASS_PERSISTENT(Boxed::Formatter, Object, "Boxed::Formatter", "Formatter");
CLASS_INITIALIZER(BoxedFormatter) = ClassDescription::Initializer(Boxed::Formatter::typeInfo)
                                        .classNamespace("Zorv")
                                        .methods(formatterMethods)
                                        .registerClass();

namespace Boxed {

// ---- UID ---------------------------------------------------------------------------------------------

bool UID::equals(const Object& other) const {
    if (!other.canCast(typeInfo)) return Object::equals(other);
    return uid == static_cast<const UID&>(other).uid;
}

bool UID::load(const Storage& storage) {
    ::tz::String text;
    // A missing entry leaves text as constructed, and fromString then decides whether loading
    // succeeded.
    Attributes::readString(storage.getAttributes(), text, "uid");
    return uid.fromString(text);
}

bool UID::save(const Storage& storage) const {
    ::tz::String text;
    uid.toString(text);
    return Attributes::setString(storage.getAttributes(), "uid", text);
}

bool UID::toString(::tz::String& text) const {
    uid.toString(text);
    return true;
}

std::int32_t UID::getHashCode(std::int32_t size) const { return uid.getHashCode(size); }

// Accepts another object or the text form of an id. Text that does not parse gives false as the
// result, not an unhandled call; an argument of any other type is left to Object.
bool UID::invokeMethod(::tz::Variant& returnValue, IMessage& message) {
    if (message.getID() != "equals") return Object::invokeMethod(returnValue, message);
    const ::tz::Variant& argument = message.getArg(0);
    bool same = false;
    if (argument.isObject()) {
        const Object* other = Object::castFrom(argument.asUnknown());
        same = other && equals(*other);
    } else if (argument.isString()) {
        ::tz::UID parsed;
        same = parsed.fromString(argument.asString()) && parsed == uid;
    } else {
        return Object::invokeMethod(returnValue, message);
    }
    returnValue = ::tz::Variant(same);
    return true;
}

// ---- Variant -----------------------------------------------------------------------------------------

Variant::Variant(const ::tz::Variant& initial) : value(initial) { value.share(); }

void Variant::setVariant(const ::tz::Variant& newValue) {
    // Assignment and share() belong together, as in the constructor, so that a value set later is
    // held the same way as an initial one.
    value = newValue;
    value.share();
}

bool Variant::equals(const Object& other) const {
    if (!other.canCast(typeInfo)) return Object::equals(other);
    const ::tz::Variant& otherValue = static_cast<const Variant&>(other).value;
    // Two objects are compared through their own equals, so distinct objects with equal content
    // can match. If either one is not an Object, the comparison of the plain values below decides.
    if (value.isObject() && otherValue.isObject()) {
        const Object* mine = Object::castFrom(value.asUnknown());
        const Object* theirs = Object::castFrom(otherValue.asUnknown());
        if (mine && theirs) return mine->equals(*theirs);
    }
    return value.equals(otherValue);
}

std::int32_t Variant::compare(const Object& other) const {
    if (!other.canCast(typeInfo)) return Object::compare(other);
    const ::tz::Variant& otherValue = static_cast<const Variant&>(other).value;
    // Equality is tested first because sign has no result for it; whatever is neither equal nor
    // greater counts as less.
    if (value.equals(otherValue)) return 0;
    return sign(value.isGreater(otherValue));
}

bool Variant::toString(::tz::String& text) const {
    // An Object supplies its own text; other values, and interfaces with no Object behind them,
    // are printed by the plain variant.
    if (value.isObject())
        if (const Object* object = Object::castFrom(value.asUnknown())) return object->toString(text);
    value.toString(text);
    return true;
}

// Answers the stored text as it stands, without printing a value.
bool TextVariant::toString(::tz::String& out) const {
    out = text;
    return true;
}

// ---- String ------------------------------------------------------------------------------------------

bool String::equals(const Object& other) const {
    if (other.canCast(typeInfo)) return text.equals(static_cast<const String&>(other).text);
    // A boxed variant is compared by its printed text, so its type does not matter here. compare
    // below follows the same rule, which keeps the two in step.
    if (other.canCast(Variant::typeInfo)) {
        ::tz::String valueText;
        static_cast<const Variant&>(other).getValue().toString(valueText);
        return text.equals(valueText);
    }
    return Object::equals(other);
}

std::int32_t String::compare(const Object& other) const {
    if (other.canCast(typeInfo)) return text.compare(static_cast<const String&>(other).text, 0);
    if (other.canCast(Variant::typeInfo)) {
        ::tz::String valueText;
        static_cast<const Variant&>(other).getValue().toString(valueText);
        return text.compare(valueText, 0);
    }
    return Object::compare(other);
}

bool String::load(const Storage& storage) {
    // When the entry is missing, text keeps its previous content and loading still succeeds.
    Attributes::readString(storage.getAttributes(), text, "text");
    return true;
}

bool String::save(const Storage& storage) const {
    return Attributes::setString(storage.getAttributes(), "text", text);
}

bool String::toString(::tz::String& out) const {
    out = text;
    return true;
}

std::int32_t String::getHashCode(std::int32_t size) const { return textHash(text, size); }

// ---- DateTime ----------------------------------------------------------------------------------------

std::int64_t DateTime::toOrdinal(const ::tz::DateTime& value) {
    // The day count is kept in 32 bits; unsigned arithmetic makes its wrap-around defined for any input.
    const std::uint32_t months =
        static_cast<std::uint32_t>(value.year) * 12u + static_cast<std::uint32_t>(value.month) - 13u;
    // Each month counts as 31 days, so ordinals sort valid dates correctly but their differences
    // are not elapsed days: in year 1, 28 February gives 31 + 28 = 59 and 1 March gives 62 + 1 =
    // 63. The cast back to signed turns wrapped values negative: the date 0/0/0 has months = -13
    // and gives -403.
    const auto days = static_cast<std::int32_t>(months * 31u + static_cast<std::uint32_t>(value.day));
    // Widened to 64 bits before multiplying, so large field values cannot overflow. 01:02:03 gives
    // 3723. Milliseconds do not enter, so equals and compare treat times within the same second as
    // equal.
    const std::int64_t seconds =
        (std::int64_t{value.hour} * 60 + std::int64_t{value.minute}) * 60 + std::int64_t{value.second};
    // 1/1/1 01:02:03 gives 1 * 86400 + 3723 = 90123.
    return std::int64_t{days} * 86400 + seconds;
}

bool DateTime::equals(const Object& other) const {
    if (!other.canCast(typeInfo)) return Object::equals(other);
    return toOrdinal() == static_cast<const DateTime&>(other).toOrdinal();
}

std::int32_t DateTime::compare(const Object& other) const {
    if (!other.canCast(typeInfo)) return Object::compare(other);
    // Compared rather than subtracted, since a 64-bit difference would not fit the 32-bit result.
    const std::int64_t mine = toOrdinal();
    const std::int64_t theirs = static_cast<const DateTime&>(other).toOrdinal();
    return mine == theirs ? 0 : sign(mine > theirs);
}

bool DateTime::load(const Storage& storage) {
    ::tz::String text;
    Attributes::readString(storage.getAttributes(), text, "time");
    char buffer[255] = {};
    // At most 254 characters; a character beyond ASCII becomes '?', which ends the scan there.
    text.subString(0, 254).toCString(kEncodingASCII, buffer, sizeof(buffer));
    // Reset before the scan, because sscanf leaves the fields it does not reach untouched. A text
    // of "2024/03" sets year and month only, and nothing of the earlier time may remain in the
    // others.
    dateTime = ::tz::DateTime(0, 0, 0);
    // The field widths keep every number within int, so the scan cannot overflow.
    std::sscanf(buffer, kDateTimeFormat, &dateTime.year, &dateTime.month, &dateTime.day, &dateTime.hour,
                &dateTime.minute, &dateTime.second, &dateTime.millisecond);
    return true;
}

bool DateTime::save(const Storage& storage) const {
    char buffer[128] = {};
    formatCStringInto(buffer, sizeof(buffer), kDateTimeFormat, dateTime.year, dateTime.month, dateTime.day,
                      dateTime.hour, dateTime.minute, dateTime.second, dateTime.millisecond);
    return Attributes::setString(storage.getAttributes(), "time", ::tz::String(buffer));
}

bool DateTime::getProperty(::tz::Variant& value, const char* name) const {
    ::tz::DateTime copy = dateTime;
    // dateTimeField needs a changeable DateTime, which this const method cannot offer, so it looks
    // into a local copy. The pointer is valid only until return; the number is taken out before
    // that.
    const std::int32_t* field = dateTimeField(copy, name);
    if (!field) return Object::getProperty(value, name);
    value = ::tz::Variant(*field);
    return true;
}

bool DateTime::setProperty(const char* name, const ::tz::Variant& value) {
    std::int32_t* field = dateTimeField(dateTime, name);
    // A known name is always accepted: a value that is not numeric stores 0 instead of failing. No
    // range check is made, so month can become 13.
    if (!field) return Object::setProperty(name, value);
    *field = value.isNumeric() ? value.asInt() : 0;
    return true;
}

bool DateTime::invokeMethod(::tz::Variant& returnValue, IMessage& message) {
    if (message.getID() != "toOrdinal") return Object::invokeMethod(returnValue, message);
    returnValue = ::tz::Variant(toOrdinal());
    return true;
}

// ---- Formatter ---------------------------------------------------------------------------------------

tresult Formatter::queryInterface(const ::tz::UID& iid, void** out) {
    if (!out) return kNoInterface;
    // The box's own interfaces come first; the wrapped formatter is asked only for those the box
    // lacks. Callers can thus reach interfaces of the formatter through the box.
    if (Implements::queryInterface(iid, out) == kResultOk) return kResultOk;
    if (formatter) return formatter->queryInterface(iid, out);
    *out = nullptr;
    return kNoInterface;
}

bool Formatter::isNormalized() const { return formatter && formatter->isNormalized(); }

bool Formatter::print(::tz::String& out, const ::tz::Variant& value) const {
    // Without a formatter, out is emptied so that the caller does not take old text for a result.
    if (formatter) return formatter->print(out, value);
    out.clear();
    return false;
}

bool Formatter::scan(::tz::Variant& out, const ::tz::String& text) const {
    return formatter && formatter->scan(out, text);
}

// Null when no formatter is set, so callers must test the result before using it as text.
const char* Formatter::getName() const { return formatter ? formatter->getName() : nullptr; }

bool Formatter::invokeMethod(::tz::Variant& returnValue, IMessage& message) {
    const MutableCString& method = message.getID();
    if (method == "print") {
        ::tz::String text;
        // The success flag is dropped: a script gets whatever text print left, which is empty when
        // there is no formatter.
        print(text, message.getArg(0));
        // text is local to this block, so the return value needs its own hold on the string.
        returnValue.setStringShared(text);
        return true;
    }
    if (method == "scan") {
        ::tz::String text;
        message.getArg(0).toString(text);
        ::tz::Variant result;
        // A failed scan is still a handled call: the script receives an empty value, and true only
        // says that the method was known.
        if (scan(result, text)) {
            returnValue = result;
            // result goes away at the end of the block, so the returned value is shared here to
            // outlast it.
            returnValue.share();
        } else {
            returnValue.clear();
        }
        return true;
    }
    return Object::invokeMethod(returnValue, message);
}

} // namespace Boxed
} // namespace tz
