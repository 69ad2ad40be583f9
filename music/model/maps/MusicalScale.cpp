/*
 * Models a scale as a root pitch class and a bit mask in which bit i stands for the pitch i
 * semitones above the root. Membership, degrees and snapping all reduce a pitch to its distance
 * from the root and test that bit. Scripts reach the same data through named properties and
 * methods, while load and save exchange the mask alone as comma-separated text. Changes made
 * through those script calls, and loads that alter the mask, send a change message; fromKey fills
 * a new object without one.
 */
#include "music/model/maps/MusicalScale.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ArrayBox.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/url/FileType.h"
#include "music/model/maps/KeySignature.h"
#include "music/model/maps/StoredValues.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TemplateScan.h"

#include <string>
#include <string_view>

namespace tz {

namespace {

// These names are the strings invokeMethod compares with, so a method has to be added in both
// places. The null entry ends the table.
const MethodDefinition scaleMethods[] = {
    {"snapPitch", "pitch", "int"},
    {"contains", "pitch", "bool"},
    {"isSnapped", "", "bool"},
    {"hasInterval", "interval: number", "bool"},
    {"setInterval", "interval: number, present: bool", ""},
    {"setIntervals", "intervals: int[]", ""},
    {nullptr, nullptr, nullptr},
};

// Reading handles both entries, but setProperty here handles "rootNote" and leaves "name" to the
// base class.
const PropertyDefinition scaleProperties[] = {
    {"rootNote", kTypeInt, "int", nullptr},
    {"name", kTypeString, "string", nullptr},
    {nullptr, 0, nullptr, nullptr},
};

std::int32_t floorMod(std::int64_t x, std::int32_t m) {
    const std::int64_t r = x % m;
    return static_cast<std::int32_t>(r < 0 ? r + m : r);
}

/** An argument as an integer: a double truncated, both held to the 32-bit range; anything else 0. */
std::int32_t intOf(const Variant& value) {
    if (value.isFloat()) return storedvalue::saturatedInt32(value.asDouble());
    if (!value.isInt()) return 0;
    const std::int64_t n = value.asInt64();
    return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(n);
}

/** The bit of a mask index: the index modulo 32, so indexes 16..31 name no kept bit. */
std::uint16_t bitOf(std::int32_t index) {
    // The unsigned cast makes negative indexes well defined: -1 becomes 31 and yields no bit,
    // while 33 becomes 1. Indexes 12 to 15 do yield bits, which contains, getDegree and save do
    // not look at.
    const std::uint32_t bit = static_cast<std::uint32_t>(index) & 31u;
    return bit < 16 ? static_cast<std::uint16_t>(1u << bit) : 0;
}

} // namespace

DEFINE_CLASS(MusicalScale, StorableObject, "MusicalScale");

void MusicalScale::registerClass() {
    ClassDescription::Initializer(typeInfo)
        .classNamespace("Music")
        .methods(scaleMethods)
        .properties(scaleProperties)
        .registerClass();
}

// Members are listed one by one, so a new member has to be added here or clones will lose it.
MusicalScale::MusicalScale(const MusicalScale& other)
    : StorableObject(other), rootNote(other.rootNote), semitones(other.semitones),
      snapToScale(other.snapToScale), showScale(other.showScale), name(other.name) {}

Object* MusicalScale::clone() const { return new MusicalScale(*this); }

ObjectRef<MusicalScale> MusicalScale::fromKey(const KeySignatureData& key) {
    ObjectRef<MusicalScale> scale = makeRef<MusicalScale>();
    // Seven semitones per fifth: E♭ at -3 gives -21, which becomes pitch class 3.
    scale->rootNote = floorMod(static_cast<std::int64_t>(key.root) * 7, 12);
    std::uint16_t mask = 0;
    for (std::int32_t i = 0; i < 12; ++i)
        if (key.intervals[i] != 0) mask |= static_cast<std::uint16_t>(1u << i);
    // An empty mask would contain no pitch at all, so a key without flags becomes the chromatic
    // scale.
    scale->semitones = mask == 0 ? kChromatic : mask;
    return scale;
}

bool MusicalScale::contains(std::int32_t pitch) const {
    // The pitch is reduced first and the outer floorMod wraps distances below the root. With root
    // 2, pitch 61 gives 1 - 2 + 12 = 11, so bit 11 decides. A root stored as a negative remainder
    // works too.
    const std::int32_t bit = floorMod(static_cast<std::int64_t>(floorMod(pitch, 12)) - rootNote + 12, 12);
    return (semitones >> bit & 1) != 0;
}

std::int32_t MusicalScale::getDegree(std::int32_t pitch) const {
    const std::int32_t pitchClass = pitch % 12;
    // The remainder keeps the sign, so a negative pitch gives -1 unless it is a multiple of 12.
    if (pitchClass < 0 || !contains(pitchClass)) return -1;
    const std::int32_t above = floorMod(static_cast<std::int64_t>(pitchClass) - rootNote, 12);
    std::int32_t count = 0;
    // Counts the scale tones from the root up to the pitch, both included. In D major, pitch 66 is
    // 4 above the root, bits 0, 2 and 4 are set, and the degree is 2.
    for (std::int32_t i = 0; i <= above; ++i)
        if (semitones >> i & 1) ++count;
    return count - 1;
}

std::int32_t MusicalScale::snapPitch(std::int32_t pitch) const {
    // Searches outward, trying the lower neighbour first, so a tie goes down: 61 in C major
    // becomes 60. For a scale of C, E and G, 63 becomes 64, since 62 is not in it. Distances up to
    // 11 reach every pitch class, within the limits 0 and 127.
    for (std::int32_t d = 0; d <= 11; ++d) {
        const std::int64_t lower = static_cast<std::int64_t>(pitch) - d;
        if (lower >= 0 && contains(static_cast<std::int32_t>(lower))) return static_cast<std::int32_t>(lower);
        const std::int64_t upper = static_cast<std::int64_t>(pitch) + d;
        if (upper <= 127 && contains(static_cast<std::int32_t>(upper)))
            return static_cast<std::int32_t>(upper);
    }
    // No semitone in the scale: the pitch stays (rather than an octave below, which can be negative).
    return pitch;
}

String MusicalScale::getDegreeNumeral(std::int32_t degree) {
    static constexpr const char* kNumerals[12] = {"I",   "II",   "III", "IV", "V",  "VI",
                                                  "VII", "VIII", "IX",  "X",  "XI", "XII"};
    // Wraps, so 12 reads "I" again and -1 reads "XII".
    return String(kNumerals[floorMod(degree, 12)]);
}

const FileType& MusicalScale::getFileType() {
    TZ_ASSERT_MAIN_THREAD();
    static FileType type(nullptr, "musicalscale", "application/x.orvessan-musicalscale+xml");
    static TranslatedString description("FileType", "Scale File");
    // The description is filled on the first call and then kept. This unguarded write to a shared
    // object is why the main thread is required.
    if (type.getDescription().isEmpty()) type.setDescription(description.get());
    return type;
}

bool MusicalScale::getFormat(FileType& format) const {
    format = getFileType();
    return true;
}

const ClassFilter* MusicalScale::getClassFilter() const { return &ClassFilter::dataClasses(); }

void MusicalScale::signalChangedNow() {
    Message changed{MutableCString(MessageID::kChanged)};
    signal(changed);
}

bool MusicalScale::load(const Storage& storage) {
    TZ_ASSERT_MAIN_THREAD();
    const Attributes& list = storage.getAttributes();
    const std::uint16_t before = semitones;
    // Cleared first, so positions that are missing or do not read as a number end up unset. The
    // old mask is kept to signal just a real change.
    semitones = 0;
    Variant value;
    String content;
    if (list.getAttribute(value, "semitones")) value.toString(content);
    const std::string text = content.toUTF8();
    std::size_t at = 0;
    // Token n sets bit n for any non-zero number: "255,0,255" gives bits 0 and 2, a mask of 5.
    // Tokens after the twelfth are ignored.
    for (std::int32_t n = 0; n < 12 && at <= text.size(); ++n) {
        const std::size_t comma = text.find(',', at);
        const std::string_view token =
            std::string_view(text).substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        std::int64_t number = 0;
        if (templatescan::readInt64(token, number) > 0) {
            if (number != 0)
                semitones |= static_cast<std::uint16_t>(1u << n);
            else
                semitones &= static_cast<std::uint16_t>(~(1u << n));
        }
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (semitones != before) signalChangedNow();
    return true;
}

bool MusicalScale::save(const Storage& storage) const {
    std::string text;
    for (std::int32_t i = 0; i < 12; ++i) {
        if (i > 0) text += ',';
        // Writes twelve entries with 255 for a set bit; load accepts any non-zero number in its
        // place.
        text += (semitones >> i & 1) ? "255" : "0";
    }
    storage.getAttributes().setAttribute("semitones", Variant(String(text.c_str())));
    return true;
}

bool MusicalScale::getProperty(Variant& value, const char* property) const {
    const std::string_view key(property ? property : "");
    if (key == "rootNote") {
        value.setInt(rootNote);
        return true;
    }
    if (key == "name") {
        value = Variant(name);
        value.share();
        return true;
    }
    return StorableObject::getProperty(value, property);
}

bool MusicalScale::setProperty(const char* property, const Variant& value) {
    if (std::string_view(property ? property : "") == "rootNote") {
        // The remainder keeps its sign, so -1 is stored as -1; contains and getDegree wrap it when
        // they use it. The message goes out even if the value is the same.
        rootNote = intOf(value) % 12;
        signalChangedNow();
        return true;
    }
    return StorableObject::setProperty(property, value);
}

bool MusicalScale::invokeMethod(Variant& returnValue, IMessage& message) {
    const MutableCString& id = message.getID();
    const std::int32_t argCount = message.getArgCount();
    // An argument that was not passed counts as 0.
    const auto argument = [&](std::int32_t index) {
        return index < argCount ? intOf(message.getArg(index)) : 0;
    };
    if (id == "snapPitch") {
        // The pitch loses its octave before snapping: 61 in C major becomes 1 and returns 0,
        // whereas a direct call returns 60.
        returnValue.setInt(snapPitch(argument(0) % 12));
    } else if (id == "contains") {
        returnValue.setBool(contains(argument(0) % 12));
    } else if (id == "isSnapped") {
        returnValue.setBool(snapToScale);
    } else if (id == "hasInterval") {
        returnValue.setBool((semitones & bitOf(argument(0))) != 0);
    } else if (id == "setInterval") {
        // Without a second argument the interval is switched on.
        const bool present = argCount > 1 ? message.getArg(1).asBool() : true;
        const std::uint16_t bit = bitOf(argument(0));
        semitones = present ? static_cast<std::uint16_t>(semitones | bit)
                            : static_cast<std::uint16_t>(semitones & ~bit);
        signalChangedNow();
    } else if (id == "setIntervals") {
        ObjectRef<IArrayObject> array;
        if (argCount > 0) array.adopt(tz::queryInterface<IArrayObject>(message.getArg(0).asUnknown()));
        // An argument that is no array counts as handled: the mask stays and no message is sent.
        if (!array) return true;
        std::uint16_t mask = 0;
        Variant element;
        // The elements are interval numbers, not flags: 0, 4 and 7 give 1 + 16 + 128 = 145.
        // Elements that cannot be fetched are skipped, and an empty array clears the scale.
        for (std::int32_t i = 0, n = array->getArrayLength(); i < n; ++i)
            if (array->getArrayElement(element, i)) mask |= bitOf(intOf(element) & 0xFF);
        semitones = mask;
        signalChangedNow();
    } else {
        // Names not known here go to the base class, whose result is passed on.
        return StorableObject::invokeMethod(returnValue, message);
    }
    return true;
}

} // namespace tz
