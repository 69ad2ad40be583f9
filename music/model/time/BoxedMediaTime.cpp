/*
 * Wraps media times, musical times and time signatures in objects whose values can be read, set,
 * compared and copied through generic interfaces. Registration publishes tables of property and
 * method names, while the accessors match the same names by string comparison, so a change to one
 * needs the same change in the other. Conversions between time formats and to or from text go
 * through the context held by the media time. In the property accessors, false means that the name
 * is unknown; a known name with an unsuitable value still returns true.
 */
#include "music/model/time/BoxedMediaTime.h"

#include "audio/displays/formats/FormatText.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <string_view>

namespace tz {

namespace {

// The table only describes the properties; getProperty and setProperty do the work. The row with a
// null name ends it.
const PropertyDefinition mediaTimeProperties[] = {
    {"time", kTypeVariant, "float", nullptr},
    {"format", kTypeInt, nullptr, nullptr},
    {"context", kTypeObject, nullptr, nullptr},
    {"seconds", kTypeVariant, "float", nullptr},
    {"samples", kTypeVariant, "float", nullptr},
    {"musical", kTypeVariant, "float", nullptr},
    {"frames", kTypeVariant, "float", nullptr},
    {"string", kTypeString, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// The names here must match the ids compared in invokeMethod. A null return type marks a method
// without a result, such as convert.
const MethodDefinition mediaTimeMethods[] = {
    {"as", "format: int", "float"},
    {"convert", "format: int", nullptr},
    {"toMusicalTime", "musicalTime: MusicalTime", "bool"},
    {"clone", "", "MediaTime"},
    {nullptr, nullptr, nullptr},
};

const PropertyDefinition musicalTimeProperties[] = {
    {"bar", kTypeInt, nullptr, nullptr},   {"beat", kTypeInt, nullptr, nullptr},
    {"n16th", kTypeInt, nullptr, nullptr}, {"remainder", kTypeInt, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

const PropertyDefinition signatureProperties[] = {
    {"numerator", kTypeInt, nullptr, nullptr},
    {"denominator", kTypeInt, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

/** A number argument as a 32-bit integer (a double truncated, both held to the range); false for any other
    kind. */
bool intArgument(const Variant& value, std::int32_t& out) {
    // On failure out keeps its value; the callers pass live fields and count on that.
    if (!value.isNumeric()) return false;
    // The clamp runs on 64 bits before the cast, so 3000000000 becomes 2147483647 instead of
    // wrapping to a negative number.
    out = static_cast<std::int32_t>(std::clamp<std::int64_t>(formattext::integerOf(value),
                                                             std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
    return true;
}

/** The time format a property names, or -1. */
std::int32_t formatProperty(std::string_view name) {
    // Callers take any result of 0 or more as a format, so -1 stays free to mean that the name is
    // not one.
    if (name == "seconds") return kMediaTimeSeconds;
    if (name == "samples") return kMediaTimeSamples;
    if (name == "musical") return kMediaTimeMusical;
    if (name == "frames") return kMediaTimeFrames;
    return -1;
}

// Equality is exact, without tolerance, in line with BoxedMediaTime::equals.
std::int32_t orderOf(double a, double b) { return a == b ? 0 : a > b ? 1 : -1; }

} // namespace

DEFINE_CLASS_PERSISTENT(BoxedMediaTime, Object, "BoxedMediaTime", "MediaTime");
DEFINE_CLASS_PERSISTENT(BoxedMusicalTime, Object, "BoxedMusicalTime", "MusicalTime");
DEFINE_CLASS_PERSISTENT(BoxedTimeSignature, Object, "BoxedTimeSignature", "TimeSignature");
DEFINE_CLASS(TimeSignatureCollection, Object, "TimeSignatureCollection");

void registerBoxedTimeClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    // Later calls do nothing, so callers need not track whether the classes are registered.
    std::call_once(once, [] {
        ClassDescription::Initializer(BoxedMediaTime::typeInfo)
            .classNamespace("Music")
            .properties(mediaTimeProperties)
            .methods(mediaTimeMethods)
            .registerClass();
        ClassDescription::Initializer(BoxedMusicalTime::typeInfo)
            .classNamespace("Music")
            .properties(musicalTimeProperties)
            .registerClass();
        ClassDescription::Initializer(BoxedTimeSignature::typeInfo)
            .classNamespace("Music")
            .properties(signatureProperties)
            .registerClass();
        ClassDescription::Initializer(TimeSignatureCollection::typeInfo)
            .classNamespace("Music")
            .registerClass();
    });
}

// --- BoxedMediaTime -------------------------------------------------------------------------------------

BoxedMediaTime* BoxedMediaTime::fromVariant(const Variant& value) {
    // The result is null when the value holds some other kind of object, so callers must check it.
    return unknown_cast<BoxedMediaTime>(value.asUnknown());
}

Object* BoxedMediaTime::clone() const { return new BoxedMediaTime(*this); }

bool BoxedMediaTime::equals(const Object& other) const {
    // asUnknown is not a const method, so the cast is needed although nothing is changed here.
    const auto* boxed = unknown_cast<BoxedMediaTime>(const_cast<Object&>(other).asUnknown());
    if (!boxed) return this == &other;
    // The other time is first converted into this one's format, so times kept in different formats
    // can be equal. With a context at 48000 samples per second, 1 second equals 48000 samples.
    return time.getValue() == time.otherInOwnFormat(boxed->time);
}

std::int32_t BoxedMediaTime::compare(const Object& other) const {
    const auto* boxed = unknown_cast<BoxedMediaTime>(const_cast<Object&>(other).asUnknown());
    if (!boxed) return Object::compare(other);
    // Uses the same conversion as equals, so two media times that are equal also compare as 0.
    return orderOf(time.getValue(), time.otherInOwnFormat(boxed->time));
}

bool BoxedMediaTime::toString(String& text) const {
    // Turning a time into text needs a context; without one the string is left as it was passed
    // in.
    if (IMediaTimeContext* context = time.getContext()) context->formatTime(text, time, 0, false);
    return true;
}

bool BoxedMediaTime::getProperty(Variant& value, const char* name) const {
    const std::string_view key(name ? name : "");
    IMediaTimeContext* context = time.getContext();
    if (key == "time") {
        value.setDouble(time.getValue());
    } else if (key == "format") {
        value.setInt(time.getFormat());
    } else if (key == "context") {
        // Cleared first, so a missing context, or one that is not an Object, reads as an empty
        // value and not as what the caller had there.
        value.clear();
        if (Object* object = Object::castFrom(context)) value.setObjectShared(object);
    } else if (const std::int32_t format = formatProperty(key); format >= 0) {
        // The conversion affects the returned number only; the stored value and its format stay as
        // they are.
        value.setDouble(time.getValueAs(format));
    } else if (key == "string") {
        String text;
        // Without a context the property reads as an empty string.
        if (context) context->formatTime(text, time, 0, true);
        value.setStringShared(text);
    } else {
        return false;
    }
    return true;
}

bool BoxedMediaTime::setProperty(const char* name, const Variant& value) {
    const std::string_view key(name ? name : "");
    if (key == "time") {
        if (value.isNumeric()) time.setValue(value.asDouble());
    } else if (key == "format") {
        std::int32_t format = 0;
        // This changes the format without converting the number: 2 seconds set to samples becomes
        // 2 samples. The method "convert" keeps the moment instead.
        if (intArgument(value, format)) time.setFormat(format);
    } else if (key == "context") {
        ObjectRef<IMediaTimeContext> context;
        // The smart pointer takes over the reference that queryInterface returns and releases it
        // at the end of the branch. A value that offers no such interface gives null, which
        // removes the context.
        context.adopt(tz::queryInterface<IMediaTimeContext>(value.asUnknown()));
        time.setContext(context.get());
    } else if (const std::int32_t format = formatProperty(key); format >= 0) {
        // The number is meant in the named format, not in the one time uses, so it is wrapped with
        // the same context and converted into time instead of being stored directly.
        if (value.isNumeric())
            MediaTime::convertFrom(time, MediaTime(time.getContext(), format, value.asDouble()));
    } else if (key == "string") {
        IMediaTimeContext* context = time.getContext();
        // Parsing depends on the context as well, so without one, or for a value that is not a
        // string, the time stays unchanged.
        if (context && value.isString()) context->parseTime(time, value.asString(), true);
    } else {
        return false;
    }
    return true;
}

bool BoxedMediaTime::invokeMethod(Variant& returnValue, IMessage& message) {
    const std::string_view id = message.getID().str();
    // A missing argument becomes an empty value, which is neither a number nor an object, so the
    // branches below need no count check of their own.
    const Variant& argument = message.getArgCount() > 0 ? message.getArg(0) : Variant::empty();
    if (id == "as") {
        std::int32_t format = 0;
        if (intArgument(argument, format)) returnValue.setDouble(time.getValueAs(format));
    } else if (id == "convert") {
        std::int32_t format = 0;
        if (intArgument(argument, format) && format != time.getFormat()) {
            // The value must be converted before the format changes, because getValueAs reads the
            // current format. At 48000 samples per second, 1.5 seconds first becomes 72000 and is
            // then marked as samples.
            time.setValue(time.getValueAs(format));
            time.setFormat(format);
        }
    } else if (id == "toMusicalTime") {
        // The argument is an output: the caller's musical time object is filled in place, and the
        // return value only tells whether that happened.
        auto* musical = unknown_cast<BoxedMusicalTime>(argument.asUnknown());
        if (!musical) return true; // no result
        IMediaTimeContext* context = time.getContext();
        if (context) {
            // The context works on a copy of the fields, which is stored back afterwards; without
            // a context the object keeps its old fields.
            MusicalTimeFields fields = musical->getFields();
            context->splitMusicalPosition(fields, time);
            musical->setFields(fields);
        }
        returnValue.setBool(context != nullptr);
    } else if (id == "clone") {
        // adoptObject takes over the reference of the new object, so it must not be released here.
        returnValue.adoptObject(new BoxedMediaTime(*this));
    } else {
        return Object::invokeMethod(returnValue, message);
    }
    return true;
}

// --- BoxedMusicalTime -----------------------------------------------------------------------------------

namespace {

// Translates property names to fields, two of which are called differently: n16th is sixteenth and
// remainder is tick. The pointer leads into the struct passed in, so it is valid only as long as
// that struct.
std::int32_t* musicalField(MusicalTimeFields& fields, std::string_view name) {
    if (name == "bar") return &fields.bar;
    if (name == "beat") return &fields.beat;
    if (name == "n16th") return &fields.sixteenth;
    if (name == "remainder") return &fields.tick;
    return nullptr;
}

} // namespace

Object* BoxedMusicalTime::clone() const { return new BoxedMusicalTime(*this); }

bool BoxedMusicalTime::getProperty(Variant& value, const char* name) const {
    // musicalField needs a struct it may modify, so this const method reads from a copy.
    MusicalTimeFields copy = fields;
    const std::int32_t* field = musicalField(copy, name ? name : "");
    if (!field) return false;
    value.setInt(*field);
    return true;
}

bool BoxedMusicalTime::setProperty(const char* name, const Variant& value) {
    std::int32_t* field = musicalField(fields, name ? name : "");
    if (!field) return false;
    // The result is ignored on purpose of the return rule: a value that is not a number leaves the
    // field alone, and the name still counts as known.
    intArgument(value, *field);
    return true;
}

// --- BoxedTimeSignature ---------------------------------------------------------------------------------

Object* BoxedTimeSignature::clone() const { return new BoxedTimeSignature(*this); }

bool BoxedTimeSignature::equals(const Object& other) const {
    const auto* boxed = unknown_cast<BoxedTimeSignature>(const_cast<Object&>(other).asUnknown());
    if (!boxed) return false;
    if (position != boxed->position || signature.numerator != boxed->signature.numerator ||
        signature.denominator != boxed->signature.denominator)
        return false;
    // The beat is compared as well as the two numbers, so two 6/8 signatures differ if one reports
    // a beat of 3/8 and the other 1/8.
    std::int32_t beatNum = 0, beatDen = 0, otherNum = 0, otherDen = 0;
    signature.getBeat(beatNum, beatDen);
    boxed->signature.getBeat(otherNum, otherDen);
    return beatNum == otherNum && beatDen == otherDen;
}

std::int32_t BoxedTimeSignature::compare(const Object& other) const {
    const auto* boxed = unknown_cast<BoxedTimeSignature>(const_cast<Object&>(other).asUnknown());
    if (!boxed) return Object::compare(other);
    // Ordering looks at the position alone. A 3/4 and a 4/4 signature at the same position compare
    // as 0 although equals tells them apart.
    return orderOf(position, boxed->position);
}

// The position is not available by name; only the two numbers of the signature are.
bool BoxedTimeSignature::getProperty(Variant& value, const char* name) const {
    const std::string_view key(name ? name : "");
    if (key == "numerator")
        value.setInt(signature.numerator);
    else if (key == "denominator")
        value.setInt(signature.denominator);
    else
        return false;
    return true;
}

bool BoxedTimeSignature::setProperty(const char* name, const Variant& value) {
    const std::string_view key(name ? name : "");
    if (key == "numerator")
        intArgument(value, signature.numerator);
    else if (key == "denominator")
        intArgument(value, signature.denominator);
    else
        return false;
    return true;
}

// --- TimeSignatureCollection ----------------------------------------------------------------------------

TimeSignatureCollection::TimeSignatureCollection() { list.setOwnsItems(true); }

// The base is built afresh instead of being copied, so the new collection starts with its own
// Object state and takes over just the list.
TimeSignatureCollection::TimeSignatureCollection(const TimeSignatureCollection& other)
    : Object(), list(other.list) {}

Object* TimeSignatureCollection::clone() const { return new TimeSignatureCollection(*this); }

} // namespace tz
