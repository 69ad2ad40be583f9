/*
 * Carries a time event's state between the object, a binary record and named storage values.
 * getData and setData copy the base fields, then hand the same buffer to writeRecord and
 * readRecord, where subclasses add their part. For storage, saveOutput names the values and save
 * only picks the receiver: a light writer first, the general builder once a nested object turns
 * up. Loading goes through the eventkeys readers, which turn a value of the wrong kind into 0 and
 * report a missing key.
 */
#include "music/model/events/TimeEvent.h"

#include "foundation/objects/attributes/AttributeHandler.h"
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/JsonAttributeBuilder.h"

#include <cstring>

namespace tz {

DEFINE_CLASS(TimeEvent, Linkable, "TimeEvent");

TimeEvent::TimeEvent(const TimeEvent& other)
    : Implements(other), flags(other.flags & ~kSelected), auxWord(other.auxWord), start(other.start) {}

Object* TimeEvent::clone() const { return new TimeEvent(*this); }

bool TimeEvent::getData(EventDataRecord* record, std::int32_t bufferSize) const {
    // The base part is written whatever size says, so the buffer must hold 24 bytes even when size
    // is smaller. With a buffer of 64 and size 40 the class part may use 40 bytes; with size 100
    // nothing is written.
    if (!record || bufferSize < kRecordSize || record->size > bufferSize) return false;
    record->kind = getKind();
    record->start = start;
    record->auxWord = auxWord;
    record->flags = flags;
    writeRecord(reinterpret_cast<std::byte*>(record), record->size);
    return true;
}

// Takes the flags whole, the selected bit included, unlike the copy constructor. The kind is not
// compared, so the caller must pair record and class. A new start does not move the event within
// its list.
bool TimeEvent::setData(const EventDataRecord* record, std::int32_t bufferSize) {
    if (!record || bufferSize < kRecordSize || record->size > bufferSize) return false;
    start = record->start;
    auxWord = record->auxWord;
    flags = record->flags;
    readRecord(reinterpret_cast<const std::byte*>(record), record->size);
    return true;
}

void TimeEvent::writeRecord(std::byte*, std::int32_t) const {}
void TimeEvent::readRecord(const std::byte*, std::int32_t) {}

bool TimeEvent::equals(const Object& other) const {
    if (other.canCast(TimeEvent::typeInfo)) return static_cast<const TimeEvent&>(other).start == start;
    return &other == this;
}

std::int32_t TimeEvent::compare(const Object& other) const {
    if (other.canCast(TimeEvent::typeInfo)) {
        const double otherStart = static_cast<const TimeEvent&>(other).start;
        // Two different events with the same start compare as 0, so a sort by this cannot tell
        // them apart.
        return start == otherStart ? 0 : start > otherStart ? 1 : -1;
    }
    return &other == this ? 0 : this > &other ? 1 : -1;
}

bool TimeEvent::load(const Storage& storage) {
    start = eventkeys::numberOr(storage, "start", 0);
    return true;
}

bool TimeEvent::saveOutput(const OutputStorage& storage) const {
    // A start of 0 is left out because load falls back to 0 for a missing key.
    if (start != 0) storage.getReceiver().setValueByName("start", Variant(start));
    return true;
}

namespace {

/** Puts an event's streamed values straight into an attribute list: values as entries, arrays of values as
    queues. Lighter than a general builder, which a list of many events would make once per event. Nested
    objects go through the general builder. */
class EventValueWriter final : public IAttributeHandler {
public:
    explicit EventValueWriter(Attributes& list) : list(list) {}
    EventValueWriter(const EventValueWriter&) = delete;
    EventValueWriter& operator=(const EventValueWriter&) = delete;

    tresult queryInterface(const UID&, void** out) override {
        if (out) *out = nullptr;
        return kNoInterface;
    }
    // The count is constant because the writer lives on the stack of save; a release must not
    // delete it.
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }

    // Refusing the object and noting it lets save throw the partial result away and start again.
    bool beginObject(const String&) override {
        sawObject = true;
        return false;
    }
    bool endObject() override { return false; }
    /** Whether a nested object was refused (the values are then incomplete). */
    bool sawObject = false;
    bool beginArray(const String& key) override {
        // One queue is held at a time, so an array inside an open array is refused.
        if (queue) return false;
        queue = makeRef<AttributeQueue>();
        queueName = key;
        return true;
    }
    bool endArray() override {
        if (!queue) return false;
        const bool stored = Attributes::setObjectValue(list, MutableCString(queueName).str(),
                                                       queue->asUnknown(), IAttributes::kShare);
        // Dropping the queue also sends the values that follow to the list again instead of the
        // array.
        queue = nullptr;
        return stored;
    }
    bool setValueByName(const char* key, const Variant& value) override {
        // Inside an open array the key is ignored and the value becomes the next element.
        if (queue) return queue->addValue(value);
        return list.appendAttribute(key, value);
    }
    bool setValue(const String& key, const Variant& value) override {
        if (queue) return queue->addValue(value);
        return list.appendAttribute(MutableCString(key).str(), value);
    }

private:
    Attributes& list;
    ObjectRef<AttributeQueue> queue;
    String queueName;
};

} // namespace

// saveOutput can run twice here, so an override must do nothing but send its values to the
// receiver.
bool TimeEvent::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    if (list.isEmpty()) {
        EventValueWriter writer(list);
        const bool saved = saveOutput(OutputStorage(writer));
        if (!writer.sawObject) return saved;
        // Clearing everything loses nothing of the caller's, since this path is taken only when
        // the list was empty on entry.
        list.removeAll(); // a nested object: again through the general builder
    }
    JsonAttributeBuilder builder(list, true);
    return saveOutput(OutputStorage(builder));
}

// Length is derived from the virtual end time: start 4 and end 6 give 2, and an event that keeps
// the base getEndTime gives 0. An unknown name leaves value untouched.
bool TimeEvent::getProperty(Variant& value, const char* name) const {
    if (std::strcmp(name, "start") == 0)
        value = Variant(start);
    else if (std::strcmp(name, "end") == 0)
        value = Variant(getEndTime());
    else if (std::strcmp(name, "length") == 0)
        value = Variant(getEndTime() - start);
    else if (std::strcmp(name, "vertical") == 0)
        value = Variant(getVertical());
    else if (std::strcmp(name, "selected") == 0)
        value = Variant(isSelected());
    else if (std::strcmp(name, "hasLength") == 0)
        value = Variant(hasLength());
    else
        return false;
    return true;
}

bool TimeEvent::setProperty(const char*, const Variant&) { return false; }

// ---- stored keys -----------------------------------------------------------------------------------------

namespace eventkeys {

// A key of another kind (a text, an object) is there and reads as 0: a note whose "pitch" came as text
// loads as pitch 0 instead of being dropped from its list.
bool readNumber(const Storage& storage, const char* name, double& value) {
    Variant stored;
    // A missing key leaves value as the caller set it.
    if (!storage.getAttributes().getAttribute(stored, name)) return false;
    if (!stored.isNumeric())
        value = 0;
    else
        value = stored.isInt() ? static_cast<double>(stored.asInt64()) : stored.asDouble();
    return true;
}

bool readInteger(const Storage& storage, const char* name, std::int64_t& value) {
    Variant stored;
    if (!storage.getAttributes().getAttribute(stored, name)) return false;
    if (!stored.isNumeric()) {
        value = 0;
        return true;
    }
    if (stored.isInt()) {
        value = stored.asInt64();
        return true;
    }
    // The integer part; values no 64-bit integer holds (and NaN) read as absent.
    const double number = stored.asDouble();
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // bound lies just under 2^63 (about 9.223e18), which keeps the cast defined; the cast drops
    // the fraction, so 3.9 gives 3 and -3.9 gives -3.
    if (!(number > -9.2e18 && number < 9.2e18)) return false;
    value = static_cast<std::int64_t>(number);
    return true;
}

double numberOr(const Storage& storage, const char* name, double fallback) {
    double value = fallback;
    return readNumber(storage, name, value) ? value : fallback;
}

// The fallback serves a missing key or a double out of range; a text under the key gives 0
// instead.
std::int32_t integerOr(const Storage& storage, const char* name, std::int32_t fallback) {
    std::int64_t value = 0;
    return readInteger(storage, name, value) ? static_cast<std::int32_t>(value) : fallback;
}

// Read as a double, not as an integer, so 0.5 still sets the flag.
bool flagKey(const Storage& storage, const char* name) {
    double value = 0;
    return readNumber(storage, name, value) && value != 0;
}

} // namespace eventkeys

} // namespace tz
