// TimeEvent: an object with a start time that carries its own list links, its compact binary record
// (EventDataRecord) and the face that reads and writes it (ITimeEventData).
#pragma once

#include "foundation/objects/collections/Linkable.h"

#include <cstddef>
#include <cstdint>

namespace tz {

class Storage;
class OutputStorage;

/** The base part of every event record; class parts follow it. Host byte order. The caller sets size to
    the bytes it means to exchange (at most its buffer); a class part travels only when size reaches the
    class's record size (ITimeEventData::getDataSize). */
struct EventDataRecord {
    std::int32_t kind = 0; ///< four characters, the first in the high byte (written by getData)
    std::int32_t size = 0;
    double start = 0;
    std::int32_t auxWord = 0;
    std::uint32_t flags = 0;
};
static_assert(sizeof(EventDataRecord) == 24);

/** A four-character kind tag: the first character in the high byte. */
constexpr std::int32_t eventKindTag(const char (&text)[5]) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}

/** Reads and writes an event's state as an EventDataRecord (edit snapshots, clipboard). */
class ITimeEventData : public IUnknown {
public:
    static constexpr UID iid{0x4A7C7202, 0x1709, 0x4B58, 0x84, 0xFE, 0x6E, 0x18, 0xA1, 0x4B, 0x1F, 0xA9};

    virtual std::int32_t getKind() const = 0;
    /** True for the class's kind and for its secondary kind (0 for every class here). */
    virtual bool isKind(std::int32_t kind) const = 0;
    /** Writes the record; bufferSize is the bytes behind record. False, and nothing written, when the
        buffer cannot hold the base part or the record's size claims more than the buffer. */
    virtual bool getData(EventDataRecord* record, std::int32_t bufferSize) const = 0;
    /** Takes the record, with the same checks as getData. */
    virtual bool setData(const EventDataRecord* record, std::int32_t bufferSize) = 0;
    virtual std::int32_t getDataSize() const = 0;

protected:
    ~ITimeEventData() = default;
};

/** An event of a TimeEventList: start (in the list's unit), a flags word (bit 0 selected) and an auxiliary
    word kept for the owner. Subclasses add a length, a vertical position, an id. */
class TimeEvent : public Implements<Linkable, ITimeEventData> {
    DECLARE_CLASS(TimeEvent, Linkable)
public:
    enum Flags : std::uint32_t { kSelected = 0x1 };
    static constexpr std::int32_t kRecordSize = 24;

    TimeEvent() = default;
    /** Start and auxiliary word, flags without the selected bit; in no list. */
    TimeEvent(const TimeEvent& other);

    double getStart() const { return start; }
    void setStart(double time) { start = time; }
    std::uint32_t getFlags() const { return flags; }
    void setFlags(std::uint32_t value) { flags = value; }
    bool isFlagSet(std::uint32_t flag) const { return (flags & flag) != 0; }
    void setFlag(std::uint32_t flag, bool state) { flags = state ? (flags | flag) : (flags & ~flag); }
    std::int32_t getAuxWord() const { return auxWord; }
    void setAuxWord(std::int32_t value) { auxWord = value; }
    bool isSelected() const { return isFlagSet(kSelected); }
    void setSelected(bool state) { setFlag(kSelected, state); }

    /** The neighbours in the event's list (null at the ends or outside a list). */
    TimeEvent* getNextEvent() const { return static_cast<TimeEvent*>(getNext()); }
    TimeEvent* getPreviousEvent() const { return static_cast<TimeEvent*>(getPrevious()); }

    virtual bool hasLength() const { return false; }
    virtual double getMinimumLength() const { return 0; }
    virtual double getEndTime() const { return start; }
    virtual void setEndTime(double) {}
    virtual std::int32_t getVertical() const { return 0; }
    virtual void setVertical(std::int32_t) {}
    virtual std::int32_t getID() const { return -1; }
    virtual void setID(std::int32_t) {}
    virtual std::int32_t getSubKind() const { return 0; }

    // ITimeEventData
    std::int32_t getKind() const override { return 0; }
    bool isKind(std::int32_t kind) const override { return kind == getKind() || kind == getSubKind(); }
    bool getData(EventDataRecord* record, std::int32_t bufferSize) const override;
    bool setData(const EventDataRecord* record, std::int32_t bufferSize) override;
    std::int32_t getDataSize() const override { return kRecordSize; }

    Object* clone() const override;
    /** Against another event: equal starts. Anything else: the same object. */
    bool equals(const Object& other) const override;
    /** Against another event by start; anything else by address. */
    std::int32_t compare(const Object& other) const override;
    /** "start": a double, an integer converted, anything else 0. Never fails. */
    bool load(const Storage& storage) override;
    /** "start" when not 0. Subclasses add their values after calling this. */
    bool saveOutput(const OutputStorage& storage) const override;
    /** saveOutput into the storage's list. */
    bool save(const Storage& storage) const override;
    /** "start", "end", "length", "vertical", "selected", "hasLength". */
    bool getProperty(Variant& value, const char* name) const override;
    /** Every property is read-only. */
    bool setProperty(const char* name, const Variant& value) override;

protected:
    /** The class part of a record of size bytes (base part already done); subclasses call their parent. */
    virtual void writeRecord(std::byte* record, std::int32_t size) const;
    virtual void readRecord(const std::byte* record, std::int32_t size);

    std::uint32_t flags = 0;
    std::int32_t auxWord = 0;
    double start = 0;
};

/** Reading numbers of stored events: integers and doubles count, a key of any other kind reads as 0, a
    missing key is absent (false; the "Or" forms give the fallback). */
namespace eventkeys {
bool readNumber(const Storage& storage, const char* name, double& value);
bool readInteger(const Storage& storage, const char* name, std::int64_t& value);
double numberOr(const Storage& storage, const char* name, double fallback);
std::int32_t integerOr(const Storage& storage, const char* name, std::int32_t fallback);
/** A flag key: non-zero number sets the flag, anything else clears it. */
bool flagKey(const Storage& storage, const char* name);
} // namespace eventkeys

/** Record field access at a byte offset (the record is a byte buffer of the caller's). */
template <class T>
void putField(std::byte* record, std::size_t offset, T value);
template <class T>
T getField(const std::byte* record, std::size_t offset);

} // namespace tz

#include <cstring>

namespace tz {
template <class T>
void putField(std::byte* record, std::size_t offset, T value) {
    std::memcpy(record + offset, &value, sizeof value);
}
template <class T>
T getField(const std::byte* record, std::size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}
} // namespace tz
