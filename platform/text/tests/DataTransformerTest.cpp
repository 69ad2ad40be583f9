/*
 * These tests drive the base64, hex and zlib transformers, once straight through their transform
 * and finish calls and once behind a transform stream that feeds them from, or into, another
 * stream. The helpers split input into pieces of a chosen size, because a transformer has to carry
 * an unfinished group over from one call to the next. A run is a series of writes or transforms
 * closed by one completion, which hands out the held-back tail and reports faults that show only
 * at the end. After a failure nothing more is accepted until a reset. The in-memory stream also
 * counts references, so that tests can check that the code under test returns what it took.
 */
#include "platform/text/DataTransformer.h"

#include "platform/text/tests/TextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tz {
namespace {

using texttest::Ref;

/** A byte stream over a std::string; it takes at most `limit` bytes in all when writing. */
class StringStream final : public IStream {
public:
    // The limit counts the starting content too, so it must not be below that content's size:
    // write subtracts one from the other without a sign.
    explicit StringStream(std::string content = {}, std::size_t limit = std::string::npos)
        : content(std::move(content)), limit(limit) {}

    // With no further interface on offer, the code under test has just the plain stream calls to
    // work with.
    tresult queryInterface(const UID&, void** out) override {
        *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return ++count; }
    // Reaching zero deletes nothing, since the tests create this object as a local variable. A
    // correct user leaves the count at 1, where it started.
    std::int32_t release() override { return --count; }

    // A short count means the content has run out, and 0 means the end. With 8 bytes of content, a
    // read of 1000 returns 8 and the next one 0. The size must not be negative, as the cast would
    // turn it into a huge number.
    std::int32_t read(void* destination, std::int32_t size) override {
        const std::size_t n = std::min(content.size() - readPosition, static_cast<std::size_t>(size));
        std::copy_n(content.data() + readPosition, n, static_cast<char*>(destination));
        readPosition += n;
        return static_cast<std::int32_t>(n);
    }
    // Stores what fits and returns that count, so a full target shows as a short write and not as
    // an error code. With a limit of 3 and nothing stored, a write of 4 bytes stores 3 and returns
    // 3.
    std::int32_t write(const void* source, std::int32_t size) override {
        const std::size_t room = limit == std::string::npos ? std::string::npos : limit - content.size();
        const std::size_t n = std::min(room, static_cast<std::size_t>(size));
        content.append(static_cast<const char*>(source), n);
        return static_cast<std::int32_t>(n);
    }
    // This is the length written so far; the place of the next read is kept apart in readPosition.
    std::int64_t tell() override { return static_cast<std::int64_t>(content.size()); }
    bool isSeekable() const override { return false; }
    std::int64_t seek(std::int64_t, std::int32_t) override { return tell(); }

    std::string content;
    std::size_t limit;
    // Stays at or below content.size(), because read advances it by no more than what is left. The
    // subtraction in read relies on that.
    std::size_t readPosition = 0;
    std::int32_t count = 1; // lives on the stack; the count only shows that streams give back what they take
};

// The Ref takes over the reference the factory returns. For an unknown class or mode it holds
// null, so tests that go on to use the result with doubtful arguments must check it first.
Ref<IDataTransformer> make(const UID& id, std::int32_t mode) {
    return Ref<IDataTransformer>(ZorvCreateDataTransformer(id, mode));
}

/** Runs input through a writing transform stream, written in pieces of `piece` bytes; answers whether
    every write and the completion succeeded, with the target's content in output. */
bool transformThroughStream(const UID& id, std::int32_t mode, const std::string& input, std::string& output,
                            std::size_t piece = 0) {
    StringStream target;
    // Declared before the stream, and so destroyed after it: the stream uses this transformer
    // through a plain pointer given at creation.
    auto transformer = make(id, mode);
    bool ok = true;
    {
        // The inner block ends the stream's life before the target's count is checked. With the
        // stream still alive, its own reference to the target would still be counted.
        Ref<ITransformStream> stream(
            ZorvCreateTransformStream(&target, transformer.get(), ITransformStream::kWriting));
        // Zero asks for one write of the whole input. The lower bound of 1 keeps the loop's step
        // above zero.
        if (piece == 0) piece = std::max<std::size_t>(input.size(), 1);
        for (std::size_t at = 0; at < input.size() && ok; at += piece) {
            const auto n = static_cast<std::int32_t>(std::min(piece, input.size() - at));
            // A write answers how many input bytes it took, not how many came out. Encoding "fo"
            // returns 2 even while nothing has reached the target.
            ok = stream->write(input.data() + at, n) == n;
        }
        // The completion stands first so that it runs even after a failed write. With the operands
        // swapped, a failure would skip it.
        ok = stream->complete() && ok;
    }
    EXPECT_EQ(target.count, 1) << "the stream must release its target";
    // Replaces the caller's string, also when the run failed, so the malformed-text test can look
    // at what got through. zlibRun, by contrast, appends.
    output = target.content;
    return ok;
}

// The bytes need a std::string because one vector holds a zero byte. The two encoded forms are
// plain text and can end at their terminator.
struct Vector {
    std::string bytes;
    const char* base64;
    const char* hex;
};

// RFC 4648 test vectors, with bytes that need all 8 bits and both ends of the alphabet.
const Vector kVectors[] = {
    {"", "", ""},
    {"f", "Zg==", "66"},
    {"fo", "Zm8=", "666F"},
    {"foo", "Zm9v", "666F6F"},
    {"foob", "Zm9vYg==", "666F6F62"},
    {"fooba", "Zm9vYmE=", "666F6F6261"},
    {"foobar", "Zm9vYmFy", "666F6F626172"},
    {"\xFB\xFF\xBF", "+/+/", "FBFFBF"},
    {std::string("\x00\x01\xFE", 3), "AAH+", "0001FE"},
};

// Each vector is run in both directions. For "fo", the bits of 66 6F fall into the groups 25, 38
// and 60, the last filled up with two zero bits, which are the letters Z, m and 8; one "="
// completes the four. The bytes FB FF BF give 62, 63, 62, 63 and so reach the last two letters,
// "+" and "/".
TEST(DataTransformer, EncodesAndDecodesKnownVectors) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.base64);
        const std::string& bytes = v.bytes;
        std::string out;
        EXPECT_TRUE(transformThroughStream(kBase64TransformerID, IDataTransformer::kEncode, bytes, out));
        EXPECT_EQ(out, v.base64);
        EXPECT_TRUE(transformThroughStream(kBase64TransformerID, IDataTransformer::kDecode, v.base64, out));
        EXPECT_EQ(out, bytes);
        EXPECT_TRUE(transformThroughStream(kHexTransformerID, IDataTransformer::kEncode, bytes, out));
        EXPECT_EQ(out, v.hex);
        EXPECT_TRUE(transformThroughStream(kHexTransformerID, IDataTransformer::kDecode, v.hex, out));
        EXPECT_EQ(out, bytes);
    }
}

// A cut may fall inside a three-byte group, a four-letter group or a pair of hex digits, and the
// result must not show it. The one-piece encodings serve as the reference for encoding and as the
// input for decoding.
TEST(DataTransformer, GivesTheSameResultHoweverTheInputIsSplit) {
    std::string bytes;
    // The factor 37 is odd, so the first 256 rounds produce every byte value once. The 300 bytes
    // form 100 whole groups, which makes 400 base64 characters without padding and 600 hex digits.
    for (int i = 0; i < 300; ++i)
        bytes.push_back(static_cast<char>(i * 37 + 11));
    std::string whole;
    ASSERT_TRUE(transformThroughStream(kBase64TransformerID, IDataTransformer::kEncode, bytes, whole));
    std::string hexWhole;
    ASSERT_TRUE(transformThroughStream(kHexTransformerID, IDataTransformer::kEncode, bytes, hexWhole));
    // A piece of 3 fits the encoder's groups and a piece of 4 the base64 decoder's. The sizes 1, 5
    // and 7 cut across both, and across hex pairs as well.
    for (std::size_t piece : {1u, 2u, 3u, 4u, 5u, 7u, 64u}) {
        SCOPED_TRACE(piece);
        std::string out;
        EXPECT_TRUE(
            transformThroughStream(kBase64TransformerID, IDataTransformer::kEncode, bytes, out, piece));
        EXPECT_EQ(out, whole);
        EXPECT_TRUE(
            transformThroughStream(kBase64TransformerID, IDataTransformer::kDecode, whole, out, piece));
        EXPECT_EQ(out, bytes);
        EXPECT_TRUE(
            transformThroughStream(kHexTransformerID, IDataTransformer::kDecode, hexWhole, out, piece));
        EXPECT_EQ(out, bytes);
    }
}

TEST(DataTransformer, DecodingSkipsWhiteSpaceAndAcceptsMissingPaddingAndLowerCaseHex) {
    // Without padding, the number of left-over letters tells the length: the two in "Yg" carry one
    // byte and the three in "YmE" carry two. No expected value holds a zero byte, so C strings are
    // enough here.
    const struct {
        const UID* id;
        const char* text;
        const char* bytes;
    } cases[] = {
        {&kBase64TransformerID, " Zm9v\r\nYmFy\t\n", "foobar"},
        {&kBase64TransformerID, "Zm9vYg", "foob"},
        {&kBase64TransformerID, "Zm9vYmE", "fooba"},
        {&kBase64TransformerID, "Zg==\n", "f"},
        {&kHexTransformerID, "de AD\nbE eF", "\xDE\xAD\xBE\xEF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        EXPECT_TRUE(transformThroughStream(*c.id, IDataTransformer::kDecode, c.text, out));
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(DataTransformer, MalformedTextFailsAndKeepsOnlyWhatCameBefore) {
    // The third column shows that whole groups already decoded stay in the target, while a group
    // with a fault in it gives nothing. In "Zh==" the h is 33, binary 100001; its top two bits
    // finish the byte "f" and the lower four are not zero, so the group is refused. "Zg==Zm9v"
    // still yields "f", since the padded group was complete before the extra text. In "ABC" the
    // pair AB has become a byte, and the lone C is refused.
    const struct {
        const UID* id;
        const char* text;
        const char* before; // what reached the target before the fault showed
    } cases[] = {
        {&kBase64TransformerID, "Zm9v!", "foo"},
        {&kBase64TransformerID, "Zm9vY", "foo"},    // one character cannot make a byte
        {&kBase64TransformerID, "Z===", ""},        // padding too early
        {&kBase64TransformerID, "=Zm9", ""},        // padding first
        {&kBase64TransformerID, "Zg=", ""},         // padding cut short
        {&kBase64TransformerID, "Zg=a", ""},        // a character after padding
        {&kBase64TransformerID, "Zg==Zm9v", "f"},   // data after the end
        {&kBase64TransformerID, "Zh==", ""},        // bits below the byte not zero
        {&kBase64TransformerID, "Zm9\xC3\xA9", ""}, // not ASCII
        {&kHexTransformerID, "0G", ""},
        {&kHexTransformerID, "ABC", "\xAB"},
        {&kHexTransformerID, "-1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        // The result covers the completion too. Some faults, such as the single letter left over
        // in "Zm9vY", cannot be known until the input ends.
        EXPECT_FALSE(transformThroughStream(*c.id, IDataTransformer::kDecode, c.text, out));
        EXPECT_EQ(out, c.before);
    }
    // A zero byte inside the text.
    std::string out;
    // The explicit length of 4 is needed: made from the bare literal, the string would end at the
    // zero byte and the decoder would see just "Zm".
    EXPECT_FALSE(transformThroughStream(kBase64TransformerID, IDataTransformer::kDecode,
                                        std::string("Zm\0v", 4), out));
}

// Failure is a lasting state: "41" is good hex, yet it is refused after "zz" and adds nothing to
// out. After the reset the same two digits are taken and give 0x41, the letter A.
TEST(DataTransformer, StaysFailedUntilReset) {
    auto transformer = make(kHexTransformerID, IDataTransformer::kDecode);
    std::string out;
    EXPECT_FALSE(transformer->transform("zz", 2, out));
    EXPECT_TRUE(transformer->hasFailed());
    EXPECT_FALSE(transformer->transform("41", 2, out));
    EXPECT_EQ(out, "");
    transformer->reset();
    EXPECT_TRUE(transformer->transform("41", 2, out));
    EXPECT_TRUE(transformer->finish(out));
    EXPECT_EQ(out, "A");
}

// Creation answers null for an id that is no transformer class, even if it is a valid interface
// id, and for a mode that is neither encode nor decode.
TEST(DataTransformer, MakesOnlyKnownClassesAndModes) {
    EXPECT_EQ(make(UID(), IDataTransformer::kEncode), nullptr);
    EXPECT_EQ(make(ITransformStream::iid, IDataTransformer::kDecode), nullptr);
    EXPECT_EQ(make(kBase64TransformerID, 2), nullptr);
    EXPECT_EQ(make(kHexTransformerID, -1), nullptr);
    auto transformer = make(kBase64TransformerID, IDataTransformer::kEncode);
    // An assertion and not an expectation, because the lines below dereference the pointer.
    ASSERT_NE(transformer, nullptr);
    EXPECT_EQ(transformer->getClassID(), kBase64TransformerID);
    EXPECT_EQ(transformer->getMode(), IDataTransformer::kEncode);

    StringStream target;
    // A refused creation must leave no reference behind on the target, which the count checked at
    // the end confirms.
    EXPECT_EQ(ZorvCreateTransformStream(nullptr, transformer.get(), ITransformStream::kWriting), nullptr);
    EXPECT_EQ(ZorvCreateTransformStream(&target, nullptr, ITransformStream::kWriting), nullptr);
    EXPECT_EQ(ZorvCreateTransformStream(&target, transformer.get(), 2), nullptr);
    EXPECT_EQ(target.count, 1);
}

TEST(TransformStream, ReleasingCompletesTheOutput) {
    StringStream target;
    auto transformer = make(kBase64TransformerID, IDataTransformer::kEncode);
    // Held as a plain pointer so that the test itself decides when the last reference goes.
    ITransformStream* stream =
        ZorvCreateTransformStream(&target, transformer.get(), ITransformStream::kWriting);
    EXPECT_EQ(stream->write("fo", 2), 2);
    // Two bytes do not fill a group of three, so they wait in the transformer. The position of 2
    // counts input taken, not the characters delivered.
    EXPECT_EQ(target.content, "");
    EXPECT_EQ(stream->tell(), 2);
    // Dropping the last reference completes the output: the pending "fo" leaves as "Zm8=", and the
    // stream gives back its reference to the target.
    stream->release();
    EXPECT_EQ(target.content, "Zm8=");
    EXPECT_EQ(target.count, 1);
}

TEST(TransformStream, FailsWhenTheTargetTakesTooLittle) {
    StringStream target({}, 3);
    auto transformer = make(kHexTransformerID, IDataTransformer::kEncode);
    Ref<ITransformStream> stream(
        ZorvCreateTransformStream(&target, transformer.get(), ITransformStream::kWriting));
    // Two bytes become the four digits "6162", of which the target takes three. The stream answers
    // -1 here instead of a short count, and stays failed for the later write and the completion.
    EXPECT_EQ(stream->write("ab", 2), -1);
    EXPECT_TRUE(stream->hasFailed());
    EXPECT_EQ(stream->write("c", 1), -1);
    EXPECT_FALSE(stream->complete());
}

TEST(TransformStream, WritesNothingAfterCompletionAndCannotBeReadWhenWriting) {
    StringStream target;
    auto transformer = make(kHexTransformerID, IDataTransformer::kEncode);
    Ref<ITransformStream> stream(
        ZorvCreateTransformStream(&target, transformer.get(), ITransformStream::kWriting));
    // Completing without any input is a success. It closes the stream for writing, so the next
    // write is refused rather than starting new output.
    EXPECT_TRUE(stream->complete());
    EXPECT_EQ(stream->write("a", 1), -1);
    char buffer[4];
    EXPECT_EQ(stream->read(buffer, 4), 0);
    EXPECT_FALSE(stream->isSeekable());
}

// Here the stream pulls from its source and hands out decoded bytes. The large case decodes 26668
// characters to 20000 bytes through a buffer of 1000, which is no multiple of three, so decoded
// groups straddle the ends of reads.
TEST(TransformStream, ReadsTransformedContent) {
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big.push_back(static_cast<char>(i % 251));
    std::string encoded;
    ASSERT_TRUE(transformThroughStream(kBase64TransformerID, IDataTransformer::kEncode, big, encoded));

    const struct {
        std::string source;
        std::string expected;
        bool failed;
    } cases[] = {
        {"Zm9vYmE=", "fooba", false}, {"", "", false},        {encoded, big, false},
        {"Zm9vY*Fy", "foo", true},    {"Zm9vY", "foo", true},
    };
    for (const auto& c : cases) {
        // Cut to 16 characters, so that a failure in the large case does not print its whole
        // source.
        SCOPED_TRACE(c.source.substr(0, 16));
        StringStream source(c.source);
        auto transformer = make(kBase64TransformerID, IDataTransformer::kDecode);
        Ref<ITransformStream> stream(
            ZorvCreateTransformStream(&source, transformer.get(), ITransformStream::kReading));
        std::string got;
        char buffer[1000];
        // The loop stops at zero and at a negative result alike, so the end of the data and a
        // fault are told apart afterwards by hasFailed.
        for (std::int32_t n; (n = stream->read(buffer, sizeof(buffer))) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
        // In the failing cases the "foo" decoded before the fault is still delivered.
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(stream->hasFailed(), c.failed);
        EXPECT_EQ(stream->complete(), !c.failed);
        EXPECT_EQ(stream->write("x", 1), -1);
    }
}

// ---- zlib ------------------------------------------------------------------------------------------------

/** Runs input through a fresh zlib transformer in mode, in pieces of piece bytes; false when a step failed.
 */
bool zlibRun(std::int32_t mode, const std::string& input, std::string& output, std::size_t piece = 7,
             std::int64_t limit = IZlibTransformer::kDefaultOutputLimit, float level = 0.5f) {
    // Works on the transformer directly, without a stream. Output is appended to what the caller
    // passes in, and what came out before a failure stays there.
    auto transformer = make(kZlibTransformerID, mode);
    // The zlib settings sit behind a second interface of the same object. The Ref owns the
    // reference that the query adds and gives it back at the end.
    Ref<IZlibTransformer> settings(queryInterface<IZlibTransformer>(transformer.get()));
    if (!settings) return false;
    // Both settings come before any input, since a level set after the first transform would not
    // apply to the stream already begun.
    settings->setOutputLimit(limit);
    settings->setCompressionLevel(level);
    // The piece must be above zero, or a non-empty input would loop for ever. An empty input skips
    // the loop and goes straight to finish.
    for (std::size_t done = 0; done < input.size(); done += piece) {
        const auto n = static_cast<std::int32_t>(std::min(piece, input.size() - done));
        if (!transformer->transform(input.data() + done, n, output)) return false;
    }
    return transformer->finish(output);
}

// Gives the same bytes in each run, since the seed is fixed. Every third byte is the letter "a"
// and the others come from bits 16 to 23 of the seed, so the data is neither uniform nor plain
// noise.
std::string sampleBytes(std::size_t size) {
    std::string bytes;
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        // The product is meant to wrap at 32 bits, which is well defined for an unsigned type.
        seed = seed * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(i % 3 == 0 ? 'a' : (seed >> 16) & 0xFF));
    }
    return bytes;
}

TEST(ZlibTransformer, CompressesToAZlibStreamThatInflatesBack) {
    // The same piece size serves both directions, so the compressed bytes arrive split as well. In
    // the third case the compressor gets four pieces of 65536 and a last one of 37856.
    const struct {
        const char* what;
        std::string input;
        std::size_t piece;
    } cases[] = {
        {"empty", "", 1},
        {"short text in single bytes", "{\"id\":\"Subscribe\"}", 1},
        {"repetitive, in large pieces", std::string(300000, 'x'), 65536},
        {"mixed bytes, in odd pieces", sampleBytes(100000), 777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string compressed;
        ASSERT_TRUE(zlibRun(IDataTransformer::kEncode, c.input, compressed, c.piece));
        // Guards the header access below. Even an empty input has to give a stream with its two
        // header bytes.
        ASSERT_GE(compressed.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x78); // deflate with a 32 KiB window
        std::string inflated;
        ASSERT_TRUE(zlibRun(IDataTransformer::kDecode, compressed, inflated, c.piece));
        EXPECT_EQ(inflated, c.input);
    }
}

// A level of 0.6 means zlib's level 6 and shows as 0x9C. Values outside the range are held to its
// ends: 7.0 shows the same class as 1.0, and -1.0 the lowest class, not the 0x9C of zlib's own
// default level.
TEST(ZlibTransformer, LevelIsTenthsOfZlibLevels) {
    // The second header byte records zlib's level class: 0x01 levels 0-1, 0x5E 2-5, 0x9C 6, 0xDA 7-9.
    const struct {
        float level;
        unsigned char flags;
    } cases[] = {{0.1f, 0x01}, {0.5f, 0x5E}, {0.6f, 0x9C}, {1.0f, 0xDA}, {7.0f, 0xDA}, {-1.0f, 0x01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        std::string compressed;
        ASSERT_TRUE(zlibRun(IDataTransformer::kEncode, "level", compressed, 5,
                            IZlibTransformer::kDefaultOutputLimit, c.level));
        EXPECT_EQ(static_cast<unsigned char>(compressed[1]), c.flags);
    }
    // A fresh transformer is needed to see the defaults, because zlibRun overwrites both settings.
    auto transformer = make(kZlibTransformerID, IDataTransformer::kEncode);
    Ref<IZlibTransformer> settings(queryInterface<IZlibTransformer>(transformer.get()));
    ASSERT_TRUE(settings);
    EXPECT_FLOAT_EQ(settings->getCompressionLevel(), 0.5f);
    EXPECT_EQ(settings->getOutputLimit(), 64 * 1024 * 1024);
}

// Changing the level must neither disturb the stream being written nor get lost. The first stream
// keeps the 0x5E of the default 0.5 and inflates to both pieces; the second shows the 0xDA of
// level 1.0.
TEST(ZlibTransformer, ALevelSetMidStreamWaitsForTheNextStream) {
    auto compressor = make(kZlibTransformerID, IDataTransformer::kEncode);
    Ref<IZlibTransformer> settings(queryInterface<IZlibTransformer>(compressor.get()));
    ASSERT_TRUE(settings);
    std::string first;
    ASSERT_TRUE(compressor->transform("abc", 3, first));
    settings->setCompressionLevel(1.0f);
    ASSERT_TRUE(compressor->transform("def", 3, first));
    ASSERT_TRUE(compressor->finish(first));
    std::string inflated;
    ASSERT_TRUE(zlibRun(IDataTransformer::kDecode, first, inflated));
    EXPECT_EQ(inflated, "abcdef");
    EXPECT_EQ(static_cast<unsigned char>(first[1]), 0x5E);

    std::string second;
    // No reset stands between the two streams: a successful finish leaves the transformer ready to
    // begin another, and the new level takes effect there.
    ASSERT_TRUE(compressor->transform("ghi", 3, second));
    ASSERT_TRUE(compressor->finish(second));
    EXPECT_EQ(static_cast<unsigned char>(second[1]), 0xDA);
}

// Each bad input comes from one good stream or replaces it, and the run as a whole must report
// failure, whichever of transform or finish notices.
TEST(ZlibTransformer, RefusesBadStreamsWhole) {
    std::string good;
    ASSERT_TRUE(zlibRun(IDataTransformer::kEncode, std::string(5000, 'q'), good));
    std::string corrupt = good;
    // The exclusive or flips four bits, so the byte is sure to change whatever it was.
    corrupt[good.size() / 2] = static_cast<char>(corrupt[good.size() / 2] ^ 0x55);
    std::string badCheck = good;
    // A zlib stream ends in a four-byte check value over the plain data. Flipping one bit there
    // leaves the compressed data itself intact, so just the comparison can fail.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);

    // The truncated case loses three of the four check bytes: the data is there in full, yet the
    // stream has not ended. The last case sets the limit one byte below the 5000 that the stream
    // inflates to.
    const struct {
        const char* what;
        std::string input;
        std::int64_t limit;
    } cases[] = {
        {"not zlib", "plain text", IZlibTransformer::kDefaultOutputLimit},
        {"corrupt", corrupt, IZlibTransformer::kDefaultOutputLimit},
        {"bad check value", badCheck, IZlibTransformer::kDefaultOutputLimit},
        {"truncated", good.substr(0, good.size() - 3), IZlibTransformer::kDefaultOutputLimit},
        {"bytes after the end", good + "x", IZlibTransformer::kDefaultOutputLimit},
        {"output beyond the limit", good, 4999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        EXPECT_FALSE(zlibRun(IDataTransformer::kDecode, c.input, output, 100, c.limit));
    }
    std::string output;
    EXPECT_TRUE(zlibRun(IDataTransformer::kDecode, good, output, 100, 5000)); // the limit itself is allowed
}

TEST(ZlibTransformer, StopsABombAtTheDefaultLimit) {
    // 64 MiB and one more byte of zeros shrink to about 64 KiB.
    auto compressor = make(kZlibTransformerID, IDataTransformer::kEncode);
    // One block is fed in 64 times, so the test does not need the full 64 MiB of input in memory
    // at once.
    const std::string zeros(1024 * 1024, '\0');
    std::string bomb;
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(compressor->transform(zeros.data(), static_cast<std::int32_t>(zeros.size()), bomb));
    // The length of 1 takes in the terminating zero of the empty literal. That is the one byte
    // beyond 64 MiB which pushes the output over the limit.
    ASSERT_TRUE(compressor->transform("", 1, bomb));
    ASSERT_TRUE(compressor->finish(bomb));
    ASSERT_LT(bomb.size(), 200u * 1024u);

    auto inflater = make(kZlibTransformerID, IDataTransformer::kDecode);
    std::string output;
    // Either step may be the one that refuses, so the pair is tested together; finish is not
    // called once transform has failed.
    EXPECT_FALSE(inflater->transform(bomb.data(), static_cast<std::int32_t>(bomb.size()), output) &&
                 inflater->finish(output));
    // Output made before the refusal may remain, but no more than the limit allows.
    EXPECT_LE(output.size(), static_cast<std::size_t>(IZlibTransformer::kDefaultOutputLimit));
}

TEST(ZlibTransformer, ResetStartsANewStream) {
    auto inflater = make(kZlibTransformerID, IDataTransformer::kDecode);
    std::string first, second;
    ASSERT_TRUE(zlibRun(IDataTransformer::kEncode, "first", first));
    ASSERT_TRUE(zlibRun(IDataTransformer::kEncode, "second", second));
    std::string output;
    EXPECT_FALSE(inflater->transform("junk", 4, output));
    inflater->reset();
    // The reset clears the failure left by the junk. Between the two good streams none is needed,
    // as finish itself makes room for the next, and both texts are appended to the same output.
    for (const std::string* stream : {&first, &second}) {
        ASSERT_TRUE(inflater->transform(stream->data(), static_cast<std::int32_t>(stream->size()), output));
        ASSERT_TRUE(inflater->finish(output));
    }
    EXPECT_EQ(output, "firstsecond");
}

// One stream and one transformer serve two targets in turn. Each message must become a zlib stream
// of its own that inflates without the other.
TEST(TransformStream, ServesManyTargetsThroughAttachAndReset) {
    auto transformer = make(kZlibTransformerID, IDataTransformer::kEncode);
    StringStream first;
    Ref<ITransformStream> stream(
        ZorvCreateTransformStream(&first, transformer.get(), ITransformStream::kWriting));
    void* byOtherName = nullptr;
    // A second id answers the same interface at the same address.
    ASSERT_EQ(stream->queryInterface(ITransformStream::iid2, &byOtherName), kResultOk);
    EXPECT_EQ(byOtherName, static_cast<void*>(stream.get()));
    // Gives back the reference that the query added. The Ref still holds the one from creation.
    stream->release();

    const std::string texts[] = {"one message", "another message"};
    StringStream second;
    StringStream* targets[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        // The first target was already attached at creation, so just the second needs attaching.
        if (i > 0) stream->attachTarget(targets[i]);
        ASSERT_EQ(stream->write(texts[i].data(), static_cast<std::int32_t>(texts[i].size())),
                  static_cast<std::int32_t>(texts[i].size()));
        // The order matters: completing writes the tail of the zlib stream while the target is
        // still there, the reset lifts the ban on writing after completion, and then the target is
        // let go.
        ASSERT_TRUE(stream->complete());
        stream->reset();
        stream->detachTarget();
        std::string inflated;
        ASSERT_TRUE(zlibRun(IDataTransformer::kDecode, targets[i]->content, inflated));
        EXPECT_EQ(inflated, texts[i]);
    }
    EXPECT_EQ(stream->write("x", 1), -1); // no target
    // The stream is still alive here, so the counts show that detaching alone returns the
    // references.
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 1);
}

} // namespace
} // namespace tz
