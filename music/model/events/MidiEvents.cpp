/*
 * Converts timed music events between their members, keyed storage, flat binary records, MIDI 1.0
 * messages and Universal MIDI Packets. Levels are held as fractions from 0 to 1, and the scaling
 * functions at the top map them to the integer widths of the wire formats. The load, save and
 * record methods call the base class first and then handle their own fields. Outgoing messages
 * begin with startRecord(); incoming ones go through takeCommon(), or, for notes and controllers,
 * are packed into a binary record and passed to setData().
 */
#include "music/model/events/MidiEvents.h"

#include "foundation/objects/attributes/AttributeHandler.h"
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tz {

// ---- scaling ---------------------------------------------------------------------------------------------

namespace midiscale {

namespace {
/** The integer part of a single-precision product, as an unsigned number (negative and NaN give 0). */
std::uint32_t truncated(float x) {
    // Written as a negated comparison so that NaN, which compares false with everything, ends up
    // here too.
    if (!(x > 0)) return 0;
    // The constant rounds to 2^32 as a float, so whatever passes this test fits in 32 bits.
    // Converting a larger float to an unsigned integer would be undefined behaviour.
    if (x >= 4294967295.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(x);
}
} // namespace

// Adding 0.5 before truncation rounds to the nearest step: 0.5 gives 63.5 + 0.5 = 64. The input is
// expected to lie in 0 to 1.
std::uint32_t q7(float x) { return truncated(x * 127.0f + 0.5f) & 0x7F; }
// The middle value 0.5 becomes 8191.5 + 0.5 = 8192, the centre position of a 14-bit pitch bend.
std::uint32_t q14(float x) { return truncated(x * 16383.0f + 0.5f); }
std::uint32_t q16(float x) { return truncated(x * 65535.0f + 0.5f); }
// Needs double precision: a float has 24 significant bits and could not tell neighbouring 32-bit
// steps apart. 0.5 gives 2147483648, and 1.0 reaches the upper limit below.
std::uint32_t q32(double x) {
    const double v = x * 4294967295.0 + 0.5;
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(v);
}
// Undoes q7() to within rounding: 64 becomes about 0.5039, which q7() turns back into 64.
float from7(std::uint32_t v) { return static_cast<float>(v) * (1.0f / 127.0f); }
float from14(std::uint32_t v) { return static_cast<float>(v) * (1.0f / 16383.0f); }
float from16(std::uint32_t v) { return static_cast<float>(v) * (1.0f / 65535.0f); }
// The factor is 1 / (2^32 - 1) to double precision, the first two terms of its series, so the
// largest input comes out as 1.0.
double from32(std::uint32_t v) { return static_cast<double>(v) * (0x1p-32 + 0x1p-64); }

} // namespace midiscale

using namespace midiscale;

namespace {

// Packs the first word of a packet: type in bits 28 to 31, status in 20 to 23, then two data bytes
// in the low half. The group and channel fields stay zero. Type 2, status 9, bytes 60 and 100 give
// 0x20903C64.
std::uint32_t packetWord(std::uint32_t type, std::uint32_t status, std::uint32_t byte1, std::uint32_t byte2) {
    return (type << 28) | ((status & 0xF) << 20) | ((byte1 & 0xFF) << 8) | (byte2 & 0xFF);
}

// Types 2 and 4 are the channel voice messages of MIDI 1.0 and MIDI 2.0. They share status codes
// but hold their values in different places, so callers still have to tell them apart.
bool isChannelVoicePacket(const UniversalPacketRecord& record) {
    return record.type() == 2 || record.type() == 4;
}

} // namespace

// ---- Event -----------------------------------------------------------------------------------------------

DEFINE_CLASS(Event, TimeEvent, "Event");

tresult Event::queryInterface(const UID& iid, void** out) {
    if (out && iid == IMidiEvent::iid) {
        // The caller receives a reference of its own and has to release it.
        retain();
        *out = static_cast<IMidiEvent*>(this);
        return kResultOk;
    }
    return TimeEvent::queryInterface(iid, out);
}

Object* Event::clone() const { return new Event(*this); }

// Resets the whole record before filling in the common fields, so nothing from its previous use
// survives. Callers must therefore set status and data after this call, not before it.
void Event::startRecord(MidiMessageRecord& record) const {
    record = MidiMessageRecord();
    record.time = start;
    record.auxWord = auxWord;
    record.flags = flags;
    record.noteId = getID();
}

void Event::startRecord(UniversalPacketRecord& record) const {
    record = UniversalPacketRecord();
    record.time = start;
    record.auxWord = auxWord;
    record.flags = flags;
    record.noteId = getID();
}

template <class Record>
void Event::takeCommon(const Record& record) {
    start = record.time;
    auxWord = record.auxWord;
    flags = record.flags;
    // 0 and -1 both mean that the message carries no id, in which case the event keeps the one it
    // has.
    if (record.noteId != 0 && record.noteId != -1) setID(record.noteId);
}

// The base version fills in only the common fields and leaves the message words as the reset made
// them; derived classes add the actual message.
bool Event::toUniversalPacket(UniversalPacketRecord& record, bool) const {
    startRecord(record);
    return true;
}

bool Event::toMidiMessage(MidiMessageRecord& record) const {
    startRecord(record);
    return true;
}

bool Event::fromUniversalPacket(const UniversalPacketRecord& record) {
    takeCommon(record);
    return true;
}

bool Event::fromMidiMessage(const MidiMessageRecord& record) {
    takeCommon(record);
    return true;
}

// ---- PitchEvent ------------------------------------------------------------------------------------------

DEFINE_CLASS(PitchEvent, Event, "PitchEvent");

Object* PitchEvent::clone() const { return new PitchEvent(*this); }

// Compares only pitch and start, both exactly. Two notes of different length or velocity are equal
// here, and the other object may be of a class derived from PitchEvent.
bool PitchEvent::equals(const Object& other) const {
    if (!other.canCast(PitchEvent::typeInfo)) return false;
    const auto& event = static_cast<const PitchEvent&>(other);
    return event.pitch == pitch && event.start == start;
}

bool PitchEvent::load(const Storage& storage) {
    if (!Event::load(storage)) return false;
    // A missing "pitch" reads as 0, as a key of another kind does; one no 64-bit integer holds is out of
    // range. Unsigned comparison: negative pitches are out of range too.
    std::int64_t stored = 0;
    if (storage.getAttributes().contains("pitch") && !eventkeys::readInteger(storage, "pitch", stored))
        return false;
    if (static_cast<std::uint64_t>(stored) > 127) return false;
    pitch = static_cast<std::int32_t>(stored);
    std::int64_t id = 0;
    // A missing id leaves the current one in place, while the pitch is overwritten in every
    // successful load.
    if (eventkeys::readInteger(storage, "noteId", id)) noteId = static_cast<std::int32_t>(id);
    return true;
}

bool PitchEvent::saveOutput(const OutputStorage& storage) const {
    if (!Event::saveOutput(storage)) return false;
    IAttributeHandler& out = storage.getReceiver();
    out.setValueByName("pitch", Variant(pitch));
    if (noteId != 0) out.setValueByName("noteId", Variant(noteId));
    return true;
}

bool PitchEvent::getProperty(Variant& value, const char* name) const {
    if (std::strcmp(name, "pitch") == 0) {
        value = Variant(pitch);
        return true;
    }
    return Event::getProperty(value, name);
}

// ---- NoteEvent -------------------------------------------------------------------------------------------

DEFINE_CLASS(NoteEvent, PitchEvent, "NoteEvent");

NoteEvent::NoteEvent(const NoteEvent& other)
    : PitchEvent(other), length(other.length), velocity(other.velocity), layer(other.layer),
      quantizeStart(other.quantizeStart), quantizeLength(other.quantizeLength),
      quantizeVelocity(other.quantizeVelocity), pitchOffset(other.pitchOffset),
      symbolCount(std::clamp(other.symbolCount, 0, kMaxSymbols)) {
    std::copy(other.symbols, other.symbols + symbolCount, symbols);
}

Object* NoteEvent::clone() const { return new NoteEvent(*this); }

// Keeps the symbols unique and in the order they were added. False means either that the array is
// full or that the code is already there.
bool NoteEvent::addSymbol(std::int32_t code) {
    if (symbolCount >= kMaxSymbols) return false;
    if (std::find(symbols, symbols + symbolCount, code) != symbols + symbolCount) return false;
    symbols[symbolCount++] = code;
    return true;
}

// The offsets here must match readRecord() and applyNote(). A buffer smaller than kRecordSize gets
// only what the base class writes.
void NoteEvent::writeRecord(std::byte* record, std::int32_t size) const {
    PitchEvent::writeRecord(record, size);
    if (size < kRecordSize) return;
    putField<std::int32_t>(record, 24, pitch);
    putField<std::int32_t>(record, 28, noteId);
    putField<std::int32_t>(record, 32, isFlagSet(kNoteOff) ? 1 : 0);
    // Fills the four bytes between the note-off field and the double at offset 40, so the record
    // holds no undefined content.
    putField<std::int32_t>(record, 36, 0);
    putField<double>(record, 40, length);
    putField<float>(record, 48, velocity);
    putField<std::int32_t>(record, 52, 0);
}

void NoteEvent::readRecord(const std::byte* record, std::int32_t size) {
    PitchEvent::readRecord(record, size);
    if (size < kRecordSize) return;
    pitch = getField<std::int32_t>(record, 24);
    const auto id = getField<std::int32_t>(record, 28);
    // An id of -1 means "keep the present one"; applyNote() uses this for messages that carry no
    // id.
    if (id != -1) noteId = id;
    const auto off = getField<std::int32_t>(record, 32);
    // Runs after the base class has read its part, so a 0 or 1 here decides the note-off flag. Any
    // other number leaves the flag as it was.
    if (off == 0 || off == 1) setFlag(kNoteOff, off == 1);
    length = getField<double>(record, 40);
    velocity = getField<float>(record, 48);
}

// Builds a complete record in the layout readRecord() expects, header first, and lets setData()
// apply it. The length is passed as 0 because a single note message does not tell how long the
// note lasts.
bool NoteEvent::applyNote(double time, std::int32_t aux, std::uint32_t newFlags, std::int32_t id,
                          std::int32_t newPitch, bool noteOff, float newVelocity) {
    std::byte record[kRecordSize] = {};
    EventDataRecord base;
    base.kind = getKind();
    base.size = kRecordSize;
    base.start = time;
    base.auxWord = aux;
    base.flags = newFlags;
    std::memcpy(record, &base, sizeof base);
    putField<std::int32_t>(record, 24, newPitch);
    // Only ids a message really carries replace the note's.
    putField<std::int32_t>(record, 28, id == 0 ? -1 : id);
    putField<std::int32_t>(record, 32, noteOff ? 1 : 0);
    putField<double>(record, 40, 0.0);
    putField<float>(record, 48, newVelocity);
    return setData(reinterpret_cast<const EventDataRecord*>(record), kRecordSize);
}

bool NoteEvent::toMidiMessage(MidiMessageRecord& record) const {
    startRecord(record);
    const bool off = isFlagSet(kNoteOff);
    // The low four bits, the channel in a MIDI status byte, stay zero. Pitch 60 at velocity 0.5
    // gives 0x90, 60, 64; a note-off is sent with velocity 0.
    record.status = off ? 0x80 : 0x90;
    record.data1 = static_cast<std::uint8_t>(pitch & 0x7F);
    record.data2 = off ? 0 : static_cast<std::uint8_t>(q7(velocity));
    return true;
}

bool NoteEvent::toUniversalPacket(UniversalPacketRecord& record, bool midi2) const {
    startRecord(record);
    // Velocity 0 is sent as a note-off explicitly, because in the MIDI 2.0 form a note-on with
    // velocity 0 still counts as a note-on.
    const bool on = !isFlagSet(kNoteOff) && velocity != 0;
    const std::uint32_t status = on ? 9 : 8;
    const auto note = static_cast<std::uint32_t>(pitch & 0x7F);
    if (midi2) {
        record.words[0] = packetWord(4, status, note, 0);
        // The 16-bit velocity fills the upper half of the second word, and the lower half stays
        // zero. Full velocity gives 0xFFFF0000.
        record.words[1] = q16(velocity) << 16;
    } else {
        record.words[0] = packetWord(2, status, note, q7(velocity));
    }
    return true;
}

bool NoteEvent::fromMidiMessage(const MidiMessageRecord& record) {
    const std::uint8_t kind = record.status & 0xF0;
    if (kind != 0x80 && kind != 0x90) return false;
    // By MIDI 1.0 convention a note-on with velocity 0 is a note-off, so 0x90, 60, 0 sets the
    // note-off flag.
    const bool on = kind == 0x90 && record.data2 != 0;
    return applyNote(record.time, record.auxWord, record.flags, record.noteId, record.data1, !on,
                     on ? from7(record.data2) : 0.0f);
}

bool NoteEvent::fromUniversalPacket(const UniversalPacketRecord& record) {
    if (!isChannelVoicePacket(record) || (record.status() != 8 && record.status() != 9)) return false;
    const auto note = static_cast<std::int32_t>(record.byte1());
    if (record.type() == 2 && record.status() == 9 && record.byte2() != 0)
        return applyNote(record.time, record.auxWord, record.flags, record.noteId, note, false,
                         from7(record.byte2()));
    // Unlike the MIDI 1.0 case above, velocity is not tested here: status 9 is a note-on even at
    // 0.
    if (record.type() == 4 && record.status() == 9)
        return applyNote(record.time, record.auxWord, record.flags, record.noteId, note, false,
                         from16(record.words[1] >> 16));
    // Reached by status 8 of either type and by a MIDI 1.0 note-on with velocity 0. A release
    // velocity in the packet is dropped.
    return applyNote(record.time, record.auxWord, record.flags, record.noteId, note, true, 0.0f);
}

bool NoteEvent::load(const Storage& storage) {
    if (!PitchEvent::load(storage)) return false;
    length = eventkeys::numberOr(storage, "length", 0);
    // The negated test also catches NaN, so a loaded length is at least kMinimumLength, including
    // when the key is missing.
    if (!(length >= kMinimumLength)) length = kMinimumLength;
    velocity = static_cast<float>(eventkeys::numberOr(storage, "velocity", 0));
    setFlag(kMute, eventkeys::flagKey(storage, "mute"));
    setFlag(kKeySwitch, eventkeys::flagKey(storage, "keySwitch"));
    layer = eventkeys::integerOr(storage, "layer", 0);
    // Unlike length and velocity, the quantize values and the pitch offset keep their present
    // value when the key is missing.
    eventkeys::readNumber(storage, "quantize.start", quantizeStart);
    eventkeys::readNumber(storage, "quantize.length", quantizeLength);
    double qv = 0;
    if (eventkeys::readNumber(storage, "quantize.velocity", qv)) quantizeVelocity = static_cast<float>(qv);
    std::int64_t offset = 0;
    if (eventkeys::readInteger(storage, "pitchOffset", offset))
        pitchOffset = static_cast<std::int32_t>(offset);
    // Cleared even when no symbols are stored, so a reload does not mix old codes with new ones.
    symbolCount = 0;
    Attributes& list = storage.getAttributes();
    if (list.getQueue("symbols")) {
        Variant item;
        // Taking items out empties the queue in the attributes as it goes. addSymbol() drops
        // duplicates and whatever exceeds the array, but the loop still runs to the end of the
        // queue.
        while (list.unqueueAttribute("symbols", item)) {
            std::int32_t code = 0;
            // A float is converted only when its magnitude is below 2^31, since a cast beyond the
            // integer's range is undefined; NaN fails the test as well. An item that cannot be
            // converted counts as code 0.
            if (item.isInt())
                code = item.asInt();
            else if (item.isFloat() && std::fabs(item.asDouble()) < 2147483648.0)
                code = static_cast<std::int32_t>(item.asDouble());
            addSymbol(code);
            item.clear();
        }
    }
    return true;
}

bool NoteEvent::saveOutput(const OutputStorage& storage) const {
    if (!PitchEvent::saveOutput(storage)) return false;
    IAttributeHandler& out = storage.getReceiver();
    // Optional values are written only when they differ from zero, which keeps stored notes short.
    // Velocity is written every time.
    if (length != 0) out.setValueByName("length", Variant(length));
    out.setValueByName("velocity", Variant(static_cast<double>(velocity)));
    if (isFlagSet(kMute)) out.setValueByName("mute", Variant(1));
    if (isFlagSet(kKeySwitch)) out.setValueByName("keySwitch", Variant(1));
    if (layer != 0) out.setValueByName("layer", Variant(layer));
    if (quantizeStart != 0) out.setValueByName("quantize.start", Variant(quantizeStart));
    if (quantizeLength != 0) out.setValueByName("quantize.length", Variant(quantizeLength));
    if (quantizeVelocity != 0)
        out.setValueByName("quantize.velocity", Variant(static_cast<double>(quantizeVelocity)));
    if (pitchOffset != 0) out.setValueByName("pitchOffset", Variant(pitchOffset));
    if (symbolCount > 0) {
        // The codes are written as nameless entries, which have to stay between beginArray() and
        // endArray().
        out.beginArray(String("symbols"));
        for (std::int32_t i = 0; i < symbolCount; ++i)
            out.setValueByName("", Variant(symbols[i]));
        out.endArray();
    }
    return true;
}

// The property names are not the storage keys: "startQuantize" here is "quantize.start" in
// storage. Unknown names go on to the base class.
bool NoteEvent::getProperty(Variant& value, const char* name) const {
    if (std::strcmp(name, "velocity") == 0)
        value = Variant(static_cast<double>(velocity));
    else if (std::strcmp(name, "isMuted") == 0)
        value = Variant(isFlagSet(kMute));
    else if (std::strcmp(name, "startQuantize") == 0)
        value = Variant(quantizeStart);
    else if (std::strcmp(name, "lengthQuantize") == 0)
        value = Variant(quantizeLength);
    else if (std::strcmp(name, "velocityQuantize") == 0)
        value = Variant(static_cast<double>(quantizeVelocity));
    else
        return PitchEvent::getProperty(value, name);
    return true;
}

// ---- NoteControlEvent ------------------------------------------------------------------------------------

DEFINE_CLASS(NoteControlEvent, PitchEvent, "NoteControlEvent");

Object* NoteControlEvent::clone() const { return new NoteControlEvent(*this); }

// Keeps the type within 0 to 2; a stored 7 becomes 2 and a -1 becomes 0. load() and readRecord()
// both go through here, so outside data cannot break the range.
void NoteControlEvent::setControlType(std::int32_t type) { controlType = std::clamp(type, 0, 2); }

void NoteControlEvent::writeRecord(std::byte* record, std::int32_t size) const {
    PitchEvent::writeRecord(record, size);
    if (size < kRecordSize) return;
    // Pitch and id sit at the same offsets as in a note's record, but from offset 32 on the
    // layouts differ, so the two records are not interchangeable.
    putField<std::int32_t>(record, 24, pitch);
    putField<std::int32_t>(record, 28, noteId);
    putField<std::int32_t>(record, 32, controlType);
    putField<float>(record, 36, value);
}

void NoteControlEvent::readRecord(const std::byte* record, std::int32_t size) {
    PitchEvent::readRecord(record, size);
    if (size < kRecordSize) return;
    pitch = getField<std::int32_t>(record, 24);
    const auto id = getField<std::int32_t>(record, 28);
    if (id != -1) noteId = id;
    setControlType(getField<std::int32_t>(record, 32));
    value = getField<float>(record, 36);
}

bool NoteControlEvent::toMidiMessage(MidiMessageRecord& record) const {
    // Only type 0 has a message form here, polyphonic key pressure (0xA0). The other types return
    // false before the record is touched.
    if (controlType != 0) return false;
    startRecord(record);
    record.status = 0xA0;
    record.data1 = static_cast<std::uint8_t>(pitch & 0x7F);
    record.data2 = static_cast<std::uint8_t>(q7(value));
    return true;
}

bool NoteControlEvent::toUniversalPacket(UniversalPacketRecord& record, bool midi2) const {
    if (controlType != 0) return false;
    startRecord(record);
    const auto note = static_cast<std::uint32_t>(pitch & 0x7F);
    if (midi2) {
        record.words[0] = packetWord(4, 0xA, note, 0);
        // MIDI 2.0 carries the pressure as a full 32-bit second word, so the low byte of the first
        // word stays zero.
        record.words[1] = q32(value);
    } else {
        record.words[0] = packetWord(2, 0xA, note, q7(value));
    }
    return true;
}

bool NoteControlEvent::fromMidiMessage(const MidiMessageRecord& record) {
    if ((record.status & 0xF0) != 0xA0) return false;
    takeCommon(record);
    // The message stands for type 0 only, so an event that had another type before is switched
    // over.
    controlType = 0;
    pitch = record.data1;
    value = from7(record.data2);
    return true;
}

bool NoteControlEvent::fromUniversalPacket(const UniversalPacketRecord& record) {
    if (!isChannelVoicePacket(record) || record.status() != 0xA) return false;
    takeCommon(record);
    controlType = 0;
    pitch = static_cast<std::int32_t>(record.byte1());
    // Dividing by 2^32 - 1 maps a full second word to exactly 1.0, the counterpart of q32().
    value = record.type() == 2 ? from7(record.byte2()) : static_cast<float>(record.words[1] / 4294967295.0);
    return true;
}

bool NoteControlEvent::load(const Storage& storage) {
    if (!PitchEvent::load(storage)) return false;
    setControlType(eventkeys::integerOr(storage, "type", 0));
    value = static_cast<float>(eventkeys::numberOr(storage, "value", 0));
    return true;
}

bool NoteControlEvent::saveOutput(const OutputStorage& storage) const {
    if (!PitchEvent::saveOutput(storage)) return false;
    storage.getReceiver().setValueByName("type", Variant(controlType));
    storage.getReceiver().setValueByName("value", Variant(static_cast<double>(value)));
    return true;
}

bool NoteControlEvent::getProperty(Variant& result, const char* name) const {
    if (std::strcmp(name, "noteControlType") == 0)
        result = Variant(controlType);
    else if (std::strcmp(name, "value") == 0)
        result = Variant(static_cast<double>(value));
    else
        return PitchEvent::getProperty(result, name);
    return true;
}

// ---- ControlEvent ----------------------------------------------------------------------------------------

DEFINE_CLASS(ControlEvent, Event, "ControlEvent");

Object* ControlEvent::clone() const { return new ControlEvent(*this); }

void ControlEvent::writeRecord(std::byte* record, std::int32_t size) const {
    Event::writeRecord(record, size);
    if (size < kRecordSize) return;
    putField<std::int32_t>(record, 24, controller);
    putField<float>(record, 28, value);
}

void ControlEvent::readRecord(const std::byte* record, std::int32_t size) {
    Event::readRecord(record, size);
    if (size < kRecordSize) return;
    controller = getField<std::int32_t>(record, 24);
    value = getField<float>(record, 28);
}

bool ControlEvent::toMidiMessage(MidiMessageRecord& record) const {
    // Numbers up to 127 are ordinary controllers; those above, up to kProgramChange, stand for
    // messages with a status of their own. The -1 that apply() receives for an unknown message is
    // refused here.
    if (controller < 0 || controller > kProgramChange) return false;
    startRecord(record);
    if (controller <= 127) {
        record.status = 0xB0;
        record.data1 = static_cast<std::uint8_t>(controller);
        record.data2 = static_cast<std::uint8_t>(q7(value));
    } else if (controller == kPitchBend) {
        // The bend is split into two 7-bit halves, low half first. Value 0.5 gives 8192, hence
        // data bytes 0 and 64.
        const std::uint32_t n = q14(value);
        record.status = 0xE0;
        record.data1 = static_cast<std::uint8_t>(n & 0x7F);
        record.data2 = static_cast<std::uint8_t>((n >> 7) & 0x7F);
    } else {
        // Both messages have a single data byte, so data2 is not set.
        record.status = controller == kChannelPressure ? 0xD0 : 0xC0;
        record.data1 = static_cast<std::uint8_t>(q7(value));
    }
    return true;
}

bool ControlEvent::toUniversalPacket(UniversalPacketRecord& record, bool midi2) const {
    if (controller < 0 || controller > kProgramChange) return false;
    startRecord(record);
    const std::uint32_t type = midi2 ? 4 : 2;
    if (controller <= 127) {
        // Controller 7 at full value gives 0x20B0077F in the MIDI 1.0 form. The MIDI 2.0 form is
        // 0x40B00700 followed by 0xFFFFFFFF, with the value moved to the second word.
        record.words[0] =
            packetWord(type, 0xB, static_cast<std::uint32_t>(controller), midi2 ? 0 : q7(value));
        if (midi2) record.words[1] = q32(value);
    } else if (controller == kPitchBend) {
        const std::uint32_t n = q14(value);
        record.words[0] =
            midi2 ? packetWord(type, 0xE, 0, 0) : packetWord(type, 0xE, n & 0x7F, (n >> 7) & 0x7F);
        if (midi2) record.words[1] = q32(value);
    } else if (controller == kChannelPressure) {
        record.words[0] = packetWord(type, 0xD, midi2 ? 0 : q7(value), 0);
        if (midi2) record.words[1] = q32(value);
    } else {
        record.words[0] = packetWord(type, 0xC, midi2 ? 0 : q7(value), 0);
        // MIDI 2.0 puts the program number in the top byte of the second word, as a plain 7-bit
        // number and not stretched to 32 bits. Program 5 gives 0x05000000.
        if (midi2) record.words[1] = q7(value) << 24;
    }
    return true;
}

bool ControlEvent::apply(double time, std::int32_t aux, std::uint32_t newFlags, std::int32_t id,
                         std::int32_t number, float newValue) {
    // Packs the values in the layout readRecord() expects, as NoteEvent::applyNote() does for
    // notes, and lets setData() apply them.
    std::byte record[kRecordSize] = {};
    EventDataRecord base;
    base.kind = getKind();
    base.size = kRecordSize;
    base.start = time;
    base.auxWord = aux;
    base.flags = newFlags;
    std::memcpy(record, &base, sizeof base);
    putField<std::int32_t>(record, 24, number);
    putField<float>(record, 28, newValue);
    (void)id; // controllers carry no id
    return setData(reinterpret_cast<const EventDataRecord*>(record), kRecordSize);
}

bool ControlEvent::fromMidiMessage(const MidiMessageRecord& r) {
    switch (r.status & 0xF0) {
    case 0xB0:
        return apply(r.time, r.auxWord, r.flags, r.noteId, r.data1, from7(r.data2));
    case 0xE0:
        return apply(r.time, r.auxWord, r.flags, r.noteId, kPitchBend,
                     from14(static_cast<std::uint32_t>(r.data2) * 128 + r.data1));
    case 0xD0:
        return apply(r.time, r.auxWord, r.flags, r.noteId, kChannelPressure, from7(r.data1));
    case 0xC0:
        return apply(r.time, r.auxWord, r.flags, r.noteId, kProgramChange, from7(r.data1));
    default:
        // An unknown status is still applied, as controller -1 with value 0. The event then takes
        // the message's time and flags but cannot be sent as a message.
        return apply(r.time, r.auxWord, r.flags, r.noteId, -1, 0.0f);
    }
}

bool ControlEvent::fromUniversalPacket(const UniversalPacketRecord& r) {
    const bool two = r.type() == 2;
    // The 32-bit value of a MIDI 2.0 packet as a fraction. MIDI 1.0 packets hold their value in
    // the first word, so the cases below use this only when the type is not 2.
    const auto wide = static_cast<float>(r.words[1] / 4294967295.0);
    if (isChannelVoicePacket(r)) switch (r.status()) {
        case 0xB:
            return apply(r.time, r.auxWord, r.flags, r.noteId, static_cast<std::int32_t>(r.byte1()),
                         two ? from7(r.byte2()) : wide);
        case 0xE:
            return apply(r.time, r.auxWord, r.flags, r.noteId, kPitchBend,
                         two ? from14(r.byte1() + 128 * r.byte2()) : wide);
        case 0xD:
            return apply(r.time, r.auxWord, r.flags, r.noteId, kChannelPressure,
                         two ? from7(r.byte1()) : wide);
        case 0xC:
            // The program number is read from its own byte in both forms; the 32-bit fraction
            // would not give back the number that toUniversalPacket() stored.
            return apply(r.time, r.auxWord, r.flags, r.noteId, kProgramChange,
                         two ? from7(r.byte1()) : from7(r.words[1] >> 24));
        default:
            break;
        }
    // Packets of other types and unknown statuses end up here and are marked with controller -1,
    // as in fromMidiMessage().
    return apply(r.time, r.auxWord, r.flags, r.noteId, -1, 0.0f);
}

// ---- DataEvent -------------------------------------------------------------------------------------------

DEFINE_CLASS(DataEvent, Event, "DataEvent");

Object* DataEvent::clone() const { return new DataEvent(*this); }

bool DataEvent::toMidiMessage(MidiMessageRecord& record) const {
    startRecord(record);
    // 0xF0 marks system exclusive data. The bytes travel in the record's data member, as they do
    // not fit the two data fields.
    record.status = 0xF0;
    record.data = data;
    return true;
}

bool DataEvent::toUniversalPacket(UniversalPacketRecord& record, bool) const {
    startRecord(record);
    // Only the packet type is put in the word, 0x30000000. The payload is not split into packets
    // here but handed over in the data member.
    record.words[0] = 3u << 28;
    record.data = data;
    return true;
}

bool DataEvent::fromMidiMessage(const MidiMessageRecord& record) {
    takeCommon(record);
    // The common fields are taken from any message, but the payload only from a system exclusive
    // one; otherwise the present data stays.
    if (record.status == 0xF0) data = record.data;
    return true;
}

bool DataEvent::fromUniversalPacket(const UniversalPacketRecord& record) {
    takeCommon(record);
    if (record.type() == 3) data = record.data;
    return true;
}

// ---- SoundVariationEvent ---------------------------------------------------------------------------------

DEFINE_CLASS(SoundVariationEvent, TimeEvent, "SoundVariationEvent");

Object* SoundVariationEvent::clone() const { return new SoundVariationEvent(*this); }

void SoundVariationEvent::writeRecord(std::byte* record, std::int32_t size) const {
    TimeEvent::writeRecord(record, size);
    if (size < kRecordSize) return;
    putField<std::int32_t>(record, 24, variation);
    putField<std::int32_t>(record, 28, 0);
}

void SoundVariationEvent::readRecord(const std::byte* record, std::int32_t size) {
    TimeEvent::readRecord(record, size);
    // The record holds the variation alone. Length and the momentary state are not part of it and
    // stay as they are.
    if (size >= kRecordSize) variation = getField<std::int32_t>(record, 24);
}

bool SoundVariationEvent::load(const Storage& storage) {
    if (!TimeEvent::load(storage)) return false;
    std::int64_t stored = 0;
    // A missing key leaves the variation unchanged, whereas a missing length is read as 0.
    if (eventkeys::readInteger(storage, "variation", stored)) variation = static_cast<std::int32_t>(stored);
    setMomentary(eventkeys::flagKey(storage, "momentary"));
    length = eventkeys::numberOr(storage, "length", 0);
    return true;
}

bool SoundVariationEvent::saveOutput(const OutputStorage& storage) const {
    if (!TimeEvent::saveOutput(storage)) return false;
    IAttributeHandler& out = storage.getReceiver();
    out.setValueByName("variation", Variant(variation));
    // The length is stored only along with the momentary state, and only when positive. A length
    // set on an event that is not momentary is therefore not saved.
    if (isMomentary()) {
        out.setValueByName("momentary", Variant(1));
        if (length > 0) out.setValueByName("length", Variant(length));
    }
    return true;
}

// ---- NoteGroupEvent --------------------------------------------------------------------------------------

DEFINE_CLASS(NoteGroupEvent, TimeEvent, "NoteGroupEvent");

Object* NoteGroupEvent::clone() const { return new NoteGroupEvent(*this); }

bool NoteGroupEvent::load(const Storage& storage) {
    if (!TimeEvent::load(storage)) return false;
    group = eventkeys::integerOr(storage, "group", 0);
    return true;
}

bool NoteGroupEvent::saveOutput(const OutputStorage& storage) const {
    if (!TimeEvent::saveOutput(storage)) return false;
    // Group 0 is left out, since load() reads a missing key as 0.
    if (group != 0) storage.getReceiver().setValueByName("group", Variant(group));
    return true;
}

bool NoteGroupEvent::getProperty(Variant& value, const char* name) const {
    // The property is called "noteGroup" although the storage key is "group"; callers that look up
    // properties need the longer name.
    if (std::strcmp(name, "noteGroup") == 0) {
        value = Variant(group);
        return true;
    }
    return TimeEvent::getProperty(value, name);
}

} // namespace tz
