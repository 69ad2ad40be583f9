// The concrete time events: MIDI-like events (Event, PitchEvent, NoteEvent, NoteControlEvent,
// ControlEvent, DataEvent) with their MIDI 1.0 and packet forms (IMidiEvent), and the annotation events
// (SoundVariationEvent, NoteGroupEvent).
#pragma once

#include "music/model/events/TimeEvent.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

/** A MIDI 1.0 message in memory. */
struct MidiMessageRecord {
    // The high four bits hold the message kind, so a note-on for channel 2 (counted from 0) is
    // 0x92.
    std::uint8_t status = 0; ///< low four bits: the channel
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    double time = 0;
    ObjectRef<IUnknown> data; ///< system-exclusive payload
    std::int32_t auxWord = 0;
    std::uint32_t flags = 0;
    // The default -1 stands for no id. Reading such a record leaves the event's own id as it was,
    // because takeCommon passes over 0 and -1.
    std::int32_t noteId = -1;
};

/** A universal packet in memory. Word 0: type 28..31, group 24..27, status 20..23, channel 16..19, data
    byte 1 in 8..15, data byte 2 in 0..7. */
struct UniversalPacketRecord {
    // A type 2 packet uses only word 0, while type 4 puts its value in word 1. For example
    // 0x20903C64 is type 2, group 0, status 9, channel 0, with data bytes 60 and 100.
    std::uint32_t words[4] = {0, 0, 0, 0};
    double time = 0;
    ObjectRef<IUnknown> data;
    std::int32_t auxWord = 0;
    std::uint32_t flags = 0;
    std::int32_t noteId = -1;

    // The word is unsigned, so the shift brings in zeros and the top four bits need no mask.
    std::uint32_t type() const { return words[0] >> 28; }
    std::uint32_t status() const { return (words[0] >> 20) & 0xF; }
    // The mask keeps eight bits, not seven, so a set top bit in a data byte stays in the result.
    std::uint32_t byte1() const { return (words[0] >> 8) & 0xFF; }
    std::uint32_t byte2() const { return words[0] & 0xFF; }
};

/** Conversions of an event to and from MIDI 1.0 messages and universal packets (MIDI 1.0 channel voice,
    type 2, or MIDI 2.0, type 4). Produced messages carry channel 0 and group 0. */
class IMidiEvent : public ITimeEventData {
public:
    static constexpr UID iid{0x40CFF6FE, 0x31ED, 0x40EC, 0x91, 0x88, 0xD3, 0x86, 0x34, 0x7E, 0x15, 0xCE};

    // The midi2 flag picks the packet form: type 4 when true, type 2 when false. A false result
    // means the event has no such message, and the record should then not be sent on.
    virtual bool toUniversalPacket(UniversalPacketRecord& record, bool midi2) const = 0;
    virtual bool toMidiMessage(MidiMessageRecord& record) const = 0;
    virtual bool fromUniversalPacket(const UniversalPacketRecord& record) = 0;
    virtual bool fromMidiMessage(const MidiMessageRecord& record) = 0;

protected:
    // Protected and not virtual, so nobody can delete an event through this interface. Holders
    // give up their reference with release() instead.
    ~IMidiEvent() = default;
};

/** Value scaling of the conversions. */
namespace midiscale {
// The q functions turn a value into an unsigned integer of the named bit width, and the from
// functions turn it back. The 32-bit pair works in double because a float has only 24 significant
// bits and could not tell neighbouring 32-bit values apart; 16 bits and fewer fit a float exactly.
std::uint32_t q7(float x);
std::uint32_t q14(float x);
std::uint32_t q16(float x);
std::uint32_t q32(double x);
float from7(std::uint32_t v);
float from14(std::uint32_t v);
float from16(std::uint32_t v);
double from32(std::uint32_t v);
} // namespace midiscale

/** A MIDI-like event: carries no message of its own (writing gives a reset record with time, words and
    id; reading takes them). */
class Event : public TimeEvent, public IMidiEvent {
    DECLARE_CLASS(Event, TimeEvent)
public:
    Event() = default;
    // Only the TimeEvent part holds state, so IMidiEvent is simply built anew in the copy.
    Event(const Event& other) : TimeEvent(other) {}

    tresult queryInterface(const UID& iid, void** out) override;
    // The count is kept in TimeEvent alone. Forwarding there gives one reference count to holders
    // of either base, so a retain through IMidiEvent is balanced by a release through TimeEvent.
    std::int32_t retain() override { return TimeEvent::retain(); }
    std::int32_t release() override { return TimeEvent::release(); }

    // ITimeEventData, through TimeEvent.
    std::int32_t getKind() const override { return TimeEvent::getKind(); }
    bool isKind(std::int32_t kind) const override { return TimeEvent::isKind(kind); }
    // The call must name TimeEvent: a plain getData here would reach this override again and never
    // end. The same holds for the other forwarding functions.
    bool getData(EventDataRecord* record, std::int32_t bufferSize) const override {
        return TimeEvent::getData(record, bufferSize);
    }
    bool setData(const EventDataRecord* record, std::int32_t bufferSize) override {
        return TimeEvent::setData(record, bufferSize);
    }
    std::int32_t getDataSize() const override { return TimeEvent::getDataSize(); }

    bool toUniversalPacket(UniversalPacketRecord& record, bool midi2) const override;
    bool toMidiMessage(MidiMessageRecord& record) const override;
    bool fromUniversalPacket(const UniversalPacketRecord& record) override;
    bool fromMidiMessage(const MidiMessageRecord& record) override;

    // A subclass that adds fields has to override this again; the inherited version would build
    // the base class and lose them.
    Object* clone() const override;

protected:
    /** Resets record and copies time, words and id. */
    void startRecord(MidiMessageRecord& record) const;
    // Since the record is reset first, a subclass must call this before it fills in status, data
    // bytes or payload. Values set earlier would be wiped.
    void startRecord(UniversalPacketRecord& record) const;
    /** Takes time, words and the id (when neither 0 nor -1). */
    template <class Record>
    void takeCommon(const Record& record);
};

// Adds a pitch and a note id to the event. The pitch is also the vertical position, which is what
// NoteSequence compares when two notes start together.
class PitchEvent : public Event {
    DECLARE_CLASS(PitchEvent, Event)
public:
    PitchEvent() = default;
    /** The note id becomes -1. */
    PitchEvent(const PitchEvent& other) : Event(other), pitch(other.pitch) {}

    std::int32_t getPitch() const { return pitch; }
    void setPitch(std::int32_t value) { pitch = value; }

    std::int32_t getVertical() const override { return pitch; }
    // Only the number changes. An event already in a sorted list stays where it stands, so to keep
    // the order it has to be taken out and added again.
    void setVertical(std::int32_t value) override { pitch = value; }
    std::int32_t getID() const override { return noteId; }
    void setID(std::int32_t id) override { noteId = id; }

    Object* clone() const override;
    /** The other must be a pitch event of the same pitch and start. */
    bool equals(const Object& other) const override;
    /** Fails for a pitch outside 0..127; the subclass keys are then not read. */
    bool load(const Storage& storage) override;
    bool saveOutput(const OutputStorage& storage) const override;
    bool getProperty(Variant& value, const char* name) const override;

protected:
    std::int32_t pitch = 0;
    // The copy constructor leaves this out, so a clone begins without an id and cannot share the
    // original's. NoteSequence::addEvent calls assignID before it inserts a note.
    std::int32_t noteId = -1;
};

// A note with length, velocity, quantize values and a small set of symbol codes. A note-off
// message also becomes an object of this class, told apart by kNoteOff and a length of 0.
class NoteEvent : public PitchEvent {
    DECLARE_CLASS(NoteEvent, PitchEvent)
public:
    // Each value is a single bit in the flags word that the event inherits, so they can be
    // combined and must not overlap bits used by the base classes.
    enum Flags : std::uint32_t { kMute = 0x1000, kKeySwitch = 0x2000, kNoteOff = 0x10000 };
    static constexpr std::int32_t kRecordSize = 56;
    static constexpr std::int32_t kMaxSymbols = 8;
    // Reported through getMinimumLength for callers to apply. setLength and setEndTime store what
    // they are given, so shorter lengths, such as the 0 of a note built from a message, can occur.
    static constexpr double kMinimumLength = 0.0001;

    NoteEvent() = default;
    NoteEvent(const NoteEvent& other);

    double getLength() const { return length; }
    void setLength(double value) { length = value; }
    float getVelocity() const { return velocity; }
    void setVelocity(float value) { velocity = value; }
    std::int32_t getLayer() const { return layer; }
    std::int32_t getPitchOffset() const { return pitchOffset; }
    double getQuantizeStart() const { return quantizeStart; }
    double getQuantizeLength() const { return quantizeLength; }
    float getQuantizeVelocity() const { return quantizeVelocity; }
    std::int32_t getSymbolCount() const { return symbolCount; }
    // The index must lie in 0..getSymbolCount() - 1; it is not checked here.
    std::int32_t getSymbol(std::int32_t index) const { return symbols[index]; }
    /** Appends a code not yet present; false when present or full. */
    bool addSymbol(std::int32_t code);

    bool hasLength() const override { return true; }
    double getMinimumLength() const override { return kMinimumLength; }
    // The end is worked out, not stored: start 2 and length 1.5 give 3.5, and setEndTime(3) then
    // makes the length 1. A later change of the start moves the end with it, so set the start
    // first.
    double getEndTime() const override { return start + length; }
    void setEndTime(double time) override { length = time - start; }

    std::int32_t getKind() const override { return eventKindTag("Note"); }
    std::int32_t getDataSize() const override { return kRecordSize; }

    bool toUniversalPacket(UniversalPacketRecord& record, bool midi2) const override;
    bool toMidiMessage(MidiMessageRecord& record) const override;
    /** A message that is no note changes nothing and answers false. */
    bool fromUniversalPacket(const UniversalPacketRecord& record) override;
    bool fromMidiMessage(const MidiMessageRecord& record) override;

    Object* clone() const override;
    bool load(const Storage& storage) override;
    bool saveOutput(const OutputStorage& storage) const override;
    bool getProperty(Variant& value, const char* name) const override;

protected:
    // The writer and reader must use the same offsets, and kRecordSize must cover them all. A
    // field added to one has to be added to the other, and the size raised with it.
    void writeRecord(std::byte* record, std::int32_t size) const override;
    void readRecord(const std::byte* record, std::int32_t size) override;

private:
    double length = 0;
    float velocity = 0;
    std::int32_t layer = 0;
    double quantizeStart = 0;
    double quantizeLength = 0;
    float quantizeVelocity = 0;
    std::int32_t pitchOffset = 0;
    std::int32_t symbols[kMaxSymbols] = {};
    // Entries 0..symbolCount - 1 of symbols are in use, without duplicates when filled through
    // addSymbol. The count cannot pass kMaxSymbols that way.
    std::int32_t symbolCount = 0;

    /** Applies a note record built from a message (pitch, note-off, velocity; length 0). */
    bool applyNote(double time, std::int32_t auxWord, std::uint32_t flags, std::int32_t id,
                   std::int32_t pitch, bool noteOff, float velocity);
};

// A control value aimed at one note. It derives from PitchEvent because polyphonic key pressure
// names the key it acts on as well as the amount.
class NoteControlEvent : public PitchEvent {
    DECLARE_CLASS(NoteControlEvent, PitchEvent)
public:
    static constexpr std::int32_t kRecordSize = 40;

    NoteControlEvent() = default;
    NoteControlEvent(const NoteControlEvent& other)
        : PitchEvent(other), controlType(other.controlType), value(other.value) {}

    std::int32_t getControlType() const { return controlType; }
    /** Kept to 0..2. */
    void setControlType(std::int32_t type);
    float getValue() const { return value; }
    void setValue(float newValue) { value = newValue; }

    std::int32_t getKind() const override { return eventKindTag("NtCt"); }
    std::int32_t getDataSize() const override { return kRecordSize; }
    /** Only type 0 (polyphonic key pressure) has a message form. */
    bool toUniversalPacket(UniversalPacketRecord& record, bool midi2) const override;
    bool toMidiMessage(MidiMessageRecord& record) const override;
    bool fromUniversalPacket(const UniversalPacketRecord& record) override;
    bool fromMidiMessage(const MidiMessageRecord& record) override;

    Object* clone() const override;
    bool load(const Storage& storage) override;
    bool saveOutput(const OutputStorage& storage) const override;
    bool getProperty(Variant& value, const char* name) const override;

protected:
    void writeRecord(std::byte* record, std::int32_t size) const override;
    void readRecord(const std::byte* record, std::int32_t size) override;

private:
    // setControlType holds this to 0..2. Types 1 and 2 live only in the event, its record and
    // storage, since just type 0 can become a message.
    std::int32_t controlType = 0;
    float value = 0;
};

// A control value for the whole channel, so it derives from Event directly and stores neither a
// pitch nor a note id of its own.
class ControlEvent : public Event {
    DECLARE_CLASS(ControlEvent, Event)
public:
    // MIDI control changes use numbers 0..127. The three channel messages with a status of their
    // own are numbered from 128, so one field covers them all: 7 is control change 7, while 128 is
    // pitch bend.
    enum Controller : std::int32_t { kPitchBend = 128, kChannelPressure = 129, kProgramChange = 130 };
    static constexpr std::int32_t kRecordSize = 32;

    ControlEvent() = default;
    ControlEvent(const ControlEvent& other)
        : Event(other), controller(other.controller), value(other.value) {}

    std::int32_t getController() const { return controller; }
    void setController(std::int32_t number) { controller = number; }
    float getValue() const { return value; }
    void setValue(float newValue) { value = newValue; }

    std::int32_t getKind() const override { return eventKindTag("Ctrl"); }
    std::int32_t getDataSize() const override { return kRecordSize; }
    /** Controllers 0..130 have a form; others answer false. */
    bool toUniversalPacket(UniversalPacketRecord& record, bool midi2) const override;
    bool toMidiMessage(MidiMessageRecord& record) const override;
    /** Any other message sets controller -1 and value 0. */
    bool fromUniversalPacket(const UniversalPacketRecord& record) override;
    bool fromMidiMessage(const MidiMessageRecord& record) override;

    Object* clone() const override;

protected:
    void writeRecord(std::byte* record, std::int32_t size) const override;
    void readRecord(const std::byte* record, std::int32_t size) override;

private:
    // The default 0 is a real controller number. The value -1, left by a message of another kind,
    // lies outside 0..130 and so converts to no message.
    std::int32_t controller = 0;
    float value = 0;

    // Receives the parts already taken out of the message, with the value as a float, so nothing
    // here depends on whether they came from a packet or a MIDI 1.0 message.
    bool apply(double time, std::int32_t auxWord, std::uint32_t flags, std::int32_t id, std::int32_t number,
               float newValue);
};

/** A system-exclusive payload; clones share it. */
class DataEvent : public Event {
    DECLARE_CLASS(DataEvent, Event)
public:
    DataEvent() = default;
    DataEvent(const DataEvent& other) : Event(other), data(other.data) {}

    // The object is shared with clones of this event. To change the payload of one event, give it
    // a new object through setDataObject; altering this one would show in every clone.
    IUnknown* getDataObject() const { return data.get(); }
    void setDataObject(IUnknown* object) { data.assign(object); }

    // Neither getDataSize nor writeRecord is overridden, so the record of this kind has the base
    // layout and does not carry the payload. Callers get that from getDataObject or a MIDI record.
    std::int32_t getKind() const override { return eventKindTag("Data"); }
    bool toUniversalPacket(UniversalPacketRecord& record, bool midi2) const override;
    bool toMidiMessage(MidiMessageRecord& record) const override;
    bool fromUniversalPacket(const UniversalPacketRecord& record) override;
    bool fromMidiMessage(const MidiMessageRecord& record) override;

    Object* clone() const override;

private:
    ObjectRef<IUnknown> data;
};

class SoundVariationEvent : public TimeEvent {
    DECLARE_CLASS(SoundVariationEvent, TimeEvent)
public:
    // The same bit is kKeySwitch in a NoteEvent, so check the kind of an event before reading this
    // flag.
    enum Flags : std::uint32_t { kMomentary = 0x2000 };
    static constexpr std::int32_t kRecordSize = 32;

    SoundVariationEvent() = default;
    SoundVariationEvent(const SoundVariationEvent& other)
        : TimeEvent(other), variation(other.variation), length(other.length) {}

    std::int32_t getVariation() const { return variation; }
    void setVariation(std::int32_t value) { variation = value; }
    double getLength() const { return length; }
    bool isMomentary() const { return isFlagSet(kMomentary); }
    void setMomentary(bool state) { setFlag(kMomentary, state); }

    // Only a momentary variation claims a length.
    bool hasLength() const override { return isMomentary(); }
    // The flag is not asked here: start 4 and length 2 give 6 even when the event is not
    // momentary. Callers that care must check hasLength first.
    double getEndTime() const override { return start + length; }
    /** Only a time after the start sets the length. */
    void setEndTime(double time) override {
        // A length set here is therefore above zero. With start 4, a time of 6 gives 2, while 4 or
        // 3 keeps the old length.
        if (time > start) length = time - start;
    }
    std::int32_t getKind() const override { return eventKindTag("SVar"); }
    std::int32_t getDataSize() const override { return kRecordSize; }

    Object* clone() const override;
    bool load(const Storage& storage) override;
    bool saveOutput(const OutputStorage& storage) const override;

protected:
    void writeRecord(std::byte* record, std::int32_t size) const override;
    void readRecord(const std::byte* record, std::int32_t size) override;

private:
    std::int32_t variation = -1;
    double length = 0;
};

// Adds a group number to a time event and serves as the base of SymbolicControlEvent. The record
// functions are not overridden, so a copy made through getData and setData does not carry the
// group, whereas clone does.
class NoteGroupEvent : public TimeEvent {
    DECLARE_CLASS(NoteGroupEvent, TimeEvent)
public:
    NoteGroupEvent() = default;
    NoteGroupEvent(const NoteGroupEvent& other) : TimeEvent(other), group(other.group) {}

    std::int32_t getGroup() const { return group; }
    void setGroup(std::int32_t value) { group = value; }

    Object* clone() const override;
    bool load(const Storage& storage) override;
    bool saveOutput(const OutputStorage& storage) const override;
    bool getProperty(Variant& value, const char* name) const override;

protected:
    std::int32_t group = 0;
};

} // namespace tz
