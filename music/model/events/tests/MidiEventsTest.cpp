/*
 * Checks how MIDI event classes store themselves, fill and read fixed-layout records and convert
 * to and from MIDI messages and packets, and how a NoteSequence orders and numbers its notes. Two
 * tables drive parameterized tests: one pairs a JSON text with the keys the loaded event writes
 * back, the other pairs an event with the message bytes expected from it. The plain tests mostly
 * take one object or buffer through several stages, so later checks depend on the state that
 * earlier ones left. Saved keys are compared as exact text, which makes key order and number
 * formatting part of what is tested.
 */
#include "music/model/events/MidiEvents.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "music/model/events/NoteSequence.h"
#include "music/model/events/tests/EventsTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tz {
namespace {

/** The keys an event saves, in order, as "name=value" (queues as "name=[a,b]"). */
std::string savedKeysOf(const TimeEvent& event) {
    // Fatal assertions need a void function, so a failed save is only recorded here and the text
    // is still built from whatever was written.
    Attributes saved;
    EXPECT_TRUE(event.save(Storage(saved)));
    std::string text;
    for (std::int32_t i = 0; i < saved.countAttributes(); ++i) {
        // The space goes between pairs only, so an event that saves nothing gives an empty string,
        // which the row with the bad start expects.
        if (!text.empty()) text += " ";
        text += saved.nameAt(i);
        text += "=";
        Variant value;
        saved.getAttributeValue(value, i);
        // The cast gives null for a value that is no queue, and such a value is then printed as a
        // single text.
        if (auto* queue = unknown_cast<AttributeQueue>(value.asUnknown())) {
            text += "[";
            Variant item;
            bool first = true;
            // Items are drawn until takeValue returns false; there is no index, so `first` decides
            // where a comma is needed.
            while (queue->takeValue(item)) {
                String itemText;
                item.toString(itemText);
                text += (first ? "" : ",") + itemText.toUTF8();
                first = false;
            }
            text += "]";
        } else {
            String valueText;
            value.toString(valueText);
            text += valueText.toUTF8();
        }
    }
    return text;
}

/** Loads an event of class T from a JSON object text (untyped). */
template <class T>
bool loadEventFrom(T& event, const std::string& json) {
    Attributes list;
    MemoryStream stream;
    stream.write(json.data(), static_cast<std::int32_t>(json.size()));
    // Writing moved the stream position to the end of the text, so it goes back to 0 before the
    // archive reads.
    stream.seek(0, IStream::kSeekSet);
    JsonArchive archive(stream, 0);
    EXPECT_TRUE(archive.loadObject("event", list)) << json;
    // The result is the event's own verdict, so a caller can expect a refusal, while broken JSON
    // has already been reported separately above.
    return event.load(Storage(list, &archive));
}

// ---- stored keys -----------------------------------------------------------------------------------------

struct KeyCase {
    const char* what;
    // A factory instead of a finished event, so the test loads into a fresh object and no state is
    // carried over from another use of the row.
    std::function<ObjectRef<TimeEvent>()> make;
    const char* stored; // JSON the event loads
    bool loads;
    const char* saved; // the keys it then saves (when it loaded)
};

class EventKeysTest : public testing::TestWithParam<KeyCase> {};

// The event is handled only as a TimeEvent, so the class built by the row decides which keys are
// read and written. A row that expects a failed load ends there and its `saved` text is not
// compared.
TEST_P(EventKeysTest, LoadsAndSavesByTheKeyRules) {
    const KeyCase& c = GetParam();
    ObjectRef<TimeEvent> event = c.make();
    Attributes list;
    MemoryStream stream;
    const std::string json = c.stored;
    stream.write(json.data(), static_cast<std::int32_t>(json.size()));
    stream.seek(0, IStream::kSeekSet);
    JsonArchive archive(stream, 0);
    // Fatal, because load would otherwise be judged on attributes that were never parsed.
    ASSERT_TRUE(archive.loadObject("event", list)) << json;
    EXPECT_EQ(event->load(Storage(list, &archive)), c.loads);
    if (c.loads) {
        EXPECT_EQ(savedKeysOf(*event), c.saved);
    }
}

// Hands out a new T under the base type, so rows for different event classes fit the same KeyCase
// field.
template <class T>
std::function<ObjectRef<TimeEvent>()> maker() {
    return [] { return ObjectRef<TimeEvent>(makeRef<T>()); };
}

// Integer keys lose their fraction, so pitch 1.9 is saved as 1, and text in a number's place reads
// as 0. A missing noteId becomes -1 and is written, but 0 is left out, which is why the text "n"
// makes the key vanish. In the symbols row the second 5 is dropped, 3.7 becomes 3 and "x" becomes
// 0, giving 5,1,2,3,0,6,7,8; these are eight, so 9 and 10 find no room. An out-of-range pitch
// fails the load, whereas a control type is clamped.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventKeysTest,
    testing::Values(
        KeyCase{"pitch 128 fails", maker<PitchEvent>(), R"({"pitch": 128})", false, ""},
        KeyCase{"pitch minus 1 fails", maker<NoteEvent>(), R"({"pitch": -1, "velocity": 0.5})", false, ""},
        KeyCase{"missing pitch reads as 0", maker<NoteEvent>(), R"({"velocity": 0.5})", true,
                "pitch=0 noteId=-1 length=1e-04 velocity=0.5"},
        KeyCase{"missing pitch of a note control reads as 0", maker<NoteControlEvent>(), R"({"type": 1})",
                true, "pitch=0 noteId=-1 type=1 value=0"},
        KeyCase{"pitch no integer holds fails", maker<PitchEvent>(), R"({"pitch": 1e300})", false, ""},
        KeyCase{"pitch as text reads as 0", maker<PitchEvent>(), R"({"pitch": "60"})", true,
                "pitch=0 noteId=-1"},
        KeyCase{"note numbers as text read as 0", maker<NoteEvent>(),
                R"({"pitch": 60, "noteId": "n", "velocity": "loud", "layer": "top", "pitchOffset": "up",
                    "quantize.start": "q", "mute": "yes"})",
                true, "pitch=60 length=1e-04 velocity=0"},
        KeyCase{"pitch event writes noteId -1", maker<PitchEvent>(), R"({"start": 2, "pitch": 60})", true,
                "start=2 pitch=60 noteId=-1"},
        KeyCase{"noteId 0 is not written", maker<PitchEvent>(), R"({"pitch": 1.9, "noteId": 0})", true,
                "pitch=1"},
        KeyCase{"tiny note length becomes the minimum", maker<NoteEvent>(),
                R"({"pitch": 60, "length": 0.00001, "noteId": 4})", true,
                "pitch=60 noteId=4 length=1e-04 velocity=0"},
        KeyCase{"missing note length becomes the minimum", maker<NoteEvent>(),
                R"({"pitch": 60, "velocity": 1})", true, "pitch=60 noteId=-1 length=1e-04 velocity=1"},
        KeyCase{"note flags and quantize keys", maker<NoteEvent>(),
                R"({"pitch": 64, "length": 2, "velocity": 0.5, "mute": 1, "keySwitch": 0, "layer": 3,
                    "quantize.start": 0.25, "pitchOffset": -2})",
                true,
                "pitch=64 noteId=-1 length=2 velocity=0.5 mute=1 layer=3 quantize.start=0.25 pitchOffset=-2"},
        KeyCase{"nine symbols keep eight and repeats once", maker<NoteEvent>(),
                R"({"pitch": 1, "length": 1, "symbols": [5, 5, 1, 2, 3.7, "x", 6, 7, 8, 9, 10]})", true,
                "pitch=1 noteId=-1 length=1 velocity=0 symbols=[5,1,2,3,0,6,7,8]"},
        KeyCase{"note control type above clamps to 2", maker<NoteControlEvent>(),
                R"({"pitch": 10, "type": 5, "value": 0.5})", true, "pitch=10 noteId=-1 type=2 value=0.5"},
        KeyCase{"note control type below clamps to 0", maker<NoteControlEvent>(),
                R"({"pitch": 10, "type": -3})", true, "pitch=10 noteId=-1 type=0 value=0"},
        KeyCase{"a variation not momentary saves no length", maker<SoundVariationEvent>(),
                R"({"variation": 4, "length": 2})", true, "variation=4"},
        KeyCase{"a momentary variation saves its length", maker<SoundVariationEvent>(),
                R"({"start": 1, "variation": 4, "momentary": 1, "length": 2})", true,
                "start=1 variation=4 momentary=1 length=2"},
        KeyCase{"controllers keep only the start", maker<ControlEvent>(),
                R"({"start": 3, "controller": 7, "value": 1})", true, "start=3"},
        KeyCase{"group written when not 0", maker<NoteGroupEvent>(), R"({"group": 2.5})", true, "group=2"},
        KeyCase{"a bad start reads as 0", maker<NoteGroupEvent>(), R"({"start": "soon"})", true, ""}),
    test::CaseName());

TEST(MidiEventsTest, APitchThatFailsLeavesTheNoteKeysUnread) {
    NoteEvent note;
    note.setVelocity(0.25f);
    EXPECT_FALSE(loadEventFrom(note, R"({"pitch": 300, "velocity": 0.9, "length": 5})"));
    EXPECT_EQ(note.getVelocity(), 0.25f);
    EXPECT_EQ(note.getLength(), 0);
}

// ---- records ---------------------------------------------------------------------------------------------

TEST(MidiEventsTest, RecordsCarryTheClassPartOnlyWhenTheSizeAllows) {
    // This note and the buffer below serve several stages; the reading stage works on the bytes
    // that the writing stage left behind.
    NoteEvent note;
    note.setStart(1.5);
    note.setPitch(61);
    note.setID(9);
    note.setLength(2);
    note.setVelocity(0.75f);
    note.setAuxWord(-4);
    note.setFlag(NoteEvent::kNoteOff, true);
    EXPECT_EQ(note.getKind(), 0x4E6F7465); // "Note", first character high
    // The part shared by all events takes 24 bytes. The note's own fields follow it at the offsets
    // used below: integers at 24, 28 and 32, a double at 40 and a float at 48.
    EXPECT_EQ(note.getDataSize(), 56);

    // Aligned to 8 because the bytes are viewed as a record and a double is read at offset 40.
    alignas(8) std::byte buffer[64];
    // The fill makes bytes that getData did not write recognizable: four of them read back as
    // 0xEEEEEEEE.
    std::memset(buffer, 0xEE, sizeof buffer);
    auto* record = reinterpret_cast<EventDataRecord*>(buffer);
    // The caller says in `size` how much it wants. 24 asks for the base part alone, even though
    // the buffer itself has room for the whole note.
    record->size = 24;
    ASSERT_TRUE(note.getData(record, sizeof buffer));
    EXPECT_EQ(record->kind, eventKindTag("Note"));
    EXPECT_EQ(record->start, 1.5);
    EXPECT_EQ(record->auxWord, -4);
    EXPECT_EQ(record->flags, NoteEvent::kNoteOff);
    EXPECT_EQ(getField<std::int32_t>(buffer, 24), static_cast<std::int32_t>(0xEEEEEEEE)); // untouched

    // With the full size the note part is written as well, with the note-off flag repeated as the
    // integer 1 at offset 32.
    record->size = 56;
    ASSERT_TRUE(note.getData(record, 56));
    EXPECT_EQ(getField<std::int32_t>(buffer, 24), 61);
    EXPECT_EQ(getField<std::int32_t>(buffer, 28), 9);
    EXPECT_EQ(getField<std::int32_t>(buffer, 32), 1);
    EXPECT_EQ(getField<double>(buffer, 40), 2.0);
    EXPECT_EQ(getField<float>(buffer, 48), 0.75f);

    // A size field beyond the buffer is refused both ways; so is a buffer short of the base part.
    record->size = 56;
    EXPECT_FALSE(note.getData(record, 40));
    EXPECT_FALSE(note.setData(record, 40));
    EXPECT_FALSE(note.getData(record, 16));

    // Reading: id -1 keeps the note's id, a note-off field of 2 leaves the flag.
    NoteEvent other;
    other.setID(3);
    // Only these fields and the flags are edited. The rest still holds the first note's values,
    // which is why pitch 61 and length 2 arrive in `other`.
    putField<std::int32_t>(buffer, 28, -1);
    putField<std::int32_t>(buffer, 32, 2);
    // Clears the kNoteOff bit that getData stored in the base part. Otherwise it could reach
    // `other` and hide what the field value 2 does.
    record->flags = 0;
    ASSERT_TRUE(other.setData(record, 56));
    EXPECT_EQ(other.getID(), 3);
    EXPECT_EQ(other.getPitch(), 61);
    EXPECT_FALSE(other.isFlagSet(NoteEvent::kNoteOff));
    EXPECT_EQ(other.getLength(), 2);

    struct KindCase {
        ObjectRef<TimeEvent> event;
        std::int32_t kind;
        std::int32_t size;
    };
    // Kind 0 belongs to the classes without a tag of their own. A data event has a tag but still
    // needs only the 24 bytes of the base part, so kind and size have to be checked separately.
    for (const KindCase& c :
         {KindCase{makeRef<TimeEvent>(), 0, 24}, KindCase{makeRef<Event>(), 0, 24},
          KindCase{makeRef<PitchEvent>(), 0, 24}, KindCase{makeRef<NoteGroupEvent>(), 0, 24},
          KindCase{makeRef<DataEvent>(), eventKindTag("Data"), 24},
          KindCase{makeRef<NoteControlEvent>(), eventKindTag("NtCt"), 40},
          KindCase{makeRef<ControlEvent>(), eventKindTag("Ctrl"), 32},
          KindCase{makeRef<SoundVariationEvent>(), eventKindTag("SVar"), 32}}) {
        EXPECT_EQ(c.event->getKind(), c.kind);
        EXPECT_EQ(c.event->getDataSize(), c.size);
        // 0 acts as a wildcard: each event here accepts it besides its own tag.
        EXPECT_TRUE(c.event->isKind(0));
        EXPECT_TRUE(c.event->isKind(c.kind));
        void* face = nullptr;
        ASSERT_EQ(c.event->queryInterface(ITimeEventData::iid, &face), kResultOk);
        // A successful queryInterface adds a reference, so it is given back here; otherwise the
        // event would never be freed.
        static_cast<ITimeEventData*>(face)->release();
    }
}

// ---- MIDI conversions ------------------------------------------------------------------------------------

struct MessageCase {
    const char* what;
    std::function<ObjectRef<Event>()> make;
    bool converts;
    // Compared only when `converts` is true; the rows without a message just put zeros here.
    std::uint8_t status, data1, data2;
};

class MidiMessageTest : public testing::TestWithParam<MessageCase> {};

// Numbers past the 0 to 127 of real controllers select other messages: 128 is pitch bend, 129
// channel pressure and 130 program change. 131 and -1 have no message.
ObjectRef<Event> controller(std::int32_t number, float value) {
    ObjectRef<ControlEvent> event = makeRef<ControlEvent>();
    event->setController(number);
    event->setValue(value);
    return event;
}

// The off state comes from the flag alone. Velocity 0 does not set it, and the checks for a silent
// note depend on that difference.
ObjectRef<Event> note(std::int32_t pitch, float velocity, bool off) {
    ObjectRef<NoteEvent> event = makeRef<NoteEvent>();
    event->setPitch(pitch);
    event->setVelocity(velocity);
    event->setFlag(NoteEvent::kNoteOff, off);
    return event;
}

TEST_P(MidiMessageTest, WritesTheMessage) {
    const MessageCase& c = GetParam();
    ObjectRef<Event> event = c.make();
    event->setStart(2.5);
    MidiMessageRecord record;
    // No row expects 0x55, so a conversion that reports success without writing the status is
    // caught.
    record.status = 0x55;
    ASSERT_EQ(event->toMidiMessage(record), c.converts);
    // A refused conversion makes no promise about what the record holds afterwards.
    if (!c.converts) return;
    EXPECT_EQ(record.status, c.status);
    EXPECT_EQ(record.data1, c.data1);
    EXPECT_EQ(record.data2, c.data2);
    EXPECT_EQ(record.time, 2.5);
}

// Values from 0 to 1 are scaled and rounded: 0.5 times 127 is 63.5, which gives 64. Pitch bend has
// 14 bits with the low seven first, so 0.5 times 16383 rounds to 8192, sent as 0x00 and 0x40.
// Pitch 188 leaves as 60, because only seven bits fit and 188 minus 128 is 60. A note off sends
// velocity 0 even though the note itself holds 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, MidiMessageTest,
    testing::Values(
        MessageCase{"controller 7", [] { return controller(7, 0.5f); }, true, 0xB0, 7, 64},
        MessageCase{"pitch bend full", [] { return controller(128, 1.0f); }, true, 0xE0, 0x7F, 0x7F},
        MessageCase{"pitch bend middle", [] { return controller(128, 0.5f); }, true, 0xE0, 0x00, 0x40},
        MessageCase{"channel pressure", [] { return controller(129, 1.0f); }, true, 0xD0, 127, 0},
        MessageCase{"program change", [] { return controller(130, 10.0f / 127.0f); }, true, 0xC0, 10, 0},
        MessageCase{"controller 131 has no message", [] { return controller(131, 1.0f); }, false, 0, 0, 0},
        MessageCase{"controller minus 1 has no message", [] { return controller(-1, 1.0f); }, false, 0, 0, 0},
        MessageCase{"note on", [] { return note(60, 1.0f, false); }, true, 0x90, 60, 127},
        MessageCase{"note velocity 0 stays a note on", [] { return note(60, 0.0f, false); }, true, 0x90, 60,
                    0},
        MessageCase{"note off", [] { return note(188, 1.0f, true); }, true, 0x80, 60, 0},
        MessageCase{"poly pressure",
                    [] {
                        // The control type stays as constructed, and that type converts to poly
                        // pressure; the next row sets type 1 and gets no message.
                        ObjectRef<NoteControlEvent> e = makeRef<NoteControlEvent>();
                        e->setPitch(5);
                        e->setValue(1.0f);
                        return ObjectRef<Event>(e);
                    },
                    true, 0xA0, 5, 127},
        MessageCase{"note control type 1 has no message",
                    [] {
                        ObjectRef<NoteControlEvent> e = makeRef<NoteControlEvent>();
                        e->setControlType(1);
                        return ObjectRef<Event>(e);
                    },
                    false, 0, 0, 0},
        MessageCase{"plain event resets the record", [] { return makeRef<Event>(); }, true, 0, 0, 0}),
    test::CaseName());

TEST(MidiEventsTest, PacketsOfBothProtocolVersions) {
    UniversalPacketRecord packet;
    // The same note stays a note on with status 0x90 in the message table. Only the packet form
    // turns its velocity 0 into a note off.
    ObjectRef<Event> quiet = note(60, 0.0f, false);
    ASSERT_TRUE(quiet->toUniversalPacket(packet, false));
    EXPECT_EQ(packet.type(), 2u);
    EXPECT_EQ(packet.status(), 8u) << "velocity 0 is a note off in a packet";
    // Passing true asks for the MIDI 2.0 form, whose first hex digit is 4 where the MIDI 1.0 form
    // has 2.
    ASSERT_TRUE(note(61, 1.0f, false)->toUniversalPacket(packet, true));
    // From the left: message type 4, group 0, status 9, channel 0, note 0x3D, which is 61, and
    // attribute type 0.
    EXPECT_EQ(packet.words[0], 0x40903D00u);
    // Velocity has 16 bits in this form and fills the upper half of the word, so 1.0 becomes
    // 0xFFFF; the lower half is attribute data and stays 0.
    EXPECT_EQ(packet.words[1], 0xFFFF0000u);
    ASSERT_TRUE(controller(128, 1.0f)->toUniversalPacket(packet, false));
    EXPECT_EQ(packet.words[0], 0x20E07F7Fu);
    ASSERT_TRUE(controller(130, 1.0f)->toUniversalPacket(packet, true));
    // The program number stands in the top byte of the second word: 1.0 scales to 127, which is
    // 0x7F.
    EXPECT_EQ(packet.words[1], 0x7F000000u);
    ASSERT_TRUE(controller(7, 1.0f)->toUniversalPacket(packet, true));
    // A MIDI 2.0 controller value uses all 32 bits, so 1.0 fills the word.
    EXPECT_EQ(packet.words[1], 0xFFFFFFFFu);
    EXPECT_FALSE(controller(131, 1.0f)->toUniversalPacket(packet, true));

    // Reading: a MIDI 2.0 note on with velocity 0 stays a note on; a MIDI 1.0 one is a note off.
    NoteEvent read;
    UniversalPacketRecord on2;
    on2.words[0] = 0x40903C00u;
    on2.words[1] = 0;
    ASSERT_TRUE(read.fromUniversalPacket(on2));
    EXPECT_FALSE(read.isFlagSet(NoteEvent::kNoteOff));
    EXPECT_EQ(read.getPitch(), 60);
    UniversalPacketRecord on1;
    // `read` enters this step with its note-off flag clear, as checked above, so the flag found
    // next must come from this packet.
    on1.words[0] = 0x20903C00u;
    ASSERT_TRUE(read.fromUniversalPacket(on1));
    EXPECT_TRUE(read.isFlagSet(NoteEvent::kNoteOff));

    ControlEvent bend;
    UniversalPacketRecord bend1;
    // The very word that was written above for controller 128 at 1.0, so this checks the way back.
    bend1.words[0] = 0x20E07F7Fu;
    ASSERT_TRUE(bend.fromUniversalPacket(bend1));
    EXPECT_EQ(bend.getController(), 128);
    EXPECT_FLOAT_EQ(bend.getValue(), 1.0f);
    UniversalPacketRecord other;
    // Type 1 is a system message and holds no controller. A ControlEvent still accepts it and
    // resets itself to controller -1 and value 0, whereas a NoteEvent refuses foreign packets and
    // keeps its values.
    other.words[0] = 0x10000000u;
    EXPECT_TRUE(bend.fromUniversalPacket(other));
    EXPECT_EQ(bend.getController(), -1);
    EXPECT_EQ(bend.getValue(), 0.0f);
}

TEST(MidiEventsTest, MessagesReadBackAndANonNoteLeavesANoteUnchanged) {
    // The initial values differ from those in the message, so the checks can tell an overwritten
    // field from a kept one: length falls to 0, while id 12 stays.
    NoteEvent target;
    target.setPitch(70);
    target.setLength(3);
    target.setVelocity(0.5f);
    target.setID(12);
    MidiMessageRecord on;
    // The high digit 9 makes this a note on; the low digit 3 is only the channel.
    on.status = 0x93;
    on.data1 = 64;
    on.data2 = 127;
    on.time = 4;
    on.noteId = 0; // carries no id
    ASSERT_TRUE(target.fromMidiMessage(on));
    EXPECT_EQ(target.getPitch(), 64);
    EXPECT_EQ(target.getVelocity(), 1.0f);
    EXPECT_EQ(target.getLength(), 0) << "a message has no length";
    EXPECT_EQ(target.getStart(), 4);
    EXPECT_EQ(target.getID(), 12);
    // By the MIDI 1.0 rule a note on with velocity 0 is a note off. The noteId is now other than
    // 0, so it replaces the 12.
    on.data2 = 0;
    on.noteId = 33;
    ASSERT_TRUE(target.fromMidiMessage(on));
    EXPECT_TRUE(target.isFlagSet(NoteEvent::kNoteOff));
    EXPECT_EQ(target.getID(), 33);

    NoteEvent kept;
    kept.setPitch(50);
    kept.setLength(2);
    kept.setVelocity(0.3f);
    kept.setStart(9);
    // None of these status bytes is a note. The fields of `kept` are checked after all refusals,
    // so a partial write by any one of them would show.
    for (std::uint8_t status : {0xB0, 0xA0, 0xE0, 0xF0, 0x00}) {
        MidiMessageRecord message;
        message.status = status;
        message.data1 = 1;
        EXPECT_FALSE(kept.fromMidiMessage(message)) << int(status);
    }
    UniversalPacketRecord packet;
    packet.words[0] = 0x20B00101u;
    EXPECT_FALSE(kept.fromUniversalPacket(packet));
    packet.words[0] = 0x30900101u; // a note status in a data message
    EXPECT_FALSE(kept.fromUniversalPacket(packet));
    EXPECT_EQ(kept.getPitch(), 50);
    EXPECT_EQ(kept.getLength(), 2);
    EXPECT_EQ(kept.getVelocity(), 0.3f);
    EXPECT_EQ(kept.getStart(), 9);

    ControlEvent control;
    MidiMessageRecord bend;
    // Pitch bend on another channel. The two data bytes join to 0x3FFF, and 16383 of 16383 reads
    // as 1.0.
    bend.status = 0xE5;
    bend.data1 = 0x7F;
    bend.data2 = 0x7F;
    ASSERT_TRUE(control.fromMidiMessage(bend));
    EXPECT_EQ(control.getController(), 128);
    EXPECT_FLOAT_EQ(control.getValue(), 1.0f);

    NoteControlEvent pressure;
    // The message that the ControlEvent has just accepted is refused here; the poly pressure
    // message below is taken.
    EXPECT_FALSE(pressure.fromMidiMessage(bend));
    MidiMessageRecord poly;
    poly.status = 0xA1;
    poly.data1 = 9;
    poly.data2 = 127;
    ASSERT_TRUE(pressure.fromMidiMessage(poly));
    EXPECT_EQ(pressure.getPitch(), 9);
    EXPECT_EQ(pressure.getValue(), 1.0f);
}

TEST(MidiEventsTest, DataEventsShareTheirPayload) {
    ObjectRef<DataEvent> data = makeRef<DataEvent>();
    ObjectRef<Object> payload = makeRef<Object>();
    data->setDataObject(payload->asUnknown());
    MidiMessageRecord message;
    ASSERT_TRUE(data->toMidiMessage(message));
    EXPECT_EQ(message.status, 0xF0);
    // Pointers are compared, so an equal copy of the payload would not pass.
    EXPECT_EQ(message.data.get(), payload->asUnknown());
    UniversalPacketRecord packet;
    ASSERT_TRUE(data->toUniversalPacket(packet, true));
    // Type 3 is the 64-bit data message, the packet form that carries system exclusive data in
    // seven-bit bytes.
    EXPECT_EQ(packet.type(), 3u);
    // clone hands over a reference that the caller owns, so it is adopted rather than counted once
    // more.
    ObjectRef<DataEvent> copy = adoptRef(static_cast<DataEvent*>(data->clone()));
    EXPECT_EQ(copy->getDataObject(), payload->asUnknown());

    DataEvent other;
    // The payload is still attached to the message, so the null below is due to the status alone.
    // The call succeeds all the same.
    message.status = 0x90;
    EXPECT_TRUE(other.fromMidiMessage(message));
    EXPECT_EQ(other.getDataObject(), nullptr);
}

TEST(MidiEventsTest, ClonesAreUnselectedWithoutNoteIdsAndEqualByPitchAndStart) {
    NoteEvent source;
    source.setStart(1);
    source.setPitch(60);
    source.setID(5);
    source.setSelected(true);
    source.setLength(2);
    for (std::int32_t code : {1, 2, 3})
        source.addSymbol(code);
    ObjectRef<NoteEvent> copy = adoptRef(static_cast<NoteEvent*>(source.clone()));
    EXPECT_FALSE(copy->isSelected());
    EXPECT_EQ(copy->getID(), -1);
    EXPECT_EQ(copy->getLength(), 2);
    EXPECT_EQ(copy->getSymbolCount(), 3);
    EXPECT_TRUE(copy->equals(source));
    copy->setPitch(61);
    EXPECT_FALSE(copy->equals(source));
    PitchEvent samePitch;
    samePitch.setStart(1);
    samePitch.setPitch(60);
    EXPECT_TRUE(samePitch.equals(source));
    TimeEvent plain;
    plain.setStart(1);
    // Equality is not symmetric: the note wants a pitch to compare and turns the plain event down,
    // while the plain event accepts the note.
    EXPECT_FALSE(source.equals(plain));
    EXPECT_TRUE(plain.equals(source)); // a plain event compares starts only

    Variant value;
    ASSERT_TRUE(source.getProperty(value, "end"));
    // The end is start plus length, 1 + 2.
    EXPECT_EQ(value.asDouble(), 3);
    ASSERT_TRUE(source.getProperty(value, "vertical"));
    EXPECT_EQ(value.asInt(), 60);
    ASSERT_TRUE(source.getProperty(value, "isMuted"));
    EXPECT_FALSE(value.asBool());
    EXPECT_FALSE(source.getProperty(value, "noSuchProperty"));
    EXPECT_FALSE(source.setProperty("start", Variant(2)));
}

// ---- note sequences --------------------------------------------------------------------------------------

TEST(NoteSequenceTest, EqualStartsStandInPitchOrderAndIdsAreHandedOut) {
    NoteSequence sequence;
    std::vector<NoteEvent*> notes;
    // All four notes start at 0, so pitch decides their order. The two notes at 60 keep the order
    // of adding, so notes[1] comes before notes[3].
    for (std::int32_t pitch : {64, 60, 67, 60}) {
        // The test does not release these notes, so the pointers it keeps rely on the sequence
        // holding them.
        auto* n = new NoteEvent;
        n->setPitch(pitch);
        notes.push_back(n);
        ASSERT_TRUE(sequence.addEvent(n));
    }
    auto* later = new NoteEvent;
    later->setStart(1);
    later->setPitch(10);
    // An id set beforehand is kept and does not move the counter. The four notes got 1 to 4, so
    // the next note without an id gets 5, not 8.
    later->setID(7);
    ASSERT_TRUE(sequence.addEvent(later));
    auto* earlier = new NoteEvent;
    earlier->setStart(0.5);
    earlier->setPitch(100);
    ASSERT_TRUE(sequence.addEvent(earlier));

    std::vector<TimeEvent*> order;
    for (TimeEvent* e = sequence.getFirst(); e; e = e->getNextEvent())
        order.push_back(e);
    EXPECT_EQ(order, (std::vector<TimeEvent*>{notes[1], notes[3], notes[0], notes[2], earlier, later}));
    EXPECT_EQ(notes[0]->getID(), 1);
    EXPECT_EQ(notes[1]->getID(), 2);
    EXPECT_EQ(notes[2]->getID(), 3);
    EXPECT_EQ(later->getID(), 7);
    EXPECT_EQ(earlier->getID(), 5);
    EXPECT_EQ(sequence.getLastID(), 5);
}

TEST(NoteSequenceTest, StoredNotesWithBadPitchesAreDroppedAlone) {
    NoteSequence sequence;
    ASSERT_TRUE(test::loadFromJson(sequence,
                                   R"({"events": [{"pitch": 60, "noteId": 4}, {"pitch": 200},
                                                  {"start": 1, "pitch": 62, "noteId": 9},
                                                  {"start": 2, "pitch": "E4"}]})",
                                   false));
    ASSERT_EQ(sequence.count(), 3) << "a pitch stored as text is kept as 0";
    // After loading, the last id is the highest stored one. Adding a note with id 7 by hand in the
    // test above left the counter alone.
    EXPECT_EQ(sequence.getLastID(), 9);
    auto* first = static_cast<NoteEvent*>(sequence.getFirst());
    EXPECT_EQ(first->getPitch(), 60);
    EXPECT_EQ(first->getLength(), NoteEvent::kMinimumLength);

    // Saving, loading and saving again must give the same text, which shows that what the first
    // load adjusted, such as the raised lengths and the pitch 0, does not change again.
    const std::string text = test::saveAsJson(sequence, false);
    NoteSequence again;
    ASSERT_TRUE(test::loadFromJson(again, text, false)) << text;
    EXPECT_EQ(test::saveAsJson(again, false), text);
}

} // namespace
} // namespace tz
