/*
 * Checks a text streamer by running it over an in-memory byte stream and comparing whole results:
 * the lines it reads or the exact bytes it writes. Reading tests fill the stream first, wrap it
 * with reader() and drain it with readLines(); writing tests create a writer and look at the
 * stream's content afterwards. The stream's public fields are the state shared between a test and
 * the streamer, so a test sets them before the streamer makes the calls they influence.
 */
#include "platform/text/TextStreamer.h"

#include "platform/base/Counted.h"
#include "platform/text/tests/TextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

using texttest::makeText;
using texttest::Ref;
using texttest::utf8Of;

/** A byte stream in memory. It can hand out at most readStep bytes per read (so that line ends fall on the
    edges of reads), stop taking bytes after writeLimit, or produce endless 'x' bytes. */
class MemoryByteStream final : public Counted<IStream> {
public:
    // The position stays at 0 even when there is content, which suits reading. A test that wants
    // to append must move the position itself.
    explicit MemoryByteStream(std::string content = {}) : content(std::move(content)) {}

    std::int32_t read(void* destination, std::int32_t size) override {
        // The cast assumes a size that is not negative; a negative one would turn into a huge
        // unsigned number and be cut to readStep.
        std::size_t step = std::min<std::size_t>(static_cast<std::size_t>(size), readStep);
        // This branch ignores content and position, so a reader asking for bytes does not see an
        // end.
        if (endless) {
            std::memset(destination, 'x', step);
            return static_cast<std::int32_t>(step);
        }
        // What is left limits the step: with 5 bytes of content and position 3, a step of 4
        // becomes 2, and at position 5 it becomes 0, the answer for the end. The inner min keeps
        // the unsigned subtraction from wrapping.
        step = std::min(step, content.size() - std::min(content.size(), position));
        std::memcpy(destination, content.data() + position, step);
        position += step;
        return static_cast<std::int32_t>(step);
    }
    // Bytes go to the end of the content wherever the position was, and the position follows them
    // there. A write that does not fit still stores the part that does and then answers -1, so a
    // failed write can leave bytes behind.
    std::int32_t write(const void* source, std::int32_t size) override {
        // Without the min, content already longer than the limit would wrap to an enormous room.
        const std::size_t room = writeLimit - std::min(writeLimit, content.size());
        const std::size_t taken = std::min(room, static_cast<std::size_t>(size));
        content.append(static_cast<const char*>(source), taken);
        position = content.size();
        return taken == static_cast<std::size_t>(size) ? size : -1;
    }
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool isSeekable() const override { return true; }
    // The origin argument is ignored: the offset counts from the start of the content.
    std::int64_t seek(std::int64_t offset, std::int32_t) override {
        position = static_cast<std::size_t>(offset);
        return offset;
    }

    std::string content;
    std::size_t position = 0;
    // One mebibyte is more than the content used in these tests, so reads are not split unless a
    // test lowers this.
    std::size_t readStep = 1 << 20;
    std::size_t writeLimit = std::string::npos;
    bool endless = false;

private:
    // The private destructor rules out a stream on the stack or a direct delete from a test, in
    // keeping with the counted base.
    ~MemoryByteStream() override = default;
};

Ref<MemoryByteStream> makeStream(const std::string& content = {}) {
    return Ref<MemoryByteStream>(new MemoryByteStream(content));
}

// Encoding 0 names no encoding: a byte order mark then decides, and without one the text is read
// as UTF-8. The result can be empty, because creation answers null for what it refuses.
Ref<ITextStreamer> reader(IStream* stream, TextEncoding encoding = 0) {
    return Ref<ITextStreamer>(ZorvCreateTextStreamer(stream, encoding, ITextStreamer::kReading, 0));
}

/** Every line the streamer gives, as UTF-8. */
std::vector<std::string> readLines(ITextStreamer& streamer) {
    std::vector<std::string> lines;
    // A null line means either the end or a failure, so callers look at hasFailed() afterwards to
    // tell them apart.
    while (IString* line = streamer.readLine()) {
        lines.push_back(utf8Of(line));
        // The line arrives with a reference that belongs to the caller; without this release each
        // one would leak.
        line->release();
    }
    return lines;
}

using Lines = std::vector<std::string>;

TEST(TextStreamer, SplitsAtEveryKindOfLineEnd) {
    struct Case {
        const char* input;
        Lines lines;
    };
    // A line end closes a line and does not open another, so "a\nb\n" style input gives no empty
    // last line. In "a\r\r\nb" the first \r ends "a" and the \r\n pair ends one empty line, while
    // in "a\n\rb" the two characters are separate ends.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\n", {""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        // Small steps part a \r from its \n. Read 2 bytes at a time, "a\r\nb\r\n" arrives as
        // "a\r", "\nb", "\r\n": the first pair is split over two reads and must still count as one
        // line end.
        for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{1} << 20}) {
            SCOPED_TRACE(testing::Message() << '"' << c.input << "\" read " << step << " bytes at a time");
            auto stream = makeStream(c.input);
            stream->readStep = step;
            auto streamer = reader(stream.get());
            ASSERT_TRUE(streamer);
            EXPECT_EQ(readLines(*streamer), c.lines);
            EXPECT_TRUE(streamer->isEndOfStream());
            EXPECT_FALSE(streamer->hasFailed());
        }
    }
}

TEST(TextStreamer, EndOfStreamIsKnownRightAfterTheLastLine) {
    auto stream = makeStream("a\nb\n");
    auto streamer = reader(stream.get());
    EXPECT_FALSE(streamer->isEndOfStream());
    Ref<IString> line(streamer->readLine());
    // "b" is still to come, so the end must not be announced yet.
    EXPECT_FALSE(streamer->isEndOfStream());
    line.reset(streamer->readLine());
    EXPECT_EQ(utf8Of(line.get()), "b");
    // The end is known without a further readLine() that answers null, although the text closes
    // with a line end that might have had more behind it.
    EXPECT_TRUE(streamer->isEndOfStream());
    EXPECT_EQ(streamer->readLine(), nullptr);
}

TEST(TextStreamer, ReadsEachEncodingAndItsByteOrderMark) {
    // The requested and the decided encoding differ where a mark in the bytes overrules the
    // request.
    struct Case {
        const char* name;
        TextEncoding requested;
        std::string bytes;
        TextEncoding decided;
        Lines lines;
    };
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, which a plain C string would stop at. Literals are split
    // after an escape such as \xFE where the next letter would be taken as another hex digit. The
    // line end unit case holds the bytes 0A 0A, which are the single character U+0A0A: searching
    // for line ends by byte would wrongly split it.
    const Case cases[] = {
        {"UTF-8 without mark", kEncodingUTF8, "h\xC3\xA9\nx", kEncodingUTF8, {"h\xC3\xA9", "x"}},
        {"UTF-8 mark skipped", kEncodingUTF8, "\xEF\xBB\xBFh\xC3\xA9", kEncodingUTF8, {"h\xC3\xA9"}},
        {"default is UTF-8", 0, "a\xF0\x9F\x98\x80", kEncodingUTF8, {"a\xF0\x9F\x98\x80"}},
        {"mark decides UTF-16LE",
         0,
         "\xFF\xFE"
         "a\0\n\0\xE9\0"s,
         kEncodingUTF16LE,
         {"a", "\xC3\xA9"}},
        {"mark decides UTF-16BE", kEncodingUTF8, "\xFE\xFF\0a\0\r\0\n\0b"s, kEncodingUTF16BE, {"a", "b"}},
        {"UTF-16LE without mark", kEncodingUTF16LE, "a\0\r\0b\0"s, kEncodingUTF16LE, {"a", "b"}},
        {"UTF-16LE line end unit", kEncodingUTF16LE, "\n\x0A"s, kEncodingUTF16LE, {"\xE0\xA8\x8A"}},
        {"ASCII", kEncodingASCII, "plain\r\n", kEncodingASCII, {"plain"}},
        {"Shift-JIS",
         kEncodingShiftJIS,
         "\x82\xA0\n\x83\x41",
         kEncodingShiftJIS,
         {"\xE3\x81\x82", "\xE3\x82\xA2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = makeStream(c.bytes);
        // Single-byte reads cut marks, multi-byte characters and 16-bit units apart, so the
        // streamer has to join them across reads.
        stream->readStep = 1;
        auto streamer = reader(stream.get(), c.requested);
        ASSERT_TRUE(streamer);
        EXPECT_EQ(readLines(*streamer), c.lines);
        EXPECT_EQ(streamer->getEncoding(), c.decided);
        EXPECT_FALSE(streamer->hasFailed());
    }
}

/** Bad input ends the reading with a failure that stays; it is never read as something else. */
TEST(TextStreamer, InvalidInputStopsReadingWithAFailure) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::string bytes;
        Lines goodLines;
    };
    // Only lines completed before the bad bytes are delivered. The valid "x" before the cut
    // character is lost with its line, and "never" is not reached although it is well formed.
    const Case cases[] = {
        {"invalid UTF-8 in the second line", kEncodingUTF8, "good\nb\xC3(ad\nnever", {"good"}},
        {"UTF-8 cut in a character", kEncodingUTF8, "x\xE2\x82", {}},
        {"overlong UTF-8", kEncodingUTF8, "\xC0\xAF", {}},
        {"odd byte in UTF-16", kEncodingUTF16LE, "a\0\n\0b"s, {"a"}},
        {"unpaired surrogate", kEncodingUTF16LE, "\x00\xD8\n\0"s, {}},
        {"byte above 0x7F in ASCII", kEncodingASCII, "ok\n\xE9", {"ok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = makeStream(c.bytes);
        auto streamer = reader(stream.get(), c.encoding);
        EXPECT_EQ(readLines(*streamer), c.goodLines);
        EXPECT_TRUE(streamer->hasFailed());
        EXPECT_TRUE(streamer->isEndOfStream()) << "a loop asking for the end must stop";
        EXPECT_EQ(streamer->readLine(), nullptr);
    }
}

TEST(TextStreamer, EndlessLineFailsInsteadOfGrowingWithoutBound) {
    auto stream = makeStream();
    // No 'x' ends a line and the stream does not run out, so this test finishes only because the
    // streamer sets a bound of its own.
    stream->endless = true;
    auto streamer = reader(stream.get());
    EXPECT_EQ(streamer->readLine(), nullptr);
    EXPECT_TRUE(streamer->hasFailed());
}

TEST(TextStreamer, WritesEachEncodingWithItsMarkAndLineEnd) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        TextEncoding encoding;
        std::int32_t options;
        const char* text;
        std::string bytes;
    };
    const char* accented = "h\xC3\xA9";
    // ASCII replaces a character it lacks with "?" and still succeeds. Option 2 by itself does not
    // suppress the mark, so the options are not a plain yes or no.
    const Case cases[] = {
        {"UTF-8", kEncodingUTF8, 0, accented, "\xEF\xBB\xBFh\xC3\xA9\n"},
        {"default encoding", 0, 0, accented, "\xEF\xBB\xBFh\xC3\xA9\n"},
        {"UTF-8 without mark", kEncodingUTF8, ITextStreamer::kNoByteOrderMark, accented, "h\xC3\xA9\n"},
        {"option 2 alone", kEncodingUTF8, 2, accented, "\xEF\xBB\xBFh\xC3\xA9\n"},
        {"UTF-16LE", kEncodingUTF16LE, 0, accented, "\xFF\xFEh\0\xE9\0\n\0"s},
        {"UTF-16BE", kEncodingUTF16BE, 0, accented, "\xFE\xFF\0h\0\xE9\0\n"s},
        {"ASCII", kEncodingASCII, 0, accented, "h?\n"},
        {"Shift-JIS has no mark", kEncodingShiftJIS, 0, "h\xE3\x81\x82", "h\x82\xA0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = makeStream();
        Ref<ITextStreamer> writer(
            ZorvCreateTextStreamer(stream.get(), c.encoding, ITextStreamer::kWriting, c.options));
        ASSERT_TRUE(writer);
        EXPECT_TRUE(writer->writeString(makeText(c.text).get(), true));
        EXPECT_EQ(stream->content, c.bytes);
        EXPECT_TRUE(writer->isEndOfStream());
    }
}

TEST(TextStreamer, WritesTheMarkOnlyAtTheStartOfTheStream) {
    auto stream = makeStream("earlier\n");
    // "earlier\n" puts the position at 8, so the writer does not begin at the start of the stream
    // and adds no mark.
    stream->position = stream->content.size();
    Ref<ITextStreamer> appending(
        ZorvCreateTextStreamer(stream.get(), kEncodingUTF8, ITextStreamer::kWriting, 0));
    EXPECT_TRUE(appending->writeString(makeText("later").get(), false));
    EXPECT_EQ(stream->content, "earlier\nlater");

    auto fresh = makeStream();
    Ref<ITextStreamer> writer(ZorvCreateTextStreamer(fresh.get(), kEncodingUTF8, ITextStreamer::kWriting, 0));
    EXPECT_TRUE(writer->writeString(makeText("a").get(), true));
    EXPECT_TRUE(writer->writeString(makeText("b").get(), false));
    // A null text with the line end asked for writes the line end alone, which closes the line
    // "b".
    EXPECT_TRUE(writer->writeString(nullptr, true));
    EXPECT_EQ(fresh->content, "\xEF\xBB\xBF"
                              "a\nb\n");
}

TEST(TextStreamer, WriteFailuresAreReported) {
    auto stream = makeStream();
    Ref<ITextStreamer> shiftJIS(
        ZorvCreateTextStreamer(stream.get(), kEncodingShiftJIS, ITextStreamer::kWriting, 0));
    // "ok " could be converted, but the emoji after it has no Shift-JIS form, so the whole text
    // must be converted before a byte goes out.
    EXPECT_FALSE(shiftJIS->writeString(makeText("ok \xF0\x9F\x98\x80").get(), true)) << "no such character";
    EXPECT_EQ(stream->content, "") << "nothing of the text is written";

    auto full = makeStream();
    full->writeLimit = 4;
    // Options 1 leaves out the mark, whose 3 bytes would not fit beside "abc" under a limit of 4.
    // "abc" leaves room for 1 byte, so "def" cannot be taken whole.
    Ref<ITextStreamer> writer(ZorvCreateTextStreamer(full.get(), kEncodingUTF8, ITextStreamer::kWriting, 1));
    EXPECT_TRUE(writer->writeString(makeText("abc").get(), false));
    EXPECT_FALSE(writer->writeString(makeText("def").get(), false)) << "the stream took only part of it";
    EXPECT_TRUE(writer->hasFailed());
}

TEST(TextStreamer, RoundTripsEveryEncoding) {
    // The zero is added as a character because a literal would end there; the explicit size passed
    // to appendCString carries it through.
    const std::string text = std::string("caf\xC3\xA9 \xF0\x9F\x98\x80 with zero ") + '\0' + " inside";
    for (TextEncoding encoding : {kEncodingUTF8, kEncodingUTF16LE, kEncodingUTF16BE}) {
        SCOPED_TRACE(encoding);
        auto stream = makeStream();
        Ref<ITextStreamer> writer(ZorvCreateTextStreamer(stream.get(), encoding, ITextStreamer::kWriting, 0));
        Ref<IString> line(ZorvCreateString());
        ASSERT_TRUE(line->appendCString(kEncodingUTF8, text.data(), static_cast<std::int32_t>(text.size())));
        EXPECT_TRUE(writer->writeString(line.get(), true));
        EXPECT_TRUE(writer->writeString(makeText("second").get(), true));

        // Writing left the position at the end, so it must go back before reading.
        stream->position = 0;
        // No encoding is given, so the written mark alone has to identify it.
        auto streamer = reader(stream.get());
        Ref<IString> first(streamer->readLine());
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->equals(line.get()));
        EXPECT_EQ(readLines(*streamer), Lines{"second"});
        EXPECT_EQ(streamer->getEncoding(), encoding);
    }
}

TEST(TextStreamer, RefusesWhatItCannotDo) {
    auto stream = makeStream("text");
    EXPECT_EQ(ZorvCreateTextStreamer(nullptr, kEncodingUTF8, ITextStreamer::kReading, 0), nullptr);
    EXPECT_EQ(ZorvCreateTextStreamer(stream.get(), fourCC("EBCD"), ITextStreamer::kReading, 0), nullptr);
    // 2 is neither of the two modes.
    EXPECT_EQ(ZorvCreateTextStreamer(stream.get(), kEncodingUTF8, 2, 0), nullptr);

    auto reading = reader(stream.get());
    EXPECT_FALSE(reading->writeString(makeText("x").get(), true));
    Ref<ITextStreamer> writing(
        ZorvCreateTextStreamer(stream.get(), kEncodingUTF8, ITextStreamer::kWriting, 0));
    EXPECT_EQ(writing->readLine(), nullptr);
    // Neither the refused calls nor creating the writer put anything in the stream, not even a
    // mark.
    EXPECT_EQ(stream->content, "text");
}

} // namespace
} // namespace tz
