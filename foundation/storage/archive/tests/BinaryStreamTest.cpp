/*
 * Pins down the byte layout of BinaryStream's length-prefixed strings and the answers it gives
 * when data or room runs out, using a MemoryStream underneath. A length is written in groups of
 * seven bits, highest first, with the top bit set on every byte but the last. Input lays out a
 * prefix and a text and rewinds, CountingStream notes the read sizes on their way through, and
 * byteVectorOf copies out what a write left. Writing and reading share one stream position, so a
 * round trip has to seek back to the start in between.
 */
#include "foundation/storage/archive/BinaryStream.h"

#include "foundation/storage/archive/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies getSize() bytes from the start of the buffer, so the stream's position plays no part.
Bytes byteVectorOf(MemoryStream& stream) {
    const auto* data = static_cast<const std::uint8_t*>(stream.getBuffer());
    return Bytes(data, data + stream.getSize());
}

/** A memory stream holding bytes, positioned at the start. */
class Input {
public:
    explicit Input(const Bytes& bytes) {
        // An empty vector may answer null from data(), so nothing is written for it.
        if (!bytes.empty()) stream.write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        stream.seek(0, IStream::kSeekSet);
    }
    Input(const Bytes& prefix, const std::string& text) : Input(prefix) {
        // The delegated constructor has already rewound the stream; without this seek the text
        // would overwrite the prefix.
        stream.seek(0, IStream::kSeekEnd);
        stream.write(text.data(), static_cast<std::int32_t>(text.size()));
        stream.seek(0, IStream::kSeekSet);
    }
    MemoryStream stream;
};

/** Records the size of every read it passes on. */
class CountingStream : public BinaryStream {
public:
    using BinaryStream::BinaryStream;
    // Notes the count asked for, before the call, so a read that comes up short is recorded with
    // its full request.
    std::int32_t readBytes(void* buffer, std::int32_t count) override {
        reads.push_back(count);
        return BinaryStream::readBytes(buffer, count);
    }
    std::vector<std::int32_t> reads;
};

TEST(BinaryStream, LengthPrefixPutsTheHighestGroupFirst) {
    struct Case {
        std::int32_t length;
        Bytes prefix;
    };
    // 200 is 1 * 128 + 72, hence 0x80 | 1 = 0x81 and then 0x48. Neighbouring rows such as 127 and
    // 128, or 16383 and 16384, sit where the prefix grows by a byte.
    const Case cases[] = {
        {0, {0x00}},
        {5, {0x05}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {200, {0x81, 0x48}},
        {1000, {0x87, 0x68}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {(1 << 21) - 1, {0xFF, 0xFF, 0x7F}},
        {1 << 21, {0x81, 0x80, 0x80, 0x00}},
        {BinaryStream::kMaxStringLength, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.length);
        MemoryStream stream;
        BinaryStream binary(stream);
        EXPECT_TRUE(binary.writeLength(test.length));
        EXPECT_EQ(byteVectorOf(stream), test.prefix);

        stream.seek(0, IStream::kSeekSet);
        // Starts at a value no row uses, so a read that leaves it untouched cannot pass for the
        // row of length 0.
        std::int32_t length = -1;
        EXPECT_TRUE(binary.readLength(length));
        EXPECT_EQ(length, test.length);
        EXPECT_EQ(stream.tell(), stream.getSize());
    }
}

TEST(BinaryStream, LengthOutsideThePrefixRangeIsNotWritten) {
    // The two values just outside the range; neither may leave even a first prefix byte behind.
    for (std::int32_t length : {-1, BinaryStream::kMaxStringLength + 1}) {
        MemoryStream stream;
        BinaryStream binary(stream);
        EXPECT_FALSE(binary.writeLength(length)) << length;
        EXPECT_EQ(stream.getSize(), 0);
    }
}

TEST(BinaryStream, PrefixEndsAfterItsFourthByte) {
    // The fourth byte still has its top bit set, yet reading stops there: four groups of seven
    // ones give 2^28 - 1, and the 0x01 stays unread.
    Input input({0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    BinaryStream binary(input.stream);
    std::int32_t length = 0;
    EXPECT_TRUE(binary.readLength(length));
    EXPECT_EQ(length, (1 << 28) - 1);
    EXPECT_EQ(input.stream.tell(), 4);
}

TEST(BinaryStream, ReadStringAnswersWhetherTheWholeStringArrived) {
    struct Case {
        const char* name;
        Bytes prefix;
        std::string text;
        bool ok;
        std::string expected;
    };
    const std::string many(128, 'x');
    const std::string thousand(1000, 'k');
    // In the last row 0x87 0x68 announces 1000 bytes and 700 follow. The first chunk of 512
    // arrives whole and is kept; the second wants 488, finds 188 and is dropped.
    const Case cases[] = {
        {"short", {0x05}, "hello", true, "hello"},
        {"empty", {0x00}, "", true, ""},
        {"two-byte prefix", {0x81, 0x00}, many, true, many},
        {"leaves what follows", {0x03}, "abcdef", true, "abc"},
        {"nothing at all", {}, "", false, ""},
        {"ends inside the prefix", {0x81}, "", false, ""},
        {"ends inside the text", {0x05}, "hel", false, ""},
        {"length beyond the stream", {0xFF, 0xFF, 0xFF, 0xFF}, "abc", false, ""},
        {"keeps whole chunks read", {0x87, 0x68}, thousand.substr(0, 700), false, thousand.substr(0, 512)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Input input(test.prefix, test.text);
        BinaryStream binary(input.stream);
        MutableCString out;
        EXPECT_EQ(binary.readString(out), test.ok);
        EXPECT_EQ(std::string(out.str()), test.expected);
    }
}

TEST(BinaryStream, ReadStringTakesTheTextInChunksOf512) {
    const std::string text(1000, 'q');
    Input input({0x87, 0x68}, text);
    CountingStream binary(input.stream);
    MutableCString out;
    ASSERT_TRUE(binary.readString(out));
    EXPECT_EQ(std::string(out.str()), text);
    // Two prefix bytes read one at a time, then 512 and the remaining 1000 - 512 = 488.
    EXPECT_EQ(binary.reads, (std::vector<std::int32_t>{1, 1, 512, 488}));
}

TEST(BinaryStream, WriteStringWritesPrefixAndBytes) {
    MemoryStream stream;
    BinaryStream binary(stream);
    EXPECT_TRUE(binary.writeString("hello"));
    // A null text becomes the single byte 0x00, just like an empty one.
    EXPECT_TRUE(binary.writeString(nullptr));
    EXPECT_TRUE(binary.writeString("abcdef", 2));
    EXPECT_EQ(byteVectorOf(stream), (Bytes{0x05, 'h', 'e', 'l', 'l', 'o', 0x00, 0x02, 'a', 'b'}));

    const std::string name(200, 'n');
    MemoryStream named;
    BinaryStream namedBinary(named);
    ASSERT_TRUE(namedBinary.writeString(name.c_str()));
    const Bytes written = byteVectorOf(named);
    ASSERT_EQ(written.size(), 202u);
    EXPECT_EQ(written[0], 0x81);
    EXPECT_EQ(written[1], 0x48);

    named.seek(0, IStream::kSeekSet);
    MutableCString back;
    EXPECT_TRUE(namedBinary.readString(back));
    EXPECT_EQ(std::string(back.str()), name);
}

TEST(BinaryStream, ShortWritesFail) {
    std::uint8_t block[4] = {};
    // Four bytes of room: the prefix of "hello" takes one, which leaves three for five characters.
    MemoryStream full(block, 4);
    BinaryStream binary(full);
    EXPECT_FALSE(binary.writeString("hello")) << "the text does not fit";
    // Moves to the end of the block, so the next two writes find no room at all.
    full.seek(0, IStream::kSeekEnd);
    EXPECT_FALSE(binary.writeLength(1));
    EXPECT_EQ(binary.writeBytes("x", 1), -1);
}

} // namespace
} // namespace tz
