/*
 * Checks the 1304-byte meter record in both directions, from bytes to MeterPacket and back.
 * handMadeMeterRecord lays the bytes down: a 16-byte header, the kind at 16, the value count at
 * 22, the descriptor count at 24, descriptors from 26 and the value area from 280. The readers
 * turn such bytes into a packet, whose levels, entries and descriptors are then compared with the
 * input, and in several tests write() must give the same bytes again. Malformed records go through
 * both read and readHeader, which have to refuse them alike, warn once and leave the output as it
 * was.
 */
#include "zadavu/protocol/MeterPacket.h"

#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

// The low byte goes to the given place and the high byte after it, so 1304 (0x0518) is stored as
// 0x18, 0x05. Both places must already exist in the vector, as nothing here grows or checks it.
void putMeter16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A record made byte by byte, without the writer, so the reader is checked against the layout itself.
std::vector<std::uint8_t> handMadeMeterRecord(std::int32_t code, std::uint32_t kind, std::uint16_t valueCount,
                                              std::initializer_list<MeterDescriptor> descriptors) {
    // The record has one fixed size: 280 bytes before the value area and 1024 bytes of values. It
    // starts as zeros, so the gaps at 20, 21, 25, 278 and 279 need no line of their own.
    std::vector<std::uint8_t> bytes(1304, 0);
    // Two bytes hold a code of two letters; the upper half of the 32-bit word stays zero.
    bytes[0] = static_cast<std::uint8_t>(code);
    bytes[1] = static_cast<std::uint8_t>(code >> 8);
    putMeter16(bytes, 4, 1304);
    bytes[8] = 7;  // sender 7
    bytes[12] = 9; // receiver 9
    for (int i = 0; i < 4; ++i)
        bytes[16 + i] = static_cast<std::uint8_t>(kind >> (8 * i));
    // The count is taken as given and not compared with the descriptors, so a case can state one
    // that does not fit them.
    putMeter16(bytes, 22, valueCount);
    bytes[24] = static_cast<std::uint8_t>(descriptors.size());
    std::size_t at = 26;
    // Nothing stops this loop at the value area: 42 descriptors end at 26 + 42 * 6 = 278, and a
    // 43rd would write over the first values. The callers here pass three at most; the cases with
    // too many change just the count byte at 24.
    for (const MeterDescriptor& d : descriptors) {
        putMeter16(bytes, at, d.group);
        putMeter16(bytes, at + 2, d.first);
        putMeter16(bytes, at + 4, d.count);
        at += 6;
    }
    return bytes;
}

// Group 1 covers values 0 and 1 and group 3 covers value 2. The bytes 255, 0 and 51 must come out
// as 1, 0 and 51 / 255 = 0.2.
TEST(MeterPacket, ReadsTheLayoutByteByByte) {
    std::vector<std::uint8_t> bytes =
        handMadeMeterRecord(makePacketCode('M', 'B'), MeterPacket::kReduction, 3, {{1, 0, 2}, {3, 2, 1}});
    bytes[280] = 255;
    bytes[281] = 0;
    bytes[282] = 51;
    bytes[283] = 99; // past the value count: in the area, but no descriptor may reach it

    MeterPacket packet;
    ASSERT_TRUE(MeterPacket::read(bytes.data(), bytes.size(), packet));
    EXPECT_EQ(packet.code, PacketCode::kMeterB);
    EXPECT_EQ(packet.senderId, 7);
    EXPECT_EQ(packet.targetId, 9);
    EXPECT_EQ(packet.kind, 0x52656475u); // 'Redu' as a number, its low byte first on the wire
    EXPECT_EQ(bytes[16], 'u');
    EXPECT_EQ(packet.valueCount, 3);
    // An ASSERT, since the next two lines index the descriptors and would read past the end if
    // fewer came back.
    ASSERT_EQ(packet.usedDescriptors().size(), 2u);
    EXPECT_EQ(packet.usedDescriptors()[0], (MeterDescriptor{1, 0, 2}));
    EXPECT_EQ(packet.usedDescriptors()[1], (MeterDescriptor{3, 2, 1}));
    EXPECT_FLOAT_EQ(packet.level(0), 1.f);
    EXPECT_FLOAT_EQ(packet.level(1), 0.f);
    EXPECT_FLOAT_EQ(packet.level(2), 0.2f);

    // The writer gives back the same bytes.
    EXPECT_EQ(packet.write(), bytes);
}

TEST(MeterPacket, KindsAreFourCharacterNumbers) {
    EXPECT_EQ(MeterPacket::kReduction, (std::uint32_t{'R'} << 24) | ('e' << 16) | ('d' << 8) | 'u');
    EXPECT_EQ(MeterPacket::kActivity, (std::uint32_t{'A'} << 24) | ('c' << 16) | ('t' << 8) | 'v');
}

// A number in the value area and the level it stands for. For 'MB' the raw value must not exceed
// 255, because one byte of it is stored.
struct MeterLevelCase {
    const char* what;
    std::int32_t code;
    std::uint16_t raw;
    float normalised;
};

class MeterLevels : public testing::TestWithParam<MeterLevelCase> {};

// Goes from bytes to level and then from level to bytes. It uses the sixth value, so that a wrong
// width or start of the area shows.
TEST_P(MeterLevels, RawValueAndNormalisedLevelAgreeBothWays) {
    const MeterLevelCase& c = GetParam();
    std::vector<std::uint8_t> bytes = handMadeMeterRecord(c.code, 0, 6, {{1, 0, 6}});
    // A value takes one byte in 'MB' and two in 'MS', so the sixth stands at 285 or at 290.
    const std::size_t width = c.code == PacketCode::kMeterB ? 1 : 2;
    const std::size_t at = 280 + 5 * width; // the sixth value
    bytes[at] = static_cast<std::uint8_t>(c.raw);
    // For 0x3300 this leaves 0 at 290 and puts 0x33 at 291. A reader that swapped the two bytes
    // would get 51 / 65535 instead of 13056 / 65535.
    if (width == 2) bytes[at + 1] = static_cast<std::uint8_t>(c.raw >> 8);

    MeterPacket read;
    ASSERT_TRUE(MeterPacket::read(bytes.data(), bytes.size(), read));
    EXPECT_FLOAT_EQ(read.level(5), c.normalised);
    std::array<float, MeterPacket::kMaxValues> converted{};
    // The return value is the number of levels converted: the record's value count of 6, not the
    // length of the array.
    ASSERT_EQ(read.convertLevels(converted), 6u);
    EXPECT_EQ(converted[5], read.level(5)); // one conversion, whichever way it is asked
    // A level of 1 must reach +10 dB exactly at the meter's scale.
    if (c.normalised == 1.f) {
        // 1 * 154 - 144 is 10. EXPECT_EQ allows no rounding error, whereas EXPECT_FLOAT_EQ above
        // lets a few units in the last place pass.
        EXPECT_EQ(converted[5] * 154.f - 144.f, 10.f);
    }

    MeterPacket written;
    written.code = c.code;
    written.senderId = 7;
    written.targetId = 9;
    // Setting index 5 in an empty record raises the value count to 6, and values 0 to 4 stay zero
    // as in the hand-made bytes. The ids and the descriptor have to match that record too, because
    // the last check compares all 1304 bytes.
    ASSERT_TRUE(written.setLevel(5, c.normalised));
    EXPECT_EQ(written.valueCount, 6);
    written.addDescriptor({1, 0, 6});
    EXPECT_EQ(written.write(), bytes);
}

INSTANTIATE_TEST_SUITE_P(Codes, MeterLevels,
                         testing::Values(MeterLevelCase{"MB full", PacketCode::kMeterB, 255, 1.f},
                                         MeterLevelCase{"MB zero", PacketCode::kMeterB, 0, 0.f},
                                         MeterLevelCase{"MB middle", PacketCode::kMeterB, 51, 0.2f},
                                         MeterLevelCase{"MS full", PacketCode::kMeterS, 65535, 1.f},
                                         MeterLevelCase{"MS zero", PacketCode::kMeterS, 0, 0.f},
                                         MeterLevelCase{"MS high byte only", PacketCode::kMeterS, 0x3300,
                                                        13056.f / 65535.f}),
                         test::CaseName{});

// A level outside the range is not refused: setLevel returns true and stores the nearest end, so 3
// becomes 255. A NaN is neither below 0 nor above 1, so it needs a result of its own, which is 0.
TEST(MeterPacket, WriterClampsLevelsOutsideZeroToOne) {
    const struct {
        const char* what;
        float level;
        std::uint8_t raw;
    } cases[] = {{"below zero", -0.5f, 0}, {"above one", 3.f, 255}, {"not a number", std::nanf(""), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeterPacket packet;
        ASSERT_TRUE(packet.setLevel(0, c.level));
        EXPECT_EQ(packet.area[0], c.raw);
    }
}

TEST(MeterPacket, MrEntriesAreValueFlagsAndAReservedByte) {
    // An 'MR' entry is four bytes: a 16-bit value with its low byte first, the flags and a zero.
    // The value count is 0 although the descriptor names two entries.
    std::vector<std::uint8_t> bytes = handMadeMeterRecord(PacketCode::kMeterR, 0, 0, {{0, 0, 2}});
    // Entry 0 selects channel 3; entry 1 gives meter channel 1 (flags 1 << 2) the value 0xFFFF.
    const std::uint8_t area[] = {3, 0, 0x01, 0, 0xFF, 0xFF, 0x04, 0};
    std::memcpy(bytes.data() + 280, area, sizeof area);

    MeterPacket packet;
    ASSERT_TRUE(MeterPacket::read(bytes.data(), bytes.size(), packet));
    EXPECT_EQ(packet.entry(0), (MeterEntry{3, 0x01}));
    EXPECT_EQ(packet.entry(1), (MeterEntry{0xFFFF, 0x04}));
    EXPECT_EQ(packet.entry(256), MeterEntry{}); // past the area
    EXPECT_EQ(packet.usableValues(), 256u);     // the value count is not used by 'MR'
    EXPECT_FLOAT_EQ(packet.level(0), 0.f);      // no levels in an 'MR' area

    MeterPacket written;
    written.code = PacketCode::kMeterR;
    written.senderId = 7;
    written.targetId = 9;
    ASSERT_TRUE(written.setEntry(0, {3, 0x01}));
    ASSERT_TRUE(written.setEntry(1, {0xFFFF, 0x04}));
    // Index 256 is the first one past the 1024 / 4 entries. Both refused calls must leave the
    // record untouched, value count included, or the comparison with the hand-made bytes below
    // fails.
    EXPECT_FALSE(written.setEntry(256, {1, 0}));
    EXPECT_FALSE(written.setLevel(0, 1.f));
    written.addDescriptor({0, 0, 2});
    EXPECT_EQ(written.write(), bytes);
}

// The 1024 bytes of the area are divided by the 1, 2 or 4 bytes that a value takes. A code without
// a meter area has capacity 0, and isMeterCode must agree with that.
TEST(MeterPacket, AreaCapacityPerCode) {
    const struct {
        const char* what;
        std::int32_t code;
        std::size_t capacity;
    } cases[] = {{"MB", PacketCode::kMeterB, 1024},
                 {"MS", PacketCode::kMeterS, 512},
                 {"MR", PacketCode::kMeterR, 256},
                 {"TC", PacketCode::kTime, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MeterPacket::capacity(c.code), c.capacity);
        EXPECT_EQ(MeterPacket::isMeterCode(c.code), c.capacity > 0);
        if (c.capacity == 0) continue;
        MeterPacket packet;
        packet.code = c.code;
        // 'MR' holds entries and refuses setLevel, so the limit is tried on the two codes with
        // levels.
        if (c.code != PacketCode::kMeterR) {
            EXPECT_TRUE(packet.setLevel(c.capacity - 1, 1.f));
            EXPECT_FALSE(packet.setLevel(c.capacity, 1.f));
            // Setting the last index raised the count to the capacity, and the refused call after
            // it must not raise it further.
            EXPECT_EQ(packet.valueCount, c.capacity);
        }
    }
}

// A record to be refused and a piece of the text its warning must contain. The separate length
// lets a case claim fewer bytes than the vector holds.
struct MeterRefusedCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t length; // 0: the bytes' size
    const char* warning;
};

// Each case spoils one thing in an otherwise well-formed record, so the warning tells which check
// caught it.
std::vector<MeterRefusedCase> refusedMeterRecords() {
    std::vector<MeterRefusedCase> cases;
    cases.push_back(
        {"one byte short", handMadeMeterRecord(PacketCode::kMeterB, 0, 0, {}), 1303, "1303 bytes"});
    std::vector<std::uint8_t> wrongSize = handMadeMeterRecord(PacketCode::kMeterB, 0, 0, {});
    putMeter16(wrongSize, 4, 1300);
    cases.push_back({"size word 1300", wrongSize, 0, "size word 1300"});
    cases.push_back({"time code", handMadeMeterRecord(PacketCode::kTime, 0, 0, {}), 0, "no meter record"});
    std::vector<std::uint8_t> tooMany = handMadeMeterRecord(PacketCode::kMeterB, 0, 0, {});
    // 26 + 43 * 6 = 284, four bytes past the start of the value area at 280.
    tooMany[24] = 43; // would run into the value area
    cases.push_back({"43 descriptors", tooMany, 0, "43 group descriptors"});
    std::vector<std::uint8_t> all = handMadeMeterRecord(PacketCode::kMeterB, 0, 0, {});
    // The largest number the count byte can hold: 26 + 255 * 6 = 1556 lies beyond the whole
    // record.
    all[24] = 255;
    cases.push_back({"255 descriptors", all, 0, "255 group descriptors"});
    cases.push_back(
        {"MB 1025 values", handMadeMeterRecord(PacketCode::kMeterB, 0, 1025, {}), 0, "1025 values"});
    // 513 would be a good count for 'MB' with its 1024 values, so the limit has to follow the
    // code.
    cases.push_back({"MS 513 values", handMadeMeterRecord(PacketCode::kMeterS, 0, 513, {}), 0, "513 values"});
    cases.push_back(
        {"MS 65535 values", handMadeMeterRecord(PacketCode::kMeterS, 0, 65535, {}), 0, "65535 values"});
    return cases;
}

class MeterRecordRefused : public testing::TestWithParam<MeterRefusedCase> {};

/** The case's bytes given to a reader: refused with the case's warning, the output as it was. */
void expectRefused(const MeterRefusedCase& c,
                   bool (*reader)(const void* data, std::size_t length, MeterPacket& out)) {
    // The output gets contents of its own before the call. A reader that stores a code, a count, a
    // descriptor or a value before it refuses then changes the written bytes compared below.
    MeterPacket out;
    out.code = PacketCode::kMeterS;
    out.valueCount = 5;
    out.addDescriptor({2, 1, 1});
    out.area[0] = 17;
    const std::vector<std::uint8_t> before = out.write();

    // Made after the setup, so the single warning counted below comes from the reader.
    DebugCapture capture;
    EXPECT_FALSE(reader(c.bytes.data(), c.length ? c.length : c.bytes.size(), out));
    EXPECT_EQ(out.write(), before);
    // ASSERT rather than EXPECT, because the next line takes the first warning.
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_NE(capture.warnings()[0].find(c.warning), std::string::npos) << capture.warnings()[0];
}

TEST_P(MeterRecordRefused, WithAWarningAndTheOutputUnchanged) {
    expectRefused(GetParam(), &MeterPacket::read);
}

// Both readers have to apply the same checks, since a caller of readHeader goes on to use the
// value count and descriptors on the raw bytes.
TEST_P(MeterRecordRefused, AlsoWhenOnlyTheHeaderIsRead) {
    expectRefused(GetParam(), &MeterPacket::readHeader);
}

INSTANTIATE_TEST_SUITE_P(Hostile, MeterRecordRefused, testing::ValuesIn(refusedMeterRecords()),
                         test::CaseName{});

// The length is that of a whole record, so the null pointer alone is the reason to refuse.
TEST(MeterPacket, NullDataIsRefused) {
    DebugCapture capture;
    MeterPacket out;
    EXPECT_FALSE(MeterPacket::read(nullptr, 1304, out));
    EXPECT_EQ(capture.warnings().size(), 1u);
}

// A descriptor as it stands in the bytes and as it must come out of the reader. Group and first
// pass unchanged; the count is what may shrink.
struct MeterCutCase {
    const char* what;
    std::int32_t code;
    std::uint16_t valueCount;
    MeterDescriptor sent;
    MeterDescriptor read;
};

class MeterDescriptorCut : public testing::TestWithParam<MeterCutCase> {};

TEST_P(MeterDescriptorCut, ReachesNoValueOutsideTheOnesInUse) {
    const MeterCutCase& c = GetParam();
    // The {0, 0, 1} in front fits in each of the cases, so it shows that cutting one descriptor
    // leaves its neighbour alone.
    std::vector<std::uint8_t> bytes = handMadeMeterRecord(c.code, 0, c.valueCount, {{0, 0, 1}, c.sent});
    MeterPacket packet;
    ASSERT_TRUE(MeterPacket::read(bytes.data(), bytes.size(), packet));
    ASSERT_EQ(packet.usedDescriptors().size(), 2u);
    EXPECT_EQ(packet.usedDescriptors()[0], (MeterDescriptor{0, 0, 1}));
    EXPECT_EQ(packet.usedDescriptors()[1], c.read);
    const MeterDescriptor& d = packet.usedDescriptors()[1];
    // A descriptor cut to nothing keeps its first, 60000 in one case, which may lie past the
    // values in use. The bound therefore applies just to counts above 0.
    if (d.count > 0) {
        EXPECT_LE(std::size_t{d.first} + d.count, packet.usableValues());
    }
}

// The expected count is what remains after first: 10 - 2 = 8, 1024 - 1000 = 24, 512 - 500 = 12.
// For 'MR' the limit is its 256 entries and not the value count of 0, so 256 - 200 = 56.
INSTANTIATE_TEST_SUITE_P(
    Hostile, MeterDescriptorCut,
    testing::Values(
        MeterCutCase{"within the count", PacketCode::kMeterB, 10, {1, 2, 8}, {1, 2, 8}},
        MeterCutCase{"count past the value count", PacketCode::kMeterB, 10, {1, 2, 9}, {1, 2, 8}},
        MeterCutCase{"first at the value count", PacketCode::kMeterB, 10, {1, 10, 1}, {1, 10, 0}},
        MeterCutCase{"first past the area", PacketCode::kMeterB, 1024, {1, 60000, 5}, {1, 60000, 0}},
        MeterCutCase{"largest count", PacketCode::kMeterB, 1024, {2, 1000, 65535}, {2, 1000, 24}},
        MeterCutCase{"MS whole area", PacketCode::kMeterS, 512, {1, 0, 512}, {1, 0, 512}},
        MeterCutCase{"MS past its area", PacketCode::kMeterS, 512, {1, 500, 100}, {1, 500, 12}},
        MeterCutCase{"MR past its area", PacketCode::kMeterR, 0, {1, 200, 100}, {1, 200, 56}},
        MeterCutCase{"group five kept for the receiver", PacketCode::kMeterB, 4, {5, 0, 4}, {5, 0, 4}}),
    test::CaseName{});

TEST(MeterPacket, FortyTwoDescriptorsFillTheDescriptorArea) {
    MeterPacket packet;
    for (std::uint16_t i = 0; i < 42; ++i)
        ASSERT_TRUE(packet.addDescriptor({static_cast<std::uint16_t>(i % 5), i, 1}));
    EXPECT_FALSE(packet.addDescriptor({0, 0, 1}));
    // Puts the value of each descriptor in use. Without these levels the value count would be 0
    // and read would cut all 42 counts to 0.
    for (std::size_t i = 0; i < 42; ++i)
        packet.setLevel(i, 1.f);

    const std::vector<std::uint8_t> bytes = packet.write();
    ASSERT_EQ(bytes.size(), 1304u);
    EXPECT_EQ(bytes[24], 42);
    // The last descriptor ends at 278; the two bytes before the value area stay zero.
    EXPECT_EQ(bytes[26 + 41 * 6 + 2], 41);
    EXPECT_EQ(bytes[278], 0);
    EXPECT_EQ(bytes[279], 0);
    EXPECT_EQ(bytes[280], 255);

    MeterPacket read;
    ASSERT_TRUE(MeterPacket::read(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.usedDescriptors().size(), 42u);
    // Index 41 has group 41 % 5 = 1.
    EXPECT_EQ(read.usedDescriptors()[41], (MeterDescriptor{1, 41, 1}));
}

struct MeterHeaderCase {
    const char* what;
    std::int32_t code;
    std::uint32_t kind;
    std::uint16_t valueCount;
};

class MeterHeaderRead : public testing::TestWithParam<MeterHeaderCase> {};

// A receiver that reads the values in place keeps one record for all: the area stays as the last full read
// left it, everything else is the new record's.
TEST_P(MeterHeaderRead, ReadsWhatReadDoesButTheValueArea) {
    const MeterHeaderCase& c = GetParam();
    // The cut differs by case: with 6 values {4, 2, 600} becomes {4, 2, 4} and {0, 900, 1} becomes
    // {0, 900, 0}, while 1024 values leave all three as they are.
    std::vector<std::uint8_t> bytes =
        handMadeMeterRecord(c.code, c.kind, c.valueCount, {{1, 0, 2}, {4, 2, 600}, {0, 900, 1}});
    for (std::size_t i = 280; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);

    MeterPacket full;
    ASSERT_TRUE(MeterPacket::read(bytes.data(), bytes.size(), full));
    MeterPacket header;
    // Four stale descriptors against three in the record. The fourth must be cleared, since the
    // whole descriptors member is compared below and not just the used part.
    header.addDescriptor({3, 3, 3});
    header.addDescriptor({3, 3, 3});
    header.addDescriptor({3, 3, 3});
    header.addDescriptor({3, 3, 3});
    // A fixed mark in the area. The record's own bytes change with their position, so copying them
    // would show.
    header.area.fill(0xAB);
    ASSERT_TRUE(MeterPacket::readHeader(bytes.data(), bytes.size(), header));
    EXPECT_EQ(header.code, full.code);
    EXPECT_EQ(header.senderId, full.senderId);
    EXPECT_EQ(header.targetId, full.targetId);
    EXPECT_EQ(header.kind, full.kind);
    EXPECT_EQ(header.valueCount, full.valueCount);
    EXPECT_EQ(header.descriptors, full.descriptors); // cut to the values in use as read cuts them
    for (std::uint8_t value : header.area)
        ASSERT_EQ(value, 0xAB);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, MeterHeaderRead,
    testing::Values(MeterHeaderCase{"MB levels", PacketCode::kMeterB, 0, 1024},
                    MeterHeaderCase{"MB activity", PacketCode::kMeterB, MeterPacket::kActivity, 6},
                    MeterHeaderCase{"MS reduction", PacketCode::kMeterS, MeterPacket::kReduction, 300},
                    MeterHeaderCase{"MR entries", PacketCode::kMeterR, 0, 0}),
    test::CaseName{});

TEST(MeterPacket, ReadingAShorterRecordClearsTheFormerDescriptors) {
    MeterPacket packet;
    packet.addDescriptor({1, 0, 1});
    packet.addDescriptor({2, 1, 1});
    const std::vector<std::uint8_t> one = handMadeMeterRecord(PacketCode::kMeterB, 0, 1, {{4, 0, 1}});
    ASSERT_TRUE(MeterPacket::read(one.data(), one.size(), packet));
    EXPECT_EQ(packet.usedDescriptors().size(), 1u);
    // The slot itself must be back at its default, not merely left out of the count.
    EXPECT_EQ(packet.descriptors[1], MeterDescriptor{});
}

} // namespace
} // namespace tz
