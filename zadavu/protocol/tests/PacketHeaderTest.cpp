/*
 * Checks the 16-byte header that starts a packet, the register of two-letter codes, and the
 * 32-byte record that carries an attribute message by address. Codes and headers are written to
 * bytes and compared with fixed values, then read back. The record is compared byte by byte with
 * its layout, and its check function is given good and spoiled records. A refusal must return null
 * and leave a message; an accepted record must pass without one.
 */
#include "zadavu/protocol/PacketHeader.h"

#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace tz {
namespace {

// The rows stand in the register's own order, which the loop relies on twice: row i is compared
// with kAll[i], and the first four rows are the attribute messages. A new code has to be added
// here at the same place as in the register.
TEST(PacketCode, RegisterValuesAndWireBytes) {
    const struct {
        const char* letters;
        std::int32_t code;
        std::int32_t value;
    } cases[] = {
        {"JM", PacketCode::kJsonMessage, 0x4A4D},
        {"UB", PacketCode::kUBJsonMessage, 0x5542},
        {"ZM", PacketCode::kZippedJsonMessage, 0x5A4D},
        {"ZB", PacketCode::kZippedUBJsonMessage, 0x5A42},
        {"PV", PacketCode::kParamValue, 0x5056},
        {"PS", PacketCode::kParamString, 0x5053},
        {"PC", PacketCode::kParamColor, 0x5043},
        {"PE", PacketCode::kParamEdit, 0x5045},
        {"PI", PacketCode::kParamIncrement, 0x5049},
        {"PM", PacketCode::kParamMenu, 0x504D},
        {"PL", PacketCode::kParamList, 0x504C},
        {"PR", PacketCode::kParamRange, 0x5052},
        {"KA", PacketCode::kKeepAlive, 0x4B41},
        {"FA", PacketCode::kFileTransferA, 0x4641},
        {"FD", PacketCode::kFileTransferD, 0x4644},
        {"FS", PacketCode::kFileTransferS, 0x4653},
        {"FR", PacketCode::kFileRequest, 0x4652},
        {"TC", PacketCode::kTime, 0x5443},
        {"MB", PacketCode::kMeterB, 0x4D42},
        {"MR", PacketCode::kMeterR, 0x4D52},
        {"MS", PacketCode::kMeterS, 0x4D53},
        {"BO", PacketCode::kApplicationBO, 0x424F},
        {"MI", PacketCode::kApplicationMI, 0x4D49},
        {"LR", PacketCode::kApplicationLR, 0x4C52},
        {"DB", PacketCode::kApplicationDB, 0x4442},
    };
    // Has to hold before the loop, which indexes kAll with the row number.
    ASSERT_EQ(std::size(cases), std::size(PacketCode::kAll));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(c.code, c.value);
        // The first letter goes into the high byte: 'J' is 0x4A and 'M' is 0x4D, which gives
        // 0x4A4D.
        EXPECT_EQ(makePacketCode(c.letters[0], c.letters[1]), c.value);
        EXPECT_EQ(PacketCode::kAll[i], c.value); // the register's order
        EXPECT_TRUE(PacketCode::isKnown(c.value));
        EXPECT_EQ(PacketCode::isAttributeMessage(c.value), i < 4);

        // On the wire the second letter comes first, then the first, then two zero bytes.
        PacketHeader header;
        header.code = c.value;
        unsigned char bytes[16];
        header.write(bytes);
        EXPECT_EQ(bytes[0], static_cast<unsigned char>(c.letters[1]));
        EXPECT_EQ(bytes[1], static_cast<unsigned char>(c.letters[0]));
        EXPECT_EQ(bytes[2], 0);
        EXPECT_EQ(bytes[3], 0);
    }
    // Two letters alone do not make a code known, and neither does the 0 of a zeroed header.
    EXPECT_FALSE(PacketCode::isKnown(makePacketCode('X', 'X')));
    EXPECT_FALSE(PacketCode::isKnown(0));
}

TEST(PacketHeader, IsFourLittleEndianWords) {
    PacketHeader header;
    header.code = PacketCode::kJsonMessage;
    header.size = 32;
    // Four different bytes, so a wrong byte order shows: the lowest, 4, must come first. The -2
    // below checks a negative id, which is written in two's complement as FE FF FF FF.
    header.senderId = 0x01020304;
    header.targetId = -2;
    std::array<unsigned char, 16> bytes{};
    header.write(bytes.data());
    const std::array<unsigned char, 16> expected{0x4D, 0x4A, 0, 0, 32,   0,    0,    0,
                                                 4,    3,    2, 1, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(bytes, expected);

    PacketHeader read;
    ASSERT_TRUE(PacketHeader::read(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.code, header.code);
    EXPECT_EQ(read.size, header.size);
    EXPECT_EQ(read.senderId, header.senderId);
    EXPECT_EQ(read.targetId, header.targetId);

    // One byte too few and a null pointer are both refused, and the output keeps the code it had
    // before.
    PacketHeader untouched;
    untouched.code = 7;
    EXPECT_FALSE(PacketHeader::read(bytes.data(), 15, untouched));
    EXPECT_FALSE(PacketHeader::read(nullptr, 16, untouched));
    EXPECT_EQ(untouched.code, 7);
}

// Pins the record's memory layout: header at 0, address at 16, length at 24, 32 bytes in all. The
// address is copied as 8 bytes, so this holds for 64-bit pointers.
TEST(AttributeMessageRecord, LayoutIsHeaderAddressLengthAndPadding) {
    const char body[] = "{}";
    AttributeMessageRecord record;
    record.header.code = PacketCode::kJsonMessage;
    record.header.size = 32;
    record.body = body;
    record.bodyLength = 2;
    unsigned char bytes[32];
    std::memcpy(bytes, &record, sizeof bytes);
    // Copied out rather than read through a cast pointer, because the byte array need not be
    // aligned for one.
    const void* address = nullptr;
    std::memcpy(&address, bytes + 16, 8);
    EXPECT_EQ(address, body);
    // The length of 2 fits in its lowest byte. The seven bytes after it, padding included, must be
    // zero, so a record carries no leftover memory.
    EXPECT_EQ(bytes[24], 2);
    for (int i = 25; i < 32; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

TEST(AttributeMessageRecord, CheckRefusesRecordsThatDoNotHoldAMessage) {
    const char body[] = "{}";
    // Fills a record whose ids are fixed at 1 and 2, so a row states just the fields that decide
    // whether it is accepted.
    const auto make = [&](std::int32_t code, std::int32_t size, const void* address, std::uint32_t length) {
        AttributeMessageRecord record;
        record.header = {code, size, 1, 2};
        record.body = address;
        record.bodyLength = length;
        return record;
    };
    // The length is what check is told, apart from the record's own size word. Either one can be
    // wrong alone: 31 bytes with a size word of 32, or 32 bytes with a size word of 2200. A null
    // address is accepted with length 0 and refused with length 5.
    const struct {
        const char* what;
        AttributeMessageRecord record;
        std::size_t length;
        bool accepted;
    } cases[] = {
        {"a JSON message", make(PacketCode::kJsonMessage, 32, body, 2), 32, true},
        {"a compressed UBJSON message", make(PacketCode::kZippedUBJsonMessage, 32, body, 2), 32, true},
        {"an empty body", make(PacketCode::kUBJsonMessage, 32, nullptr, 0), 32, true},
        {"a short record", make(PacketCode::kJsonMessage, 32, body, 2), 31, false},
        {"no more than a header", make(PacketCode::kJsonMessage, 32, body, 2), 16, false},
        {"size word of a header", make(PacketCode::kJsonMessage, 16, body, 2), 32, false},
        {"size word beyond the record", make(PacketCode::kJsonMessage, 2200, body, 2), 32, false},
        {"a parameter code", make(PacketCode::kParamValue, 32, body, 2), 32, false},
        {"an unknown code", make(0x12345678, 32, body, 2), 32, false},
        {"a body length without an address", make(PacketCode::kJsonMessage, 32, nullptr, 5), 32, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DebugCapture capture;
        // The record behind the pointer is whole in each row, so a short length is just a claim
        // and no memory is missing.
        const AttributeMessageRecord* checked = AttributeMessageRecord::check(&c.record, c.length);
        EXPECT_EQ(checked != nullptr, c.accepted);
        EXPECT_EQ(capture.output().empty(), c.accepted) << capture.output();
    }
    DebugCapture capture;
    EXPECT_EQ(AttributeMessageRecord::check(nullptr, 32), nullptr);
}

} // namespace
} // namespace tz
