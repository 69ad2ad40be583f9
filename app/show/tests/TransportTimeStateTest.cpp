/*
 * Checks the transport time chain from the byte record up to the source that views read. Small
 * builders make packets, which are first written to bytes and read back, then formatted as text,
 * then fed to a time state that updates its cursor, loop and display parameters. The last part
 * puts a song time source on top of that state and a data model, and checks what it relays and
 * which range it shows for a time. Packets act on the state within the call, while the tests that
 * set transport parameters pump the signal handler before they look at the messages. The fixtures
 * own the objects, so their member order and lifetime matter to the tests that use them.
 */
#include "app/show/TransportTimeState.h"
#include "app/show/DAWDataModel.h"
#include "app/show/TimeEntry.h"
#include "app/show/TimePacket.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// The host writes these words on the wire: a changed spelling must not move them.
static_assert(TimePacket::kScrubBegin == 0x46434265 && TimePacket::kScrubUpdate == 0x46435570 &&
              TimePacket::kScrubEnd == 0x4643456E && TimePacket::kLoopStart == 0x4C705374 &&
              TimePacket::kLoopEnd == 0x4C70456E);
// Checked at compile time, so a moved value stops the build before a test can run.
static_assert(TimeListKind::kMarkers == 0x4D61726B && TimeListKind::kArrangerSections == 0x41726E67 &&
              TimeListKind::kChords == 0x43687264 && TimeListKind::kLyrics == 0x4C797263 &&
              TimeListKind::kSetList == 0x5365744C && TimeListKind::kSections == 0x53656374 &&
              TimeListKind::kSongStart == 0x4D537461 && TimeListKind::kSongEnd == 0x4D456E64);

// Builds a value for the formats that use four separate fields. The fields are unsigned, so a
// negative time keeps positive magnitudes and carries its minus only in sign: minus five seconds
// is {0, 0, 5, 0} with sign -1.
TimeFieldValue fieldsValue(std::uint8_t format, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                           std::uint16_t d, std::int8_t sign = 1) {
    TimeFieldValue value;
    value.format = format;
    value.sign = sign;
    value.fields = {a, b, c, d};
    return value;
}

// Builds a value for the sample format, which uses the one 64-bit number in place of the four
// fields.
TimeFieldValue samplesValue(std::int64_t samples, std::int8_t sign = 1) {
    TimeFieldValue value;
    value.format = kMediaTimeSamples;
    value.sign = sign;
    value.samples = samples;
    return value;
}

// Puts the values into the packet's slots in order and sets the count to match. There is no bounds
// check: a record has room for four values, so callers must pass at most four. The ids keep their
// defaults.
TimePacket packetOf(std::uint32_t subkind, std::vector<TimeFieldValue> values) {
    TimePacket packet;
    packet.subkind = subkind;
    packet.count = static_cast<std::uint8_t>(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        packet.values[i] = values[i];
    return packet;
}

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // Bytes are promoted to int before the shift. The lower three fit, but a top byte of 0x80 or
    // more shifted by 24 would not, so that one is made unsigned first. The caller must make sure
    // that at + 3 is inside the vector.
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// ---- the record ------------------------------------------------------------------------------------------

struct RecordCase {
    const char* what;
    TimePacket packet;
};

class TimePacketRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(TimePacketRecordTest, WritesTheLayoutAndReadsItBack) {
    // A copy, because the parameter is const and the ids have to be set. Two different non-zero
    // ids make a swapped or missing id show up in the layout checks.
    TimePacket sent = GetParam().packet;
    sent.id1 = 7;
    sent.id2 = 9;
    const std::vector<std::uint8_t> bytes = sent.write();
    // A 24-byte header and four slots of 16 bytes give 24 + 4 × 16 = 88, however many values are
    // used. The check is fatal because the lines below index into the bytes without looking at the
    // size again.
    ASSERT_EQ(bytes.size(), 88u);
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4)),
              (std::vector<std::uint8_t>{0x43, 0x54, 0, 0}));
    EXPECT_EQ(le32(bytes, 4), 88u);
    EXPECT_EQ(le32(bytes, 8), 7u);
    EXPECT_EQ(le32(bytes, 12), 9u);
    EXPECT_EQ(le32(bytes, 16), sent.subkind);
    EXPECT_EQ(bytes[20], sent.count);
    for (std::size_t i = 0; i < sent.count; ++i) {
        // Slot i begins at 24 + 16 × i. For i = 2 that is 56: format at 56, sign at 57, zeros at
        // 58 to 63 and the payload at 64 to 71.
        const std::size_t at = 24 + 16 * i;
        EXPECT_EQ(bytes[at], sent.values[i].format);
        EXPECT_EQ(static_cast<std::int8_t>(bytes[at + 1]), sent.values[i].sign);
        for (std::size_t zero = at + 2; zero < at + 8; ++zero)
            EXPECT_EQ(bytes[zero], 0) << zero;
        // A sample payload is one number and not four fields, so the field check does not apply.
        // The format, sign and zero bytes above are still checked for it, and its number is
        // compared after reading back.
        if (sent.values[i].format == kMediaTimeSamples) continue;
        for (std::size_t f = 0; f < 4; ++f)
            EXPECT_EQ(bytes[at + 8 + 2 * f] | (bytes[at + 9 + 2 * f] << 8), sent.values[i].fields[f]);
    }
    // Slots past the count must be zero, so no leftover memory gets into the record. With one
    // value this covers bytes 40 to 87, with none it covers 24 to 87.
    for (std::size_t unused = 24 + 16 * sent.count; unused < 88; ++unused)
        EXPECT_EQ(bytes[unused], 0) << unused;

    TimePacket read;
    ASSERT_TRUE(TimePacket::read(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.id1, 7);
    EXPECT_EQ(read.subkind, sent.subkind);
    // Fatal, since the loop below uses the sent count to index the values that were read.
    ASSERT_EQ(read.count, sent.count);
    for (std::size_t i = 0; i < sent.count; ++i) {
        EXPECT_EQ(read.values[i].format, sent.values[i].format);
        EXPECT_EQ(read.values[i].sign, sent.values[i].sign);
        // Only the member that the format uses is compared, as the payload holds either the
        // samples or the fields.
        if (sent.values[i].format == kMediaTimeSamples) {
            EXPECT_EQ(read.values[i].samples, sent.values[i].samples);
        } else {
            EXPECT_EQ(read.values[i].fields, sent.values[i].fields);
        }
    }
}

// The cases cover each kind of payload and both ends of the count: the scrub begin and end packets
// carry no value, and "four values" fills the record with mixed formats and a negative sign.
// 3000000000 is above 2147483647, so a sample number squeezed through a signed 32-bit integer
// would come back changed.
INSTANTIATE_TEST_SUITE_P(
    Records, TimePacketRecordTest,
    ::testing::Values(
        RecordCase{"seconds", packetOf(0, {fieldsValue(kMediaTimeSeconds, 1, 2, 3, 400)})},
        RecordCase{"samples past 2^31", packetOf(0, {samplesValue(3000000000LL)})},
        RecordCase{"musical", packetOf(0, {fieldsValue(kMediaTimeMusical, 12, 3, 2, 100)})},
        RecordCase{"frames", packetOf(TimePacket::kLoopStart, {fieldsValue(kMediaTimeFrames, 0, 1, 2, 24)})},
        RecordCase{"four values", packetOf(TimePacket::kLoopEnd,
                                           {fieldsValue(0, 1, 0, 0, 0), samplesValue(44100),
                                            fieldsValue(2, 2, 1, 1, 0), fieldsValue(3, 0, 0, 1, 0, -1)})},
        RecordCase{"scrub begin", packetOf(TimePacket::kScrubBegin, {})},
        RecordCase{"scrub update", packetOf(TimePacket::kScrubUpdate, {fieldsValue(0, 0, 0, 9, 0)})},
        RecordCase{"scrub end", packetOf(TimePacket::kScrubEnd, {})}),
    test::CaseName());

TEST(TimePacketRecord, RefusesOtherSizesAndClampsTheCount) {
    std::vector<std::uint8_t> bytes = packetOf(0, {fieldsValue(0, 0, 0, 1, 0)}).write();
    TimePacket read;
    // One byte short, while the size word inside still says 88: the length passed in is checked as
    // well as the word.
    EXPECT_FALSE(TimePacket::read(bytes.data(), 87, read));
    // The size word is little-endian and 88 fits in its lowest byte, so changing this one byte
    // turns the whole word into 80.
    bytes[4] = 80;
    EXPECT_FALSE(TimePacket::read(bytes.data(), bytes.size(), read)) << "size word 80";
    // The size is put right again so that the count is the only odd thing left in the record.
    bytes[4] = 88;
    // Seven values would reach to byte 24 + 7 × 16 = 136, past the end of the record. The reader
    // accepts such a record but lowers the count to the four slots that exist.
    bytes[20] = 7;
    ASSERT_TRUE(TimePacket::read(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.count, 4);
}

// ---- display texts ---------------------------------------------------------------------------------------

struct TextCase {
    const char* what;
    TimeFieldValue value;
    // Limits how many leading fields are written: with 2, the time 1, 2, 3, 4 in seconds format
    // gives "01:02", without a trailing separator.
    std::int32_t maxFields;
    std::string text;
};

class TimeFieldTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TimeFieldTextTest, FormatsByTheFormatsWidths) {
    const TextCase& c = GetParam();
    // The value sits second and the count says one: the text is made whatever the count.
    TimePacket packet = packetOf(0, {fieldsValue(0, 0, 0, 0, 0), c.value});
    packet.count = 1;
    EXPECT_EQ(packet.formatField(1, c.maxFields), c.text);
}

// The widths are minimums that depend on the format. Samples are padded to nine digits, yet
// 5000000000 keeps all ten; the first musical field is padded to five digits and the last field in
// seconds format to three. A minus goes in front of the padded text, a plus is not written, and an
// unknown format gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Texts, TimeFieldTextTest,
    ::testing::Values(TextCase{"seconds", fieldsValue(0, 1, 2, 3, 4), 4, "01:02:03.004"},
                      TextCase{"seconds max fields 2", fieldsValue(0, 1, 2, 3, 4), 2, "01:02"},
                      TextCase{"seconds negative", fieldsValue(0, 0, 0, 5, 0, -1), 4, "-00:00:05.000"},
                      TextCase{"samples", samplesValue(12345), 4, "000012345"},
                      TextCase{"samples past 2^32", samplesValue(5000000000LL), 4, "5000000000"},
                      TextCase{"musical", fieldsValue(2, 3, 1, 2, 0), 4, "00003.01.02.00"},
                      TextCase{"frames", fieldsValue(3, 1, 2, 3, 24), 4, "01:02:03:24"},
                      TextCase{"format 9", fieldsValue(9, 1, 2, 3, 4), 4, ""}),
    test::CaseName());

// ---- the time state --------------------------------------------------------------------------------------

/** A transport with the parameters the time state reads. */
ObjectRef<Component> makeTransport() {
    auto transport = makeRef<Component>(String("transport"));
    ParamContainer& params = transport->getParams();
    params.addInteger(0, 1, "start", TransportTimeState::kStartTag);
    params.addInteger(0, 1, "loop", TransportTimeState::kLoopTag);
    params.addString("primaryTime", TransportTimeState::kPrimaryTimeTag);
    params.addString("secondaryTime", TransportTimeState::kSecondaryTimeTag);
    return transport;
}

// The state is built from the transport pointer, so transport must stay declared before state.
// Members are released in reverse order, so the state goes first.
struct TimeStateFixture {
    ObjectRef<Component> transport = makeTransport();
    ObjectRef<TransportTimeState> state = makeRef<TransportTimeState>(transport.get());
    // The body of a destructor runs before the members are released, so signals still queued are
    // delivered while this fixture's state and transport references are held, and do not leak into
    // the next test. In SourceFixture the model reference has already been released by then.
    ~TimeStateFixture() { ZorvGetSignalHandler().pump(); }

    // Reads a display text back through the transport's parameter, the way a view would see it.
    // The tag must be one that makeTransport added, as the found parameter is used without a
    // check.
    std::string display(std::int32_t tag) {
        String text;
        transport->findParameterByTag(tag)->getString(text);
        return text.toUTF8();
    }
};

struct CursorCase {
    const char* what;
    std::vector<TimeFieldValue> values;
    double seconds;
};

class CursorTest : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorTest, PositionPacketMovesTheCursor) {
    const CursorCase& c = GetParam();
    TimeStateFixture fixture;
    // Moves the cursor to 42 first. Cases that expect 0 then prove that the packet set it, and not
    // that it was never touched. The observer is attached afterwards, so it sees the messages of
    // the second packet alone.
    fixture.state->onTimePacket(packetOf(0, {fieldsValue(0, 0, 0, 42, 0)}));
    test::ScopedObserver observer(fixture.state->asUnknown());
    fixture.state->onTimePacket(packetOf(0, c.values));
    EXPECT_NEAR(fixture.state->getCursor().getValue(), c.seconds, 1e-9);
    // The cursor is kept in seconds whatever format arrived, so readers need not convert it.
    EXPECT_EQ(fixture.state->getCursor().getFormat(), kMediaTimeSeconds);
    EXPECT_EQ(observer.messages(), std::vector<std::string>{"cursorChanged"});
}

// A value in seconds wins wherever it stands: in the second case the musical value alone would
// give 4, but the result is 5.5. Without one, a musical or sample value is converted through the
// context, and with nothing usable the cursor goes to 0. The first case adds up as 60 + 2 + 0.5 =
// 62.5.
INSTANTIATE_TEST_SUITE_P(
    Values, CursorTest,
    ::testing::Values(CursorCase{"first seconds value", {fieldsValue(0, 0, 1, 2, 500)}, 62.5},
                      CursorCase{"second value in seconds",
                                 {fieldsValue(2, 3, 1, 1, 0), fieldsValue(0, 0, 0, 5, 500)},
                                 5.5},
                      // At 120 beats a minute in 4/4 bar 3 begins 4 seconds in.
                      CursorCase{"musical only read through the context", {fieldsValue(2, 3, 1, 1, 0)}, 4},
                      CursorCase{"samples past 2^31", {samplesValue(3000000000LL)}, 3000000000.0 / 44100.0},
                      CursorCase{"no values", {}, 0},
                      CursorCase{"format 9 matches nothing", {fieldsValue(9, 0, 0, 7, 0)}, 0}),
    test::CaseName());

TEST(TransportTimeState, PositionSetsBothDisplays) {
    TimeStateFixture fixture;
    // The slots map to the displays by position, not by format: the first goes to the primary and
    // the second to the secondary, each written in its own format and with its own sign.
    fixture.state->onTimePacket(packetOf(0, {fieldsValue(2, 3, 1, 2, 0), fieldsValue(0, 0, 1, 2, 3, -1)}));
    EXPECT_EQ(fixture.display(TransportTimeState::kPrimaryTimeTag), "00003.01.02.00");
    EXPECT_EQ(fixture.display(TransportTimeState::kSecondaryTimeTag), "-00:01:02.003");
}

TEST(TransportTimeState, LoopPacketsSetTheirTimeOrKeepIt) {
    TimeStateFixture fixture;
    test::ScopedObserver observer(fixture.state->asUnknown());
    fixture.state->onTimePacket(packetOf(TimePacket::kLoopStart, {fieldsValue(0, 0, 0, 2, 0)}));
    fixture.state->onTimePacket(packetOf(TimePacket::kLoopEnd, {fieldsValue(0, 0, 0, 8, 0)}));
    // A loop time is not converted as a cursor time is: a packet without a value in seconds keeps
    // the old end of 8, yet still signals loopChanged.
    fixture.state->onTimePacket(packetOf(TimePacket::kLoopEnd, {fieldsValue(2, 9, 1, 1, 0)}));
    // A scrub update leaves both loop times alone and sends this observer nothing, which is why
    // four packets give three messages.
    fixture.state->onTimePacket(packetOf(TimePacket::kScrubUpdate, {fieldsValue(0, 0, 0, 9, 0)}));
    EXPECT_EQ(fixture.state->getLoopStart().getValue(), 2);
    EXPECT_EQ(fixture.state->getLoopEnd().getValue(), 8);
    EXPECT_EQ(observer.messages(), (std::vector<std::string>{"loopChanged", "loopChanged", "loopChanged"}));
}

TEST(TransportTimeState, RefusedRecordsChangeNothing) {
    TimeStateFixture fixture;
    std::vector<std::uint8_t> bytes = packetOf(0, {fieldsValue(0, 0, 0, 3, 0)}).write();
    bytes[4] = 80;
    EXPECT_FALSE(fixture.state->onTimePacket(bytes.data(), bytes.size()));
    bytes[4] = 88;
    // The size word is valid again here, so the short length alone causes the refusal.
    EXPECT_FALSE(fixture.state->onTimePacket(bytes.data(), 40));
    EXPECT_EQ(fixture.state->getCursor().getValue(), 0);
    // The same bytes with both sizes right are accepted, which shows that the refusals came from
    // the sizes and not from the content.
    EXPECT_TRUE(fixture.state->onTimePacket(bytes.data(), bytes.size()));
    EXPECT_EQ(fixture.state->getCursor().getValue(), 3);
}

TEST(TransportTimeState, SentPacketsFollowTheScrubState) {
    TimeStateFixture fixture;
    MediaTimeContext& context = fixture.state->getContext();
    // The sign is split off before the time is cut into fields: 62.5 seconds is 0 hours, 1 minute,
    // 2 seconds and 500 milliseconds, and the minus goes to sign.
    TimePacket packet = fixture.state->makeTimePacket(MediaTime(&context, kMediaTimeSeconds, -62.5));
    EXPECT_EQ(packet.subkind, 0u);
    ASSERT_EQ(packet.count, 1);
    EXPECT_EQ(packet.values[0].sign, -1);
    EXPECT_EQ(packet.values[0].fields, (std::array<std::uint16_t, 4>{0, 1, 2, 500}));
    packet = fixture.state->makeTimePacket(MediaTime(&context, kMediaTimeSamples, 3000000000.0));
    EXPECT_EQ(packet.values[0].samples, 3000000000LL);

    // Without a client root above the transport nothing goes out, but the scrub state still changes.
    EXPECT_FALSE(fixture.state->beginScrub());
    EXPECT_TRUE(fixture.state->isScrubbing());
    // The subkind comes from the scrub state at the moment the packet is made: the scrub update
    // word between beginScrub and endScrub, and 0 outside them. The failed send does not undo that
    // state.
    EXPECT_EQ(fixture.state->makeTimePacket(MediaTime(&context, 0, 1)).subkind, TimePacket::kScrubUpdate);
    EXPECT_FALSE(fixture.state->sendTime(MediaTime(&context, 0, 1)));
    EXPECT_FALSE(fixture.state->endScrub());
    EXPECT_EQ(fixture.state->makeTimePacket(MediaTime(&context, 0, 1)).subkind, 0u);
}

TEST(TransportTimeState, ParametersAndContextSignal) {
    TimeStateFixture fixture;
    test::ScopedObserver observer(fixture.state->asUnknown());
    test::ScopedObserver contextObserver(fixture.state->getContext().asUnknown());
    fixture.transport->findParameterByTag(TransportTimeState::kLoopTag)->setValue(Variant(1), false);
    fixture.transport->findParameterByTag(TransportTimeState::kStartTag)->setValue(Variant(1), false);
    // The messages are compared only after the pump delivers the queued signals. They are expected
    // in the order in which the parameters were set, loop before start.
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(observer.messages(), (std::vector<std::string>{"loopChanged", "stateChanged"}));
    EXPECT_TRUE(fixture.state->isLoopEnabled());

    // The host's context in the exchange layout: its sample rate arrives, and "changed" comes once.
    auto host = makeRef<MediaTimeContext>();
    host->getData().sampleRate = 48000;
    auto attributes = makeRef<Attributes>();
    ASSERT_EQ(host->exportTimeContext(attributes.get(), nullptr), kResultOk);
    fixture.state->applyTimeContext(attributes.get());
    EXPECT_EQ(contextObserver.messages(), std::vector<std::string>{"changed"});
    EXPECT_EQ(fixture.state->getContext().getSampleRate(), 48000);
    // The new rate is used for conversion at once: 96000 / 48000 = 2 seconds, where 44100 would
    // give about 2.18.
    fixture.state->onTimePacket(packetOf(0, {samplesValue(96000)}));
    EXPECT_EQ(fixture.state->getCursor().getValue(), 2);
    // Null attributes are accepted, and they too signal "changed" once.
    fixture.state->applyTimeContext(nullptr);
    EXPECT_EQ(contextObserver.messages(), (std::vector<std::string>{"changed", "changed"}));
}

// ---- the song time source --------------------------------------------------------------------------------

struct SourceFixture : TimeStateFixture {
    ObjectRef<DAWDataModel> model = makeRef<DAWDataModel>();
    // Borrowed from the model, which holds the reference. It is valid only as long as the model
    // keeps this source; whoever needs it longer must take a reference.
    SongTimeSource* source = nullptr;
    SourceFixture() {
        // The temporary reference ends with this statement, so the model's own reference is what
        // keeps the source alive. The base fixture is built first, so state already exists here.
        model->setSource(makeRef<SongTimeSource>(*state, *model).get());
        source = model->getSource();
    }
    // Fills the model's set list from pairs of start and end, which the range tests read as
    // seconds.
    void setList(std::vector<std::pair<double, double>> ranges) {
        TimeEntryList list;
        list.kind = TimeListKind::kSetList;
        for (const auto& [start, end] : ranges) {
            TimeEntry entry;
            entry.start = start;
            entry.end = end;
            list.add(entry);
        }
        model->applyEntries(list, false);
    }
};

TEST(SongTimeSource, RelaysCursorAndState) {
    SourceFixture fixture;
    test::ScopedObserver observer(fixture.source->asUnknown());
    fixture.state->onTimePacket(packetOf(0, {fieldsValue(0, 0, 0, 3, 250)}));
    fixture.transport->findParameterByTag(TransportTimeState::kStartTag)->setValue(Variant(1), false);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(observer.messages(),
              (std::vector<std::string>{"transportTimeChanged", "transportStateChanged"}));
    ASSERT_FALSE(observer.arguments().empty());
    // The time message carries the cursor in seconds as its first argument: 3 seconds and 250
    // milliseconds become 3.25.
    EXPECT_EQ(observer.arguments()[0], "3.25");
}

TEST(SongTimeSource, OutlivesTheModelAndTheArrangement) {
    // A lyrics view may hold the source after the arrangement released its time state and data model.
    ObjectRef<SongTimeSource> held;
    {
        SourceFixture fixture;
        fixture.setList({{0, 10}});
        fixture.state->onTimePacket(packetOf(0, {fieldsValue(0, 0, 0, 3, 0)}));
        // Takes a second reference to the source, so it stays alive when the fixture's model,
        // state and transport references go at the closing brace.
        held.assign(fixture.source);
    }
    // The last position can still be read after the release, as can the time context below.
    EXPECT_EQ(held->getPosition().getValue(), 3);
    MediaTimeContext& context = held->getTimeContext();
    const MediaTime at(&context, kMediaTimeSeconds, 5);
    MediaTimeRange zone;
    // Works out the segment around 5 seconds independently. The range is expected to end there and
    // no longer at the 10 of the set list entry, which went with the model.
    MediaTimeRange::constructAtSegment(zone, at);
    MediaTimeRange range(&context);
    held->getDisplayRange(range, at);
    EXPECT_EQ(range.end.getValue(), zone.end.getValueAs(kMediaTimeSeconds))
        << "no set list once the model is gone";
    // With the arrangement gone there is nothing left to move, so the call reports failure.
    EXPECT_FALSE(held->locate(at));
}

struct RangeCase {
    const char* what;
    std::vector<std::pair<double, double>> setList;
    double at;
    double start;
    double end;
};

class RangeAtTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeAtTest, BySetListEntries) {
    const RangeCase& c = GetParam();
    SourceFixture fixture;
    fixture.setList(c.setList);
    MediaTimeContext& context = fixture.source->getTimeContext();
    MediaTimeRange range(&context);
    fixture.source->getDisplayRange(range, MediaTime(&context, kMediaTimeSeconds, c.at));
    EXPECT_EQ(range.start.getValue(), c.start);
    EXPECT_EQ(range.end.getValue(), c.end);
}

// A boundary belongs to the entry that starts there, so 10 gives 10 to 20. Times outside the list
// take the nearest entry: 35 falls to the last one, 20 to 30, and 1 to the first, 5 to 10.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeAtTest,
    ::testing::Values(RangeCase{"inside the second", {{0, 10}, {10, 20}, {20, 30}}, 15, 10, 20},
                      RangeCase{"on a boundary", {{0, 10}, {10, 20}, {20, 30}}, 10, 10, 20},
                      RangeCase{"after the last", {{0, 10}, {10, 20}, {20, 30}}, 35, 20, 30},
                      RangeCase{"before the first", {{5, 10}, {10, 20}}, 1, 5, 10}),
    test::CaseName());

TEST(SongTimeSource, RangeWithoutEntriesIsTheZoneAndConvertsEachSide) {
    SourceFixture fixture;
    MediaTimeContext& context = fixture.source->getTimeContext();
    const MediaTime at(&context, kMediaTimeSeconds, 12);
    MediaTimeRange zone;
    MediaTimeRange::constructAtSegment(zone, at);
    // The two sides have different formats on purpose: each result must be written in the format
    // its side already has. The -1 is a marker that shows whether a side was written at all.
    MediaTimeRange range(MediaTime(&context, kMediaTimeSeconds, -1),
                         MediaTime(&context, kMediaTimeMusical, -1));
    fixture.source->getDisplayRange(range, at);
    EXPECT_EQ(range.start.getValue(), zone.start.getValueAs(kMediaTimeSeconds));
    EXPECT_EQ(range.end.getValue(),
              context.convert(kMediaTimeSeconds, kMediaTimeMusical, zone.end.getValueAs(kMediaTimeSeconds)));

    // A time without a context leaves the range alone; so does a side in another format without one.
    MediaTimeRange untouched(MediaTime(nullptr, kMediaTimeSeconds, -1),
                             MediaTime(nullptr, kMediaTimeMusical, -1));
    fixture.source->getDisplayRange(untouched, MediaTime(nullptr, kMediaTimeSeconds, 3));
    EXPECT_EQ(untouched.start.getValue(), -1);
    // With an entry to find, the lookup works even without a context. The start is in seconds and
    // needs no conversion, so it becomes 0; the musical end would need a context to convert 10
    // seconds and keeps its -1.
    fixture.setList({{0, 10}});
    fixture.source->getDisplayRange(untouched, MediaTime(nullptr, kMediaTimeSeconds, 3));
    EXPECT_EQ(untouched.start.getValue(), 0);
    EXPECT_EQ(untouched.end.getValue(), -1);
}

} // namespace
} // namespace tz
