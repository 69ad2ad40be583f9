/*
 * Checks an in-memory byte stream by driving it through writes, reads, seeks and resizes, then
 * comparing size, position, capacity and content. A stream works on a block it owns, which grows
 * in whole steps, or on a block borrowed from the caller, which keeps its capacity. Reads and
 * writes move one shared position, so many tests seek first to set up the case they want. The
 * block can leave a stream by detaching or moving, after which the source refuses writes.
 * Interface lookups are checked together with the reference counts they add.
 */
#include "foundation/storage/archive/MemoryStream.h"

#include "platform/text/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

// Takes the length from the stream's size, so zero bytes inside the content survive the
// comparison. It reads the block directly and leaves the position alone, which lets callers check
// tell() afterwards.
std::string contents(MemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.getBuffer()),
                       static_cast<std::size_t>(stream.getSize()));
}

TEST(MemoryStream, StartsEmpty) {
    MemoryStream stream;
    char byte = 0;
    EXPECT_EQ(stream.read(&byte, 1), 0);
    EXPECT_EQ(stream.tell(), 0);
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_EQ(stream.getBuffer(), nullptr);
    EXPECT_TRUE(stream.isSeekable());
    EXPECT_EQ(stream.getStreamBuffer().getGrowthStep(), MemoryStreamBuffer::kDefaultGrowthStep);
    EXPECT_EQ(stream.write(&byte, 0), 0);
    EXPECT_EQ(stream.getStreamBuffer().getCapacity(), 0) << "an empty write allocates nothing";
}

// Growth takes the capacity plus half, then rounds up to a multiple of 8192. From 8192 that is
// 12288, rounded to 16384; from 24576 it is 36864, rounded to 40960; 65536 gives 98304 with no
// rounding needed.
TEST(MemoryStream, GrowsByHalfItsCapacityInWholeSteps) {
    MemoryStream stream;
    std::vector<std::int32_t> capacities;
    std::string written;
    for (int i = 0; i < 100; ++i) {
        // Neighbouring chunks use different letters, so a block copied wrongly during growth shows
        // up in the final comparison.
        const std::string chunk(1000, static_cast<char>('a' + i % 26));
        ASSERT_EQ(stream.write(chunk.data(), 1000), 1000);
        written += chunk;
        const std::int32_t capacity = stream.getStreamBuffer().getCapacity();
        // Records a capacity only when it differs from the last one, leaving one entry per growth
        // instead of one per write.
        if (capacities.empty() || capacities.back() != capacity) capacities.push_back(capacity);
    }
    EXPECT_EQ(capacities, (std::vector<std::int32_t>{8192, 16384, 24576, 40960, 65536, 98304, 147456}));
    EXPECT_EQ(stream.getSize(), 100000);
    EXPECT_EQ(contents(stream), written);

    // A single large write grows straight to what it needs, rounded to the step.
    MemoryStream big;
    const std::vector<char> bytes(20000, 'x');
    EXPECT_EQ(big.write(bytes.data(), 20000), 20000);
    EXPECT_EQ(big.getStreamBuffer().getCapacity(), 24576);
}

TEST(MemoryStream, ReserveGrowsInWholeStepsAndKeepsTheContent) {
    MemoryStream stream;
    ASSERT_EQ(stream.write("abcdef", 6), 6);
    // A position that is neither the start nor the end shows whether reserve() keeps it when the
    // block is replaced.
    stream.seek(2, IStream::kSeekSet);
    MemoryStreamBuffer& buffer = stream.getStreamBuffer();
    EXPECT_TRUE(buffer.reserve(20000));
    EXPECT_EQ(buffer.getCapacity(), 24576);
    EXPECT_EQ(contents(stream), "abcdef");
    EXPECT_EQ(stream.tell(), 2);
    EXPECT_TRUE(buffer.reserve(100)) << "a block that holds it already stays as it is";
    EXPECT_EQ(buffer.getCapacity(), 24576);

    char block[4] = {'a', 'b', 'c', 'd'};
    MemoryStream borrowed(block, 4);
    EXPECT_TRUE(borrowed.getStreamBuffer().reserve(4));
    EXPECT_FALSE(borrowed.getStreamBuffer().reserve(5)) << "a borrowed block never grows";
    EXPECT_EQ(borrowed.getStreamBuffer().getCapacity(), 4);
}

TEST(MemoryStream, TrimGivesBackWhatTheSizeDoesNotReachInWholeSteps) {
    const std::string content(20000, 'x');
    MemoryStream stream;
    MemoryStreamBuffer& buffer = stream.getStreamBuffer();
    // 100000 bytes round up to 13 steps, 106496, so the write below fits without growth. Its 20000
    // bytes need only 3 steps, which is the 24576 that trim() leaves.
    ASSERT_TRUE(buffer.reserve(100000));
    ASSERT_EQ(stream.write(content.data(), 20000), 20000);
    stream.seek(5, IStream::kSeekSet);
    buffer.trim();
    EXPECT_EQ(buffer.getCapacity(), 24576);
    EXPECT_EQ(contents(stream), content);
    EXPECT_EQ(stream.tell(), 5);
    buffer.trim();
    EXPECT_EQ(buffer.getCapacity(), 24576) << "a block of whole steps stays as it is";

    MemoryStream empty;
    ASSERT_TRUE(empty.getStreamBuffer().reserve(100));
    empty.getStreamBuffer().trim();
    EXPECT_EQ(empty.getStreamBuffer().getCapacity(), 8192) << "nothing to keep: the block stays";

    char block[4] = {'a', 'b', 'c', 'd'};
    MemoryStream borrowed(block, 4);
    // Shrinking the size to 1 leaves three spare bytes, so trim() has something it could give back
    // and must still leave the block alone.
    ASSERT_TRUE(borrowed.setSize(1));
    borrowed.getStreamBuffer().trim();
    EXPECT_EQ(borrowed.getStreamBuffer().getCapacity(), 4) << "a borrowed block is not ours to resize";
    EXPECT_EQ(borrowed.getBuffer(), block);
}

TEST(MemoryStream, ReadsAndWritesShareOnePosition) {
    MemoryStream stream;
    EXPECT_EQ(stream.write("abc", 3), 3);
    EXPECT_EQ(stream.seek(1, IStream::kSeekSet), 1);
    // Starting at position 1, the five bytes overwrite "bc" and extend the stream by three: the
    // size becomes 1 + 5 = 6, not 3 + 5.
    EXPECT_EQ(stream.write("12345", 5), 5);
    EXPECT_EQ(stream.getSize(), 6);
    EXPECT_EQ(contents(stream), "a12345");

    EXPECT_EQ(stream.seek(2, IStream::kSeekSet), 2);
    char buffer[16] = {};
    EXPECT_EQ(stream.read(buffer, 16), 4) << "reads stop at the size";
    EXPECT_STREQ(buffer, "2345");
    EXPECT_EQ(stream.read(buffer, 16), 0);
    EXPECT_EQ(stream.tell(), 6);
}

TEST(MemoryStream, RejectsBadCountsAndWritesPastTheLargestSize) {
    MemoryStream stream;
    ASSERT_EQ(stream.write("abcd", 4), 4);
    // Back at the start there are four bytes to read, so the zero from the next read comes from
    // the negative count and not from reaching the end.
    stream.seek(0, IStream::kSeekSet);
    char buffer[4] = {};
    // The two directions report a bad count differently: read() returns 0, while write() returns
    // -1.
    EXPECT_EQ(stream.read(buffer, -1), 0);
    EXPECT_EQ(stream.write("x", -1), -1);
    EXPECT_EQ(stream.write(nullptr, 1), -1);
    // At position 4, adding a count of INT32_MAX no longer fits in 32 bits, so the check has to
    // avoid a wrapped sum that would look small.
    stream.seek(0, IStream::kSeekEnd);
    // The size would pass INT32_MAX: refused before anything is allocated or read from the source.
    EXPECT_EQ(stream.write("x", std::numeric_limits<std::int32_t>::max()), -1);
    EXPECT_EQ(stream.getSize(), 4);
    EXPECT_EQ(stream.getStreamBuffer().getCapacity(), 8192);
    EXPECT_EQ(contents(stream), "abcd");
}

// A seek lands between 0 and the size whatever the offset. The extreme offsets matter because kMax
// added to position 4 or to the size 10 would overflow 64 bits if summed before clamping.
TEST(MemoryStream, SeeksAreClampedAndUseTheWholeOffset) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t offset;
        std::int32_t mode;
        std::int64_t expected;
    };
    // Every case starts at position 4 of a 10-byte stream.
    const Case cases[] = {
        {3, IStream::kSeekSet, 3},
        {-10, IStream::kSeekCurrent, 0},
        {5, IStream::kSeekEnd, 10},
        {-3, IStream::kSeekEnd, 7},
        {2, IStream::kSeekCurrent, 6},
        {1, 7, 4},                                            // unknown mode keeps the position
        {(std::int64_t{1} << 32) + 3, IStream::kSeekSet, 10}, // not cut to 3
        {-(std::int64_t{1} << 32) + 5, IStream::kSeekSet, 0}, // not cut to 5
        {kMax, IStream::kSeekCurrent, 10},
        {kMax, IStream::kSeekEnd, 10},
        {kMin, IStream::kSeekEnd, 0},
        {kMin, IStream::kSeekCurrent, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.offset << " mode " << test.mode);
        // A new stream for each row keeps one seek from changing the starting position of the
        // next.
        MemoryStream stream;
        ASSERT_EQ(stream.write("0123456789", 10), 10);
        ASSERT_EQ(stream.seek(4, IStream::kSeekSet), 4);
        EXPECT_EQ(stream.seek(test.offset, test.mode), test.expected);
        EXPECT_EQ(stream.tell(), test.expected);
    }
}

TEST(MemoryStream, BorrowedBlockIsReadAndOverwrittenButNeverGrown) {
    char block[17] = "0123456789abcdef";
    MemoryStream stream(block, 16);
    EXPECT_FALSE(stream.getStreamBuffer().ownsBuffer());
    EXPECT_EQ(stream.getStreamBuffer().getGrowthStep(), 0);
    EXPECT_EQ(stream.getBuffer(), block);

    char buffer[17] = {};
    EXPECT_EQ(stream.read(buffer, 32), 16);
    EXPECT_STREQ(buffer, "0123456789abcdef");

    // The read left the position at 16, the end of the block, so even one byte would need growth.
    EXPECT_EQ(stream.write("x", 1), -1);
    EXPECT_EQ(stream.getSize(), 16);
    EXPECT_EQ(stream.tell(), 16);

    stream.seek(2, IStream::kSeekSet);
    EXPECT_EQ(stream.write("XY", 2), 2);
    EXPECT_STREQ(block, "01XY456789abcdef");
    // Position 15 has room for "!" but not for "?". The write is refused as a whole, with no
    // partial copy.
    stream.seek(-1, IStream::kSeekEnd);
    EXPECT_EQ(stream.write("!?", 2), -1) << "a write that would pass the end changes nothing";
    EXPECT_STREQ(block, "01XY456789abcdef");

    MemoryStream empty(block, 0);
    EXPECT_TRUE(empty.getStreamBuffer().ownsBuffer()) << "no block given: owned and empty";
    EXPECT_EQ(empty.getBuffer(), nullptr);
}

TEST(MemoryStream, WritingAtTheLargestPositionFailsWithoutOverflow) {
    char block[4] = {};
    // The size given is far larger than the four real bytes. This works only because the test
    // never reads and the write must be refused before it touches the block.
    MemoryStream stream(block, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(stream.seek(0, IStream::kSeekEnd), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(stream.write("x", 1), -1);
    EXPECT_EQ(stream.seek(1, IStream::kSeekCurrent), std::numeric_limits<std::int32_t>::max());
}

TEST(MemoryStream, SetSizeStaysWithinTheCapacityAndNeverShowsOldBytes) {
    MemoryStream stream;
    ASSERT_EQ(stream.write("abcdefgh", 8), 8);
    const std::int32_t capacity = stream.getStreamBuffer().getCapacity();
    EXPECT_FALSE(stream.setSize(capacity + 1));
    EXPECT_FALSE(stream.setSize(-1));
    EXPECT_EQ(stream.getSize(), 8);

    // The position lies beyond the new size of 2, so setSize() has to pull it back; growing again
    // later does not restore it.
    stream.seek(5, IStream::kSeekSet);
    EXPECT_TRUE(stream.setSize(2));
    EXPECT_EQ(stream.tell(), 2);
    // Bytes 2 to 5 held "cdef" before the shrink. Growing the size again must clear them instead
    // of bringing them back.
    EXPECT_TRUE(stream.setSize(6));
    EXPECT_EQ(contents(stream), std::string("ab\0\0\0\0", 6));
    EXPECT_EQ(stream.tell(), 2);

    EXPECT_TRUE(stream.setSize(capacity));
    // The check starts at 2, after the kept "ab", and covers both the old bytes and the part of
    // the block the test never wrote.
    const auto* bytes = static_cast<const unsigned char*>(stream.getBuffer());
    bool allZero = true;
    for (std::int32_t i = 2; i < capacity; ++i)
        allZero = allZero && bytes[i] == 0;
    EXPECT_TRUE(allZero) << "memory never written must read as zero";
}

TEST(MemoryStream, DetachBufferHandsOverTheValidBytes) {
    MemoryStream stream;
    ASSERT_EQ(stream.write("0123456789", 10), 10);
    GrowableBuffer taken;
    stream.detachBuffer(taken);
    // The capacity handed over is the 10 valid bytes, not the 8192 the stream had allocated.
    EXPECT_EQ(taken.capacity, 10);
    EXPECT_TRUE(taken.owned);
    EXPECT_EQ(taken.reserve, 0);
    ASSERT_NE(taken.data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(taken.data), 10), "0123456789");
    // Ownership passed to the caller with the block, so it must be released here, with
    // core_free().
    core_free(taken.data);

    EXPECT_EQ(stream.getBuffer(), nullptr);
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_EQ(stream.tell(), 0);
    EXPECT_FALSE(stream.getStreamBuffer().ownsBuffer());
    EXPECT_EQ(stream.write("x", 1), -1) << "the stream owns no block to grow any more";

    char block[4] = {'a', 'b', 'c', 'd'};
    MemoryStream borrowed(block, 4);
    borrowed.detachBuffer(taken);
    EXPECT_EQ(taken.data, block);
    // The block is still the local array, so the receiver must not free it; the owned flag is what
    // tells the two cases apart.
    EXPECT_FALSE(taken.owned);
}

// Unlike reserve(), allocate() takes the exact count without rounding to a step, and drops the
// content and position. A negative count is refused and changes nothing.
TEST(MemoryStream, AllocateResizesExactlyAndEmpties) {
    MemoryStream stream;
    ASSERT_EQ(stream.write("abc", 3), 3);
    EXPECT_TRUE(stream.allocate(100));
    EXPECT_EQ(stream.getStreamBuffer().getCapacity(), 100);
    EXPECT_EQ(stream.getSize(), 0);
    EXPECT_EQ(stream.tell(), 0);
    const std::string hundred(100, 'z');
    EXPECT_EQ(stream.write(hundred.data(), 100), 100);
    EXPECT_EQ(stream.getStreamBuffer().getCapacity(), 100) << "no growth while it fits";
    EXPECT_FALSE(stream.allocate(-1));
    EXPECT_EQ(stream.getSize(), 100);
    EXPECT_TRUE(stream.allocate(0));
    EXPECT_EQ(stream.getBuffer(), nullptr);
    EXPECT_EQ(stream.write("a", 1), 1) << "an owned stream grows again";

    char block[16] = {};
    MemoryStream borrowed(block, 16);
    EXPECT_FALSE(borrowed.allocate(10));
    EXPECT_EQ(borrowed.getSize(), 16);
    // Zero is accepted for a borrowed block because it only lets go of it. The stream still owns
    // nothing afterwards, so a later allocate(10) fails.
    EXPECT_TRUE(borrowed.allocate(0));
    EXPECT_EQ(borrowed.getSize(), 0);
    EXPECT_EQ(borrowed.getBuffer(), nullptr);
    EXPECT_FALSE(borrowed.allocate(10));
}

TEST(MemoryStream, AnswersItsStreamFacesAndItself) {
    auto* stream = new MemoryStream;
    IUnknown* object = static_cast<RefCounted*>(stream);
    struct Case {
        UID iid;
        void* expected;
    };
    // Results are compared as void*, so each expected pointer is first cast to its exact
    // interface; with several bases those addresses can differ.
    const Case cases[] = {
        {IStream::iid, static_cast<IStream*>(stream)},
        {IMemoryStream::iid, static_cast<IMemoryStream*>(stream)},
        {IUnknown::iid, object},
    };
    // Counts the creator's reference plus one for each successful lookup, so the releases at the
    // end can be checked one by one.
    std::int32_t references = 1;
    for (const Case& test : cases) {
        void* out = nullptr;
        EXPECT_EQ(stream->queryInterface(test.iid, &out), kResultOk);
        EXPECT_EQ(out, test.expected);
        ++references;
    }
    // Starts as a non-null dummy so the test can see that a failed lookup clears the pointer. The
    // failure adds no reference, so the count is not raised.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(stream->queryInterface(UID(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), &out), kNoInterface);
    EXPECT_EQ(out, nullptr);

    IStream* face = queryInterface<IStream>(object);
    ++references;
    EXPECT_EQ(face->write("ab", 2), 2);
    EXPECT_EQ(stream->getSize(), 2);
    // Four lookups brought the count to 5; the loop expects 4, 3, 2, 1. The last release returns 0
    // and ends the object, so nothing may use it after that.
    while (references > 1)
        EXPECT_EQ(stream->release(), --references);
    EXPECT_EQ(stream->release(), 0);
}

TEST(MemoryStreamBuffer, MovesItsBlockByValue) {
    MemoryStreamBuffer first;
    ASSERT_EQ(first.write("hello", 5), 5);
    first.seek(1, IStream::kSeekSet);

    MemoryStreamBuffer second(std::move(first));
    EXPECT_EQ(second.getSize(), 5);
    EXPECT_EQ(second.tell(), 1);
    char buffer[8] = {};
    // The position moved along with the block, so reading resumes at 1 and yields four of the five
    // bytes.
    EXPECT_EQ(second.read(buffer, 8), 4);
    EXPECT_STREQ(buffer, "ello");
    EXPECT_EQ(first.getBuffer(), nullptr);
    // The moved-from buffer has no block and does not start a new one, just like a stream after
    // detachBuffer().
    EXPECT_EQ(first.write("x", 1), -1);

    MemoryStreamBuffer third;
    ASSERT_EQ(third.write("old", 3), 3);
    third = std::move(second); // frees third's own block
    EXPECT_EQ(std::string(static_cast<const char*>(third.getBuffer()), 5), "hello");
}

} // namespace
} // namespace tz
