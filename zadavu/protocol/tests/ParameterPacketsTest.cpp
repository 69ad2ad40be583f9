/*
 * Checks parameter packets from the builders to the readers, with the bytes in between. Layout
 * cases compare a built packet with named fields and demand zero elsewhere. Round trips read the
 * packet through the full readers and through the two that take just the words of a "PV", and the
 * results must agree. Refusal cases spoil a good packet and expect a warning and an empty view.
 * The last parts follow texts into fields of fixed size, where the final byte is kept for the
 * zero. The views point into the packet's bytes, so the packet has to outlive them.
 */
#include "zadavu/protocol/ParameterPackets.h"

#include "foundation/objects/core/MutableCString.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Adds no zero at the end. In a layout case the terminator is therefore not part of the named
// field and falls under the check for zero bytes.
Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A copy, so the bytes can be compared, spoiled or resized without touching the packet.
Bytes bytesOf(const ParamPacketBuffer& packet) {
    const auto view = packet.view();
    return Bytes(view.begin(), view.end());
}

// ---- layouts --------------------------------------------------------------------------------------------

struct Field {
    // Counted from the start of the packet, the 16 header bytes included.
    std::size_t offset;
    Bytes bytes;
};

// A packet to build and a full account of its bytes. The two letters in code serve both for the
// expected header and for looking up the size of that kind of packet.
struct LayoutCase {
    const char* what;
    std::function<ParamPacketBuffer()> build;
    const char* code;
    std::size_t size;
    /** Every byte after the header that may be non-zero; all others must be zero. */
    std::vector<Field> fields;
};

// 16 characters, so the text fills bytes 16 to 31 of the packet and the rest of its 128-byte
// field, up to 143, must be zero.
const std::string kPath = "mixer/ch1/volume";
// Made from kPath and so must stay below it: within one file, such objects are initialised in the
// order they are written.
const Field kPathField{16, textBytes(kPath)};

class ParamPacketBytes : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ParamPacketBytes, FillsTheNamedFieldsAndZeroesEveryOtherByte) {
    const LayoutCase& c = GetParam();
    const ParamPacketBuffer packet = c.build();
    const Bytes bytes = bytesOf(packet);
    // Has to stop the test on a mismatch, because the slices below use fixed positions and would
    // run past a shorter packet.
    ASSERT_EQ(bytes.size(), c.size);

    // Header: code with the second letter first, the size word, ids left to the caller.
    const Bytes header{static_cast<std::uint8_t>(c.code[1]),
                       static_cast<std::uint8_t>(c.code[0]),
                       0,
                       0,
                       static_cast<std::uint8_t>(c.size),
                       static_cast<std::uint8_t>(c.size >> 8),
                       0,
                       0,
                       0,
                       0,
                       0,
                       0,
                       0,
                       0,
                       0,
                       0};
    // The size word is compared as two bytes: 2200 is 0x0898 and gives 0x98, 0x08. The ids are
    // zero until setEndpoints is called.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16), header);

    // Marks each byte that an expectation has covered. What stays unmarked at the end is padding
    // or the unused rest of a field, and a byte left over there fails the test.
    std::vector<bool> named(bytes.size(), false);
    for (std::size_t i = 0; i < 16; ++i)
        named[i] = true;
    for (const Field& field : c.fields) {
        // Keeps the iterators below within the packet if a case names a field that does not fit.
        ASSERT_LE(field.offset + field.bytes.size(), bytes.size());
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(field.offset),
                        bytes.begin() + static_cast<std::ptrdiff_t>(field.offset + field.bytes.size())),
                  field.bytes)
            << "field at " << field.offset;
        for (std::size_t i = 0; i < field.bytes.size(); ++i)
            named[field.offset + i] = true;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!named[i]) {
            EXPECT_EQ(bytes[i], 0) << "byte " << i;
        }
    // Ties the size table to the builders: the size looked up by code must be the size that was
    // built.
    EXPECT_EQ(paramPacketSize(makePacketCode(c.code[0], c.code[1])), c.size);
}

// Values are given as the bytes of a little-endian float: 0.5 is 0x3F000000 and so stands as 0, 0,
// 0, 0x3F. The step count of a "PI" is 16 bits wide, -3 being FD FF, and the two bytes after it
// are not named and must be zero.
INSTANTIATE_TEST_SUITE_P(
    Builders, ParamPacketBytes,
    ::testing::Values(
        LayoutCase{"PV value at 148",
                   [] { return makeValuePacket(kPath, 5, 0.5f); },
                   "PV",
                   152,
                   {kPathField, {144, {5, 0}}, {148, {0, 0, 0, 0x3F}}}},
        LayoutCase{"PV path set over a longer one",
                   [] {
                       // The first path fills 120 bytes and the second one 16. The 104 bytes
                       // between their ends, 32 to 135 in the packet, must be cleared and not just
                       // cut off by a zero.
                       ParamPacketBuffer packet = makeValuePacket(std::string(120, 'z'), 5, 0.5f);
                       packet.setPath(kPath);
                       return packet;
                   },
                   "PV",
                   152,
                   {kPathField, {144, {5, 0}}, {148, {0, 0, 0, 0x3F}}}},
        LayoutCase{"PV path set over a field without a 0",
                   [] {
                       ParamPacketBuffer packet = makeValuePacket("", 5, 0.5f);
                       // Fills the path field to its last byte. Code that looked for the end of
                       // the old text to know how much to clear would find none within the field.
                       std::memset(static_cast<std::uint8_t*>(packet.data()) + 16, 'z', 128);
                       packet.setPath(kPath);
                       return packet;
                   },
                   "PV",
                   152,
                   {kPathField, {144, {5, 0}}, {148, {0, 0, 0, 0x3F}}}},
        LayoutCase{"PV built with a path of two plain pieces",
                   [] { return makeValuePacket("mixer/ch1/", "volume", 5, 0.5f); },
                   "PV",
                   152,
                   {kPathField, {144, {5, 0}}, {148, {0, 0, 0, 0x3F}}}},
        LayoutCase{"PV plain path set in two pieces over a longer one",
                   [] {
                       // The same leftover bytes as with setPath, but for the call that joins two
                       // pieces.
                       ParamPacketBuffer packet = makeValuePacket(std::string(120, 'z'), 5, 0.5f);
                       packet.setPlainPath("mixer/ch1/", "volume");
                       return packet;
                   },
                   "PV",
                   152,
                   {kPathField, {144, {5, 0}}, {148, {0, 0, 0, 0x3F}}}},
        LayoutCase{"PC colour bytes in memory order",
                   [] { return makeColorPacket(kPath, 1, 0xFF102030u); },
                   "PC",
                   152,
                   {kPathField, {144, {1, 0}}, {148, {0x30, 0x20, 0x10, 0xFF}}}},
        LayoutCase{"PS UTF-8 text at 148",
                   [] { return makeStringPacket(kPath, 0, "Kana\xC5\x82 1"); },
                   "PS",
                   404,
                   {kPathField, {148, textBytes("Kana\xC5\x82 1")}}},
        LayoutCase{"PE begin is flags bit 1",
                   [] { return makeEditPacket(kPath, true); },
                   "PE",
                   148,
                   {kPathField, {144, {2, 0}}}},
        LayoutCase{
            "PE end has no flags", [] { return makeEditPacket(kPath, false); }, "PE", 148, {kPathField}},
        LayoutCase{"PL value and LF joined texts",
                   [] {
                       // A single line feed stands between two items and none after the last: 3 +
                       // 1 + 2 + 1 + 4 = 11 bytes from 152.
                       const std::vector<std::string> items{"Off", "On", "Auto"};
                       return makeListPacket(kPath, 4, 1.0f, items);
                   },
                   "PL",
                   2200,
                   {kPathField, {144, {4, 0}}, {148, {0, 0, 0x80, 0x3F}}, {152, textBytes("Off\nOn\nAuto")}}},
        LayoutCase{"PR range record",
                   [] {
                       // The five floats stand from 148 to 167 in the order value, min, max, mid,
                       // def. Each has a different value, so two that changed places would show.
                       // The curve follows at 168 and the units at 200, 32 bytes each, which ends
                       // the packet at 232.
                       ParamRangeRecord range;
                       range.value = 0.25f;
                       range.min = -1.f;
                       range.max = 2.f;
                       range.mid = 0.5f;
                       range.def = 1.f;
                       range.curve = "fadercurve";
                       range.units = "gain.db.value";
                       return makeRangePacket(kPath, 1, range);
                   },
                   "PR",
                   232,
                   {kPathField,
                    {144, {1, 0}},
                    {148, {0, 0, 0x80, 0x3E}},
                    {152, {0, 0, 0x80, 0xBF}},
                    {156, {0, 0, 0, 0x40}},
                    {160, {0, 0, 0, 0x3F}},
                    {164, {0, 0, 0x80, 0x3F}},
                    {168, textBytes("fadercurve")},
                    {200, textBytes("gain.db.value")}}},
        LayoutCase{"PI step count at 148",
                   [] { return makeIncrementPacket(kPath, 0, -3); },
                   "PI",
                   152,
                   {kPathField, {148, {0xFD, 0xFF}}}},
        LayoutCase{"PM menu text at 148",
                   [] { return makeMenuPacket(kPath, 0, "Reset"); },
                   "PM",
                   404,
                   {kPathField, {148, textBytes("Reset")}}},
        LayoutCase{"KA header only", [] { return makeKeepAlive(); }, "KA", 16, {}}),
    test::CaseName{});

// The ids take bytes 8 to 15, the sender first. The size word is checked as well, since setting
// the ids must not disturb the words before them.
TEST(ParamPacketBuffer, SetEndpointsWritesTheHeaderIds) {
    ParamPacketBuffer packet = makeEditPacket("a", true);
    packet.setEndpoints(7, -2);
    const Bytes bytes = bytesOf(packet);
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 16), (Bytes{7, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(packet.getHeader().senderId, 7);
    EXPECT_EQ(packet.getHeader().targetId, -2);
    EXPECT_EQ(packet.getHeader().size, 148);
}

TEST(ParamPacketBuffer, SetValueFieldsWritesFlagsAndValueOfAValuePacketOnly) {
    ParamPacketBuffer packet = makeValuePacket(kPath, 0, 0.5f);
    packet.setValueFields(5, 0.75f);
    // Compared with a packet built with these values at once, which also shows that the header and
    // path were left alone.
    EXPECT_EQ(bytesOf(packet), bytesOf(makeValuePacket(kPath, 5, 0.75f)));
    // A packet shorter than a "PV" has no value field: nothing is written, the empty buffer included.
    ParamPacketBuffer edit = makeEditPacket(kPath, true);
    edit.setValueFields(5, 0.75f);
    EXPECT_EQ(bytesOf(edit), bytesOf(makeEditPacket(kPath, true)));
    ParamPacketBuffer empty;
    empty.setValueFields(5, 0.75f);
    // An empty buffer has no header to write to, so the ids are dropped too and the size stays 0.
    empty.setEndpoints(1, 2);
    EXPECT_EQ(empty.size(), 0u);
}

// ---- reading what was built -----------------------------------------------------------------------------

struct RoundTripCase {
    // build makes the packet and verify looks at the fields particular to its kind. Path and ids
    // are the same for each kind, so the test body checks them.
    const char* what;
    std::function<ParamPacketBuffer()> build;
    std::function<void(const ParamPacketView&)> verify;
};

class ParamPacketRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

/** Every field of two views alike (the texts by where they point, not only by their bytes). */
void expectSameView(const ParamPacketView& a, const ParamPacketView& b) {
    // Equal pointers mean that both texts stand at the same place in the same packet. Comparing
    // the characters alone would also accept a view into a copy. It follows that both views must
    // have been read from one buffer.
    const auto same = [](std::string_view x, std::string_view y) {
        return x.data() == y.data() && x.size() == y.size();
    };
    EXPECT_EQ(a.header.code, b.header.code);
    EXPECT_EQ(a.header.size, b.header.size);
    EXPECT_EQ(a.header.senderId, b.header.senderId);
    EXPECT_EQ(a.header.targetId, b.header.targetId);
    EXPECT_TRUE(same(a.path, b.path));
    EXPECT_EQ(a.flags, b.flags);
    // Floats are compared exactly: they are copied bits and not computed, so no rounding is to be
    // allowed for. A NaN would fail here, and none of the cases holds one.
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.color, b.color);
    EXPECT_TRUE(same(a.text, b.text));
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.min, b.min);
    EXPECT_EQ(a.max, b.max);
    EXPECT_EQ(a.mid, b.mid);
    EXPECT_EQ(a.def, b.def);
    EXPECT_TRUE(same(a.curve, b.curve));
    EXPECT_TRUE(same(a.units, b.units));
}

// Reads one packet by each route there is and compares the results. readParamPacket comes first,
// and its view is the reference for the others.
TEST_P(ParamPacketRoundTrip, ReadsBackWhatWasBuilt) {
    ParamPacketBuffer packet = GetParam().build();
    // Builders leave the ids at zero, so they are set here to have something to find.
    packet.setEndpoints(3, 4);
    ParamPacketView view;
    ASSERT_TRUE(readParamPacket(packet.data(), packet.size(), view));
    EXPECT_EQ(view.header.senderId, 3);
    EXPECT_EQ(view.header.targetId, 4);
    EXPECT_EQ(view.path, kPath);
    GetParam().verify(view);
    // Into a view as made, the reader that does not reset it first reads the same.
    ParamPacketView fresh;
    // This reader does not reset the view, so it must be given a new one; otherwise fields that
    // this kind of packet does not have could keep values from an earlier read.
    ASSERT_TRUE(readParamPacketInto(packet.data(), packet.size(), fresh));
    expectSameView(fresh, view);
    // The words of a "PV" alone, read as the reader reads them, the path field where it stands.
    ValuePacketWords words;
    // The short reader must take a "PV" and refuse each other kind, although those are well-formed
    // packets too. The rest of the test applies to "PV" alone.
    ASSERT_EQ(readValuePacketWords(packet.data(), packet.size(), words),
              view.code() == PacketCode::kParamValue);
    if (view.code() != PacketCode::kParamValue) return;
    EXPECT_EQ(words.header.code, view.header.code);
    EXPECT_EQ(words.header.size, view.header.size);
    EXPECT_EQ(words.header.senderId, 3);
    EXPECT_EQ(words.header.targetId, 4);
    // Both sides are char pointers, so this compares addresses and not the text behind them.
    EXPECT_EQ(words.pathField, view.path.data());
    EXPECT_EQ(words.flags, view.flags);
    EXPECT_EQ(words.value, view.value);
    // The same after the header was read on its own.
    PacketHeader header;
    ASSERT_TRUE(PacketHeader::read(packet.data(), packet.size(), header));
    ValuePacketWords after;
    // This call takes the header that was read above instead of reading it again. It gets no
    // length, so the caller has to know that the bytes reach as far as the size word says.
    ASSERT_TRUE(valuePacketWordsAfter(packet.data(), header, after));
    EXPECT_EQ(after.header.senderId, 3);
    EXPECT_EQ(after.header.targetId, 4);
    EXPECT_EQ(after.pathField, words.pathField);
    EXPECT_EQ(after.flags, words.flags);
    EXPECT_EQ(after.value, words.value);
}

// The flags are tried one bit at a time: 1 makes a "PV" disabled, 4 makes a "PC" apply during the
// hold-off, and the second bit of a "PE" tells its begin from its end.
INSTANTIATE_TEST_SUITE_P(
    Readers, ParamPacketRoundTrip,
    ::testing::Values(RoundTripCase{"PV", [] { return makeValuePacket(kPath, 1, 0.31623f); },
                                    [](const ParamPacketView& v) {
                                        EXPECT_EQ(v.code(), PacketCode::kParamValue);
                                        // Exact, though 0.31623 has no exact float: the same
                                        // rounded bits go in and come out.
                                        EXPECT_EQ(v.value, 0.31623f);
                                        EXPECT_TRUE(v.isDisabled());
                                        EXPECT_FALSE(v.appliesDuringHoldOff());
                                    }},
                      RoundTripCase{"PC", [] { return makeColorPacket(kPath, 4, 0x80FF0000u); },
                                    [](const ParamPacketView& v) {
                                        EXPECT_EQ(v.color, 0x80FF0000u);
                                        EXPECT_TRUE(v.appliesDuringHoldOff());
                                    }},
                      RoundTripCase{"PS", [] { return makeStringPacket(kPath, 0, "\xE2\x82\xAC 5"); },
                                    [](const ParamPacketView& v) { EXPECT_EQ(v.text, "\xE2\x82\xAC 5"); }},
                      RoundTripCase{"PE begin", [] { return makeEditPacket(kPath, true); },
                                    [](const ParamPacketView& v) { EXPECT_TRUE(v.editBegins()); }},
                      RoundTripCase{"PE end", [] { return makeEditPacket(kPath, false); },
                                    [](const ParamPacketView& v) { EXPECT_FALSE(v.editBegins()); }},
                      RoundTripCase{"PL",
                                    [] {
                                        // The empty item in the middle must survive as two line
                                        // feeds in a row. If it were dropped, the items after it
                                        // would move up by one place.
                                        const std::vector<std::string> items{"x", "", "y"};
                                        return makeListPacket(kPath, 0, 0.5f, items);
                                    },
                                    [](const ParamPacketView& v) {
                                        EXPECT_EQ(v.value, 0.5f);
                                        EXPECT_EQ(v.text, "x\n\ny");
                                    }},
                      RoundTripCase{"PR",
                                    [] {
                                        // The members are given in their declared order: value,
                                        // min, max, mid, def, curve, units. The empty curve has to
                                        // come back as an empty text.
                                        ParamRangeRecord range{0.1f, -144.f, 10.f, 0.f, -6.f, "", "db"};
                                        return makeRangePacket(kPath, 0, range);
                                    },
                                    [](const ParamPacketView& v) {
                                        EXPECT_EQ(v.value, 0.1f);
                                        EXPECT_EQ(v.min, -144.f);
                                        EXPECT_EQ(v.max, 10.f);
                                        EXPECT_EQ(v.mid, 0.f);
                                        EXPECT_EQ(v.def, -6.f);
                                        EXPECT_EQ(v.curve, "");
                                        EXPECT_EQ(v.units, "db");
                                    }},
                      RoundTripCase{"PI", [] { return makeIncrementPacket(kPath, 0, 12); },
                                    [](const ParamPacketView& v) { EXPECT_EQ(v.steps, 12); }},
                      RoundTripCase{"PM", [] { return makeMenuPacket(kPath, 0, "Copy"); },
                                    [](const ParamPacketView& v) { EXPECT_EQ(v.text, "Copy"); }}),
    test::CaseName{});

TEST(ParamPacketReader, ReadsOnlyTheSizeWordsBytesAndNeedsNoAlignment) {
    const ParamPacketBuffer packet = makeStringPacket(kPath, 0, "abc");
    // One byte off the buffer's alignment, with bytes after the packet that must not matter.
    std::vector<std::uint8_t> bytes(1 + packet.size() + 64, 0xAA);
    // The packet starts at index 1, so its floats and words stand at odd addresses and cannot be
    // read through a plain cast pointer.
    std::memcpy(bytes.data() + 1, packet.data(), packet.size());
    ParamPacketView view;
    // The length covers 64 bytes more than the packet. The reader has to go by the size word, 404
    // for a "PS", and not by what it was offered.
    ASSERT_TRUE(readParamPacket(bytes.data() + 1, bytes.size() - 1, view));
    EXPECT_EQ(view.text, "abc");
    EXPECT_EQ(view.path, kPath);

    const ParamPacketBuffer value = makeValuePacket(kPath, 4, 0.25f);
    // Overwrites the first 152 bytes of the "PS". What remains of it lies after the new packet and
    // is left out of the length below.
    std::memcpy(bytes.data() + 1, value.data(), value.size());
    ValuePacketWords words;
    ASSERT_TRUE(readValuePacketWords(bytes.data() + 1, value.size(), words));
    EXPECT_EQ(words.value, 0.25f);
    EXPECT_EQ(words.flags, 4);
    // The field is handed out as a bare pointer, so the text is read up to its zero; here the
    // builder has put one there.
    EXPECT_EQ(std::string_view(words.pathField), kPath);
}

// ---- refusals -------------------------------------------------------------------------------------------

struct RefusalCase {
    // A good packet and the change that must make it unreadable. valueWordsRead is false unless a
    // case sets it, and one case does: a "PV" whose path has no zero.
    const char* what;
    std::function<ParamPacketBuffer()> build;
    /** Changes the built bytes (which may be extended) before they are read. */
    std::function<void(Bytes&)> spoil;
    /** Whether readValuePacketWords takes the packet (it leaves the end of the path to its caller). */
    bool valueWordsRead = false;
};

// Overwrites the size word at 4 to 7, low byte first. The cast to unsigned gives a negative size
// defined bits: -152 becomes 0xFFFFFF68 and is stored as 68 FF FF FF.
void setSizeWord(Bytes& bytes, std::int32_t size) {
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(size) >> (8 * i));
}

// Covers the whole field, the last byte included, so no zero is left within it. The bytes must
// reach offset + size.
void fillField(Bytes& bytes, std::size_t offset, std::size_t size) {
    std::memset(bytes.data() + offset, 'a', size);
}

class ParamPacketRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The spoiled bytes go through each reader in turn. The full readers have to warn, once per call;
// the readers of the words report by their result alone.
TEST_P(ParamPacketRefusal, DropsThePacketWithAWarning) {
    Bytes bytes = bytesOf(GetParam().build());
    GetParam().spoil(bytes);
    DebugCapture capture;
    ParamPacketView view;
    // A leftover from an earlier read. readParamPacket has to clear it even though it refuses the
    // packet.
    view.path = "stale";
    EXPECT_FALSE(readParamPacket(bytes.data(), bytes.size(), view));
    EXPECT_TRUE(view.path.empty()); // nothing half read is left behind
    EXPECT_EQ(capture.warnings().size(), 1u);
    ParamPacketView fresh;
    EXPECT_FALSE(readParamPacketInto(bytes.data(), bytes.size(), fresh));
    // This reader resets nothing itself, so on a refusal it must not have written a field before
    // its last check.
    expectSameView(fresh, ParamPacketView{});
    EXPECT_EQ(capture.warnings().size(), 2u);
    ValuePacketWords words;
    EXPECT_EQ(readValuePacketWords(bytes.data(), bytes.size(), words), GetParam().valueWordsRead);
    EXPECT_EQ(capture.warnings().size(), 2u); // it warns of nothing: the reader above does
    // After the header was read, for bytes that reach its size word.
    PacketHeader header;
    // The call below gets no length and trusts the size word, so cases with too few bytes, a
    // negative size or a size beyond the bytes end here. The negative test comes before the cast,
    // which would turn such a size into a huge number.
    if (!PacketHeader::read(bytes.data(), bytes.size(), header) || header.size < 0 ||
        static_cast<std::size_t>(header.size) > bytes.size())
        return;
    EXPECT_EQ(valuePacketWordsAfter(bytes.data(), header, words), GetParam().valueWordsRead);
}

// Both start out as packets that are read without complaint, so the refusal comes from the change
// made to them.
const auto valuePacket = [] { return makeValuePacket(kPath, 0, 0.5f); };
const auto rangePacket = [] { return makeRangePacket(kPath, 0, ParamRangeRecord{}); };

// Size word and byte count are spoiled apart and together. Where the two agree, as in the cases
// with 160 and 232 bytes, the packet must still be refused, because a "PV" is exactly 152 bytes
// long. In the text cases a whole field is filled, so a reader that looked for the zero without a
// limit would run on past it.
INSTANTIATE_TEST_SUITE_P(
    Readers, ParamPacketRefusal,
    ::testing::Values(
        RefusalCase{"fewer bytes than a header", valuePacket, [](Bytes& b) { b.resize(15); }},
        RefusalCase{"PV one byte short", valuePacket, [](Bytes& b) { b.resize(151); }},
        RefusalCase{"PL cut after its value", [] { return makeListPacket(kPath, 0, 0.f, {}); },
                    [](Bytes& b) { b.resize(152); }},
        RefusalCase{"size word below the code s size", valuePacket, [](Bytes& b) { setSizeWord(b, 148); }},
        RefusalCase{"size word above the code s size", valuePacket,
                    [](Bytes& b) {
                        // The bytes are extended along with the size word. Otherwise the packet
                        // would be refused for being cut short, and not for the wrong size of its
                        // code.
                        b.resize(160);
                        setSizeWord(b, 160);
                    }},
        RefusalCase{"negative size word", valuePacket, [](Bytes& b) { setSizeWord(b, -152); }},
        RefusalCase{"PR size word on a PV", valuePacket,
                    [](Bytes& b) {
                        // 232 is the right size of a "PR", so the size has to be compared with the
                        // one for this code and not just with the list of sizes.
                        b.resize(232);
                        setSizeWord(b, 232);
                    }},
        RefusalCase{"keep alive is no parameter packet", [] { return makeKeepAlive(); }, [](Bytes&) {}},
        RefusalCase{"unknown code", valuePacket, [](Bytes& b) { b[0] = 'X'; }},
        RefusalCase{"attribute message code", valuePacket,
                    [](Bytes& b) {
                        // The second letter comes first in the bytes, so M and J make the code
                        // "JM", which is known but carries no parameter.
                        b[0] = 'M';
                        b[1] = 'J';
                    }},
        RefusalCase{"path without its zero", valuePacket, [](Bytes& b) { fillField(b, 16, 128); }, true},
        RefusalCase{"PE path without its zero", [] { return makeEditPacket(kPath, true); },
                    [](Bytes& b) { fillField(b, 16, 128); }},
        RefusalCase{"PS text without its zero", [] { return makeStringPacket(kPath, 0, "x"); },
                    [](Bytes& b) { fillField(b, 148, 256); }},
        RefusalCase{"PM text without its zero", [] { return makeMenuPacket(kPath, 0, "x"); },
                    [](Bytes& b) { fillField(b, 148, 256); }},
        RefusalCase{"PL texts without their zero", [] { return makeListPacket(kPath, 0, 0.f, {}); },
                    [](Bytes& b) { fillField(b, 152, 2048); }},
        RefusalCase{"PR curve without its zero", rangePacket, [](Bytes& b) { fillField(b, 168, 32); }},
        RefusalCase{"PR units without its zero", rangePacket, [](Bytes& b) { fillField(b, 200, 32); }}),
    test::CaseName{});

// The lengths would be right for a "PV" and a keep alive, which leaves the pointer as the reason
// to refuse.
TEST(ParamPacketReader, RefusesNullData) {
    DebugCapture capture;
    ParamPacketView view;
    EXPECT_FALSE(readParamPacket(nullptr, 152, view));
    ValuePacketWords words;
    EXPECT_FALSE(readValuePacketWords(nullptr, 152, words));
    PacketHeader header;
    EXPECT_FALSE(readKeepAlive(nullptr, 16, header));
}

TEST(ParamPacketReader, KeepAliveIsExactlyTheHeaderWithSizeSixteen) {
    ParamPacketBuffer alive = makeKeepAlive();
    alive.setEndpoints(9, 1);
    PacketHeader header;
    ASSERT_TRUE(readKeepAlive(alive.data(), alive.size(), header));
    EXPECT_EQ(header.senderId, 9);

    DebugCapture capture;
    // 20 bytes with a size word of 20: the two agree, but a keep alive has nothing after its
    // 16-byte header.
    Bytes longer = bytesOf(alive);
    longer.resize(20);
    setSizeWord(longer, 20);
    EXPECT_FALSE(readKeepAlive(longer.data(), longer.size(), header));
    EXPECT_FALSE(readKeepAlive(alive.data(), 15, header));
    const ParamPacketBuffer value = makeValuePacket(kPath, 0, 0.f);
    EXPECT_FALSE(readKeepAlive(value.data(), value.size(), header));
    // One warning for each of the three refusals above. The good packet was read before the
    // capture was made.
    EXPECT_EQ(capture.warnings().size(), 3u);
}

// ---- text cuts ------------------------------------------------------------------------------------------

struct CutCase {
    // A text for one field and the number of its bytes that must arrive there. Where nothing is
    // cut, kept equals the length of the text.
    const char* what;
    std::function<ParamPacketBuffer(const std::string&)> build;
    std::string text;
    /** Where the text's field is and how many bytes of the text it keeps. */
    std::size_t offset;
    // Bytes and not characters. It is at most the field size less one, because the zero needs a
    // place.
    std::size_t kept;
};

class ParamPacketTextCut : public ::testing::TestWithParam<CutCase> {};

// Looks at the same text twice: first in the raw bytes, where the kept part must be a prefix of
// the input followed by a zero, then through the reader.
TEST_P(ParamPacketTextCut, KeepsWholeUtf8SequencesAndTheZero) {
    const CutCase& c = GetParam();
    const Bytes bytes = bytesOf(c.build(c.text));
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(c.offset),
                    bytes.begin() + static_cast<std::ptrdiff_t>(c.offset + c.kept)),
              textBytes(std::string_view(c.text).substr(0, c.kept)));
    EXPECT_EQ(bytes[c.offset + c.kept], 0);
    // The reader sees the kept text.
    ParamPacketView view;
    ASSERT_TRUE(readParamPacket(bytes.data(), bytes.size(), view));
    // Each offset belongs to one text of the view. 148 and 152 share the last branch, as "PS",
    // "PM" and "PL" packets give their text in the same member.
    const std::string_view read = c.offset == 16    ? view.path
                                  : c.offset == 168 ? view.curve
                                  : c.offset == 200 ? view.units
                                                    : view.text;
    EXPECT_EQ(read.size(), c.kept);
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// The builder and setPath are tried separately, as a path can enter a packet by either way and
// both have to cut it alike.
const auto pathPacket = [](const std::string& text) { return makeValuePacket(text, 0, 0.f); };
const auto setPathPacket = [](const std::string& text) {
    ParamPacketBuffer packet = makeValuePacket("p", 0, 0.f);
    packet.setPath(text);
    return packet;
};
/** A path set as two plain pieces, the first of split bytes (at most the text's). */
const auto plainPiecesPacket = [](std::size_t split) {
    // split is captured by value, because the inner function is called long after the outer one
    // has returned.
    return [split](const std::string& text) {
        ParamPacketBuffer packet = makeValuePacket("p", 0, 0.f);
        const std::string_view whole = text;
        // substr throws when it starts beyond the end of the text, hence the min. The first piece
        // needs none, since substr shortens a length that is too large.
        packet.setPlainPath(whole.substr(0, split), whole.substr(std::min(split, whole.size())));
        return packet;
    };
};
/** A value packet built with two plain pieces, the first of split bytes (at most the text's). */
const auto builtPiecesPacket = [](std::size_t split) {
    // The same split as above, but handed to makeValuePacket, so that the joining is tested while
    // building as well as while replacing.
    return [split](const std::string& text) {
        const std::string_view whole = text;
        return makeValuePacket(whole.substr(0, split), whole.substr(std::min(split, whole.size())), 0, 0.f);
    };
};
const auto stringPacket = [](const std::string& text) { return makeStringPacket("p", 0, text); };
// The path is a single letter here, so the curve is the one text that can reach the end of its
// field.
const auto curvePacket = [](const std::string& text) {
    ParamRangeRecord range;
    range.curve = text;
    return makeRangePacket("p", 0, range);
};
const auto unitsPacket = [](const std::string& text) {
    ParamRangeRecord range;
    range.units = text;
    return makeRangePacket("p", 0, range);
};
// With a single item there is no line feed in the text, so kept counts bytes of the item alone.
const auto listPacket = [](const std::string& text) {
    const std::vector<std::string> items{text};
    return makeListPacket("p", 0, 0.f, items);
};

// The limits are 127, 255, 31 and 2047, each a field size less the zero. A sequence that would
// cross the limit is left out whole: 126 letters and a two-byte character make 128 bytes, and 126
// are kept, not 127. One that ends right at the limit stays: 252 + 3 = 255, and just the "b" after
// it is dropped. A zero inside the text ends it earlier.
INSTANTIATE_TEST_SUITE_P(
    Builders, ParamPacketTextCut,
    ::testing::Values(
        CutCase{"path of 127 bytes fits", pathPacket, repeat('p', 127), 16, 127},
        CutCase{"long path keeps 127 bytes", pathPacket, repeat('p', 200), 16, 127},
        CutCase{"path cut before a two byte sequence", pathPacket, repeat('p', 126) + "\xC3\xA9", 16, 126},
        CutCase{"set path of 127 bytes fits", setPathPacket, repeat('p', 127), 16, 127},
        CutCase{"set path keeps 127 bytes", setPathPacket, repeat('p', 200), 16, 127},
        CutCase{"set path cut before a two byte sequence", setPathPacket, repeat('p', 126) + "\xC3\xA9", 16,
                126},
        CutCase{"set path ends at an embedded zero", setPathPacket, std::string("ab\0cd", 5), 16, 2},
        CutCase{"plain pieces of 127 bytes fit", plainPiecesPacket(60), repeat('p', 127), 16, 127},
        CutCase{"plain pieces keep 127 bytes", plainPiecesPacket(100), repeat('p', 200), 16, 127},
        CutCase{"plain first piece beyond the field", plainPiecesPacket(150), repeat('p', 160), 16, 127},
        CutCase{"plain second piece empty", plainPiecesPacket(20), repeat('p', 20), 16, 20},
        CutCase{"plain pieces both empty", plainPiecesPacket(0), std::string(), 16, 0},
        CutCase{"built pieces of 127 bytes fit", builtPiecesPacket(60), repeat('p', 127), 16, 127},
        CutCase{"built pieces keep 127 bytes", builtPiecesPacket(100), repeat('p', 200), 16, 127},
        CutCase{"built first piece beyond the field", builtPiecesPacket(150), repeat('p', 160), 16, 127},
        CutCase{"built second piece alone", builtPiecesPacket(0), repeat('p', 20), 16, 20},
        CutCase{"built pieces both empty", builtPiecesPacket(0), std::string(), 16, 0},
        CutCase{"PS of 255 bytes fits", stringPacket, repeat('a', 255), 148, 255},
        CutCase{"PS keeps 255 bytes", stringPacket, repeat('a', 300), 148, 255},
        CutCase{"PS cut before a two byte sequence", stringPacket, repeat('a', 254) + "\xC3\xA9", 148, 254},
        CutCase{"PS cut before a three byte sequence", stringPacket, repeat('a', 253) + "\xE2\x82\xAC", 148,
                253},
        CutCase{"PS cut before a four byte sequence", stringPacket, repeat('a', 252) + "\xF0\x9F\x8E\xB9",
                148, 252},
        CutCase{"PS three byte sequence that ends at the limit", stringPacket,
                repeat('a', 252) + "\xE2\x82\xAC" + "b", 148, 255},
        CutCase{"PS ends at an embedded zero", stringPacket, std::string("ab\0cd", 5), 148, 2},
        CutCase{"PR curve keeps 31 bytes", curvePacket, repeat('c', 40), 168, 31},
        CutCase{"PR curve cut before a two byte sequence", curvePacket, repeat('c', 30) + "\xC3\xA9", 168,
                30},
        CutCase{"PR units keeps 31 bytes", unitsPacket, repeat('u', 32), 200, 31},
        CutCase{"PL keeps 2047 bytes", listPacket, repeat('l', 3000), 152, 2047},
        CutCase{"PL cut before a three byte sequence", listPacket, repeat('l', 2045) + "\xE2\x82\xAC", 152,
                2045}),
    test::CaseName{});

// ---- texts that fit their field ---------------------------------------------------------------------------

/** A text that fits its field, of a length and with a 0 at a place (or none), written by one builder. */
struct FieldEndCase {
    // A std::string and not a char pointer as in the other cases, because the names are put
    // together at run time.
    std::string name;
    std::function<ParamPacketBuffer(const std::string&)> build;
    std::size_t offset;
    std::size_t fieldSize;
    std::string text;
};

class ParamPacketFieldEnd : public ::testing::TestWithParam<FieldEndCase> {};

// Compares the whole field and not just the text, so what stood after an embedded zero in the
// input must not show up behind it.
TEST_P(ParamPacketFieldEnd, HoldsTheTextUpToItsFirstZeroAndZeroesTheRest) {
    const FieldEndCase& c = GetParam();
    const Bytes bytes = bytesOf(c.build(c.text));
    ASSERT_LE(c.offset + c.fieldSize, bytes.size());
    Bytes expected(c.fieldSize, 0);
    // find gives npos when there is no zero. That is the largest size_t, so min then yields the
    // full length.
    const std::size_t kept = std::min(c.text.find('\0'), c.text.size());
    std::copy_n(c.text.begin(), kept, expected.begin());
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(c.offset),
                    bytes.begin() + static_cast<std::ptrdiff_t>(c.offset + c.fieldSize)),
              expected);
}

/** Lengths across the words the field is read in (and the longest that fits), each with no 0, a 0 first,
    in the middle and last, for plain and for multi-byte texts. */
std::vector<FieldEndCase> fieldEndCases() {
    // One row for each text field under test. The offset and size have to match the packet that
    // its builder makes.
    struct Builder {
        const char* name;
        std::function<ParamPacketBuffer(const std::string&)> build;
        std::size_t offset;
        std::size_t fieldSize;
    };
    const std::vector<Builder> builders{
        {"PV path", pathPacket, 16, 128},
        {"PS text", stringPacket, 148, 256},
        {"PR curve", curvePacket, 168, 32},
        {"PR units", unitsPacket, 200, 32},
    };
    std::vector<FieldEndCase> cases;
    for (const Builder& builder : builders) {
        // 7, 8, 9 and 15, 16, 17 lie on both sides of a multiple of eight. 31 is the longest text
        // for a 32-byte field, and the larger fields get 63, 64, 65 and their own maximum in
        // addition.
        std::vector<std::size_t> lengths{0, 1, 2, 7, 8, 9, 10, 15, 16, 17, 24, 31};
        if (builder.fieldSize > 32) lengths.insert(lengths.end(), {63, 64, 65, builder.fieldSize - 1});
        for (const std::size_t length : lengths)
            for (const bool plain : {true, false}) {
                // "ab\xC3\xA9" repeated: two-byte sequences, some of them split by the cut at the 0 below.
                std::string text(length, 'p');
                // Lengths such as 7, 15 and 31 end after the 0xC3, in the middle of a sequence.
                // These texts fit, so they must be stored as given: half a sequence is dropped
                // where a text is cut for length, not here.
                if (!plain)
                    for (std::size_t i = 0; i < length; ++i)
                        text[i] = "ab\xC3\xA9"[i % 4];
                const std::string kind = plain ? " plain" : " UTF-8";
                cases.push_back({std::string(builder.name) + kind + " of " + std::to_string(length),
                                 builder.build, builder.offset, builder.fieldSize, text});
                // An empty text has no byte to replace, and length - 1 would wrap around to the
                // largest size_t.
                if (length == 0) continue;
                // The 0 is written as a size_t because the elements of the list must have one type
                // for the loop to compile.
                for (const std::size_t zero : {std::size_t{0}, length / 2, length - 1}) {
                    std::string cut = text;
                    cut[zero] = '\0';
                    cases.push_back({std::string(builder.name) + kind + " of " + std::to_string(length) +
                                         " with a 0 at " + std::to_string(zero),
                                     builder.build, builder.offset, builder.fieldSize, cut});
                }
            }
    }
    // Names repeat where the middle is the first or last byte.
    std::vector<FieldEndCase> distinct;
    // GoogleTest needs a distinct name for each parameter. A length of 1 gives "a 0 at 0" three
    // times, and a length of 2 gives "a 0 at 1" twice; the first of each is kept. The search looks
    // through distinct and not through cases, whose elements lose their contents as they are
    // moved.
    for (FieldEndCase& c : cases)
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&c](const FieldEndCase& kept) { return kept.name == c.name; }))
            distinct.push_back(std::move(c));
    return distinct;
}

INSTANTIATE_TEST_SUITE_P(Builders, ParamPacketFieldEnd, ::testing::ValuesIn(fieldEndCases()),
                         test::CaseName{});

// ---- "PL" texts -----------------------------------------------------------------------------------------

struct JoinCase {
    // The items of a list and the one text they become in the packet.
    const char* what;
    std::vector<std::string> items;
    std::string joined;
};

class ListTextJoin : public ::testing::TestWithParam<JoinCase> {};

// Calls the join by itself, without building a packet, so a failure here points to the text and
// not to the layout.
TEST_P(ListTextJoin, SeparatesItemsByOneLineFeed) {
    EXPECT_EQ(std::string(joinListTexts(GetParam().items).str()), GetParam().joined);
}

// No items and one item both do without a line feed. A leading empty item leaves its line feed
// behind, so "b" stays the second entry. A zero ends the whole text and not just its item, which
// is why "c" is missing from the last result.
INSTANTIATE_TEST_SUITE_P(
    ParamPackets, ListTextJoin,
    ::testing::Values(
        JoinCase{"no items", {}, ""}, JoinCase{"one item", {"Solo"}, "Solo"},
        JoinCase{"three items", {"a", "b", "c"}, "a\nb\nc"},
        JoinCase{"empty item kept as a line feed", {"", "b"}, "\nb"},
        JoinCase{"UTF-8 items", {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}, "\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC"},
        JoinCase{"the text ends at its first zero", {std::string("a\0b", 3), "c"}, "a"}),
    test::CaseName{});

// 5000 items of four letters would make 5000 * 5 - 1 = 24999 bytes. The result has to stop at
// 2047, the 2048 bytes of the "PL" text field less its zero, and its start must still be joined as
// usual.
TEST(ListTextJoin, StopsAtTheFieldEvenForVeryManyItems) {
    const std::vector<std::string> items(5000, "item");
    const std::string joined = joinListTexts(items).str();
    EXPECT_EQ(joined.size(), 2047u);
    EXPECT_EQ(joined.substr(0, 10), "item\nitem\n");
}

} // namespace
} // namespace tz
