/*
 * Checks how StreamOutput gathers bytes and passes them to a MemoryStream. Bytes go in through
 * room and commit, put or append, and stay gathered until flushIfFull finds a block's worth or
 * flush forces them out; the tests compare the stream's content around those calls. Two tests
 * follow the stream's capacity as it grows under such writes, and the last one checks that a
 * failure is final.
 */
#include "foundation/storage/archive/StreamOutput.h"

#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

using archivetest::bytesOf;

// room hands out space for the size asked for, and commit takes the position one past the last
// byte written, so the copy has to stand between the two calls.
void putText(StreamOutput& out, const std::string& text) {
    char* to = out.room(text.size());
    std::memcpy(to, text.data(), text.size());
    out.commit(to + text.size());
}

TEST(StreamOutput, HandsBytesOnOnceABlockHasGathered) {
    MemoryStream stream;
    StreamOutput out(*stream.asStream());
    putText(out, "abc");
    out.put('d');
    EXPECT_TRUE(out.flushIfFull());
    EXPECT_EQ(bytesOf(stream), "") << "less than a block stays gathered";

    // Four bytes are gathered already, so this block takes the total past kFlushSize, and all of
    // it goes out, not just one block's worth.
    const std::string block(StreamOutput::kFlushSize, 'x');
    putText(out, block);
    EXPECT_TRUE(out.flushIfFull());
    EXPECT_EQ(bytesOf(stream), "abcd" + block);

    const std::string large(5 * StreamOutput::kFlushSize, 'y'); // more than the buffer holds: it grows
    out.append(large.data(), large.size());
    putText(out, "end");
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(bytesOf(stream), "abcd" + block + large + "end");
    EXPECT_FALSE(out.hasFailed());
}

TEST(StreamOutput, MemoryStreamsDoubleWhenTheyGrow) {
    // Documents are large: doubling copies half as much as the stream's own steps of a half.
    MemoryStream stream;
    StreamOutput out(*stream.asStream());
    const std::string block(StreamOutput::kFlushSize, 'x');
    std::string written;
    std::int32_t capacity = 0;
    for (int i = 0; i < 12; ++i) {
        putText(out, block);
        written += block;
        ASSERT_TRUE(out.flushIfFull());
        const std::int32_t now = stream.getStreamBuffer().getCapacity();
        if (now != capacity && capacity > 0) {
            EXPECT_EQ(now, 2 * capacity);
        }
        capacity = now;
    }
    // Twelve blocks do not fit in 8 and do fit in 16, so doubling ends there.
    EXPECT_EQ(capacity, 16 * static_cast<std::int32_t>(StreamOutput::kFlushSize));
    EXPECT_EQ(bytesOf(stream), written);
}

TEST(StreamOutput, LargeMemoryStreamsQuadrupleAndGiveBackWhatTheyDoNotHold) {
    MemoryStream stream;
    const std::string block(StreamOutput::kFlushSize, 'x');
    // Three blocks past kQuadrupleFrom force one more growth, the one that multiplies by four.
    const auto blocks = static_cast<int>(StreamOutput::kQuadrupleFrom / StreamOutput::kFlushSize) + 3;
    std::string written;
    std::vector<std::int32_t> capacities;
    {
        // The output has a scope of its own because its end trims the stream's buffer; the
        // capacities recorded inside show the growth before that.
        StreamOutput out(*stream.asStream());
        for (int i = 0; i < blocks; ++i) {
            putText(out, block);
            written += block;
            ASSERT_TRUE(out.flushIfFull());
            const std::int32_t now = stream.getStreamBuffer().getCapacity();
            if (capacities.empty() || capacities.back() != now) capacities.push_back(now);
        }
        ASSERT_TRUE(out.flush());
    }
    ASSERT_GE(capacities.size(), 2u);
    EXPECT_EQ(capacities[capacities.size() - 2], StreamOutput::kQuadrupleFrom);
    EXPECT_EQ(capacities.back(), 4 * StreamOutput::kQuadrupleFrom);
    EXPECT_EQ(stream.getStreamBuffer().getCapacity(), static_cast<std::int32_t>(written.size()))
        << "what the block does not hold is given back when the output goes";
    EXPECT_EQ(bytesOf(stream), written);
}

TEST(StreamOutput, AfterAFailureNothingMoreReachesTheStream) {
    struct Case {
        const char* what;
        bool shortWrite; // else the writer gives up by itself
    };
    for (const Case test : {Case{"short write", true}, Case{"writer gave up", false}}) {
        SCOPED_TRACE(test.what);
        // Room for one block and ten bytes more: the first flush fits, the second brings 8 +
        // kFlushSize bytes and does not. The ten dashes must survive, so nothing of the refused
        // write may be stored.
        std::string target(StreamOutput::kFlushSize + 10, '-');
        MemoryStream owned;
        MemoryStream borrowed(target.data(), static_cast<std::int32_t>(target.size())); // never grows
        MemoryStream& stream = test.shortWrite ? borrowed : owned;
        StreamOutput out(*stream.asStream());
        const std::string first(StreamOutput::kFlushSize, 'a');
        putText(out, first);
        EXPECT_TRUE(out.flushIfFull());
        putText(out, "gathered");
        if (test.shortWrite) {
            putText(out, std::string(StreamOutput::kFlushSize, 'b'));
            EXPECT_FALSE(out.flushIfFull());
        } else {
            EXPECT_FALSE(out.fail());
        }
        EXPECT_TRUE(out.hasFailed());
        // Writing after a failure stays allowed: room must still give memory to copy into, but the
        // bytes go nowhere.
        putText(out, std::string(StreamOutput::kFlushSize, 'c'));
        EXPECT_FALSE(out.flushIfFull());
        EXPECT_FALSE(out.flush());
        const std::string written = test.shortWrite ? target.substr(0, first.size() + 10) : bytesOf(stream);
        EXPECT_EQ(written, first + (test.shortWrite ? std::string(10, '-') : ""));
    }
}

} // namespace
} // namespace tz
