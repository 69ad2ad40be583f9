/*
 * These tests check two writers, for JSON and for UBJSON, that share one interface, and two
 * parsers that report a document as events to a handler. Writers put their output into in-memory
 * streams, and the bytes are compared with fixed text or with what nlohmann produces from the same
 * data. Parsers read from a plain stream in chunks or from a memory stream in place, and a
 * recorder turns their events into one line of text. A writer's output is complete in the stream
 * once flush has succeeded, and a refused call leaves the writer failed. Many loops move one
 * awkward character through texts of many lengths, to reach the edges of code that works in
 * blocks.
 */
#include "platform/text/Json.h"

#include "platform/text/tests/TextTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

using texttest::makeText;
using texttest::Ref;
using texttest::utf8Of;

/** Keeps members in document order, as the writers and parsers do. */
using Json = nlohmann::ordered_json;

/** A byte stream over a string: reads hand out at most chunk bytes, writes fail past writeLimit. */
class BytesStream : public IStream {
public:
    // The default chunk is so large that a read is bounded just by the request and the data left.
    explicit BytesStream(std::string bytes = {},
                         std::int32_t chunk = std::numeric_limits<std::int32_t>::max())
        : data(std::move(bytes)), chunk(chunk) {}
    virtual ~BytesStream() = default;

    tresult queryInterface(const UID&, void** out) override {
        *out = nullptr;
        // Refusing the memory interface makes the parsers fetch the bytes through read.
        return kNoInterface;
    }
    // Lifetime is not counted here: the tests keep the stream as a local variable that outlives
    // its writer or parser.
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }

    std::int32_t read(void* destination, std::int32_t count) override {
        // The smallest of three bounds wins. With a chunk of 7, a request for 4096 bytes gets 7,
        // and at the end of the data 0.
        const std::size_t n = std::min(
            {static_cast<std::size_t>(count), static_cast<std::size_t>(chunk), data.size() - position});
        std::memcpy(destination, data.data() + position, n);
        position += n;
        ++reads;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t write(const void* source, std::int32_t count) override {
        // A write that would pass the limit stores nothing and answers -1, so it fails whole
        // rather than short. A negative limit means none.
        if (writeLimit >= 0 && static_cast<std::int64_t>(data.size()) + count > writeLimit) return -1;
        data.append(static_cast<const char*>(source), static_cast<std::size_t>(count));
        return count;
    }
    // Writes append at the end and leave this position alone, so a document just written can be
    // read from its start without a seek.
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t) override {
        position = static_cast<std::size_t>(offset);
        return offset;
    }

    std::string data;
    std::size_t position = 0;
    std::int32_t chunk;
    std::int64_t writeLimit = -1;
    int reads = 0;
};

/** A stream over a string that answers the memory face, as the archives' memory streams do: parsers then
    read its bytes in place. */
class MemoryBytesStream : public IMemoryStream {
public:
    explicit MemoryBytesStream(std::string bytes) : data(std::move(bytes)) {}
    virtual ~MemoryBytesStream() = default;

    // Handing out the pointer without counting is fine here, as retain and release do nothing.
    tresult queryInterface(const UID& iid, void** out) override {
        *out = iid == IMemoryStream::iid ? this : nullptr;
        return *out ? kResultOk : kNoInterface;
    }
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }

    std::int32_t read(void* destination, std::int32_t count) override {
        const std::size_t n = std::min(static_cast<std::size_t>(count), data.size() - position);
        std::memcpy(destination, data.data() + position, n);
        position += n;
        // Lets a test prove that a parser took the bytes from the buffer and never came through
        // here.
        ++reads;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t write(const void*, std::int32_t) override { return -1; }
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override {
        // The base depends on the mode: the end, the current position or otherwise the start. An
        // offset of 0 from the end lands on data.size().
        const std::int64_t base = mode == kSeekEnd       ? static_cast<std::int64_t>(data.size())
                                  : mode == kSeekCurrent ? static_cast<std::int64_t>(position)
                                                         : 0;
        position = static_cast<std::size_t>(base + offset);
        return base + offset;
    }
    // The address holds until the string is resized or grows, so setSize and allocate may make it
    // stale.
    void* getBuffer() override { return data.data(); }
    std::int32_t getSize() const override { return static_cast<std::int32_t>(data.size()); }
    bool setSize(std::int32_t size) override {
        data.resize(static_cast<std::size_t>(size));
        return true;
    }
    bool allocate(std::int32_t capacity) override {
        data.reserve(static_cast<std::size_t>(capacity));
        return true;
    }

    std::string data;
    std::size_t position = 0;
    int reads = 0;
};

// The type decides how a number is written: the same 1 comes out as 1 from here and as 1.0 from
// real.
VariantData integer(std::int64_t value) {
    VariantData data;
    data.type = VariantData::kInt;
    data.intValue = value;
    return data;
}

VariantData real(double value) {
    VariantData data;
    data.type = VariantData::kFloat;
    data.floatValue = value;
    return data;
}

/** A borrowed string value; the text must outlive it. */
VariantData text(IString* string) {
    VariantData data;
    data.type = VariantData::kString;
    data.string = string;
    return data;
}

using WriterFactory = IJsonWriter* (*)(IStream&, std::int32_t);

// The byte 0xFF cannot occur in UTF-8, so any correct check refuses this.
constexpr char badUtf8[] = "a\xff";
// The first half of a surrogate pair with no second half after it. The closing zero ends the text
// for calls that pass a length of -1.
constexpr char16_t loneSurrogate[] = {u'a', 0xD800, 0};

/** Writes one value as the only member "v" of an object and answers the whole document. */
std::string writeOne(WriterFactory make, const VariantData& value, std::int32_t options = 0) {
    BytesStream stream;
    Ref<IJsonWriter> writer(make(stream, options));
    // The top-level value has no key, which is expressed as an empty one.
    EXPECT_TRUE(writer->beginObject(""));
    EXPECT_TRUE(writer->writeValue("v", value));
    EXPECT_TRUE(writer->endObject(""));
    // The flush must come before the data is read, because the writer may still hold the bytes in
    // its own buffer.
    EXPECT_TRUE(writer->flush());
    return stream.data;
}

/** The same document through any writer: {"i":-5,"d":2.5,"s":"größe","n":null,"a":[1,"x",{}],"o":{"k":[]}}.
 */
void writeSample(IJsonWriter& writer) {
    // Both strings are held to the end of the function, since the values passed to the writer just
    // borrow them.
    Ref<IString> umlauts = makeText("größe");
    Ref<IString> x = makeText("x");
    EXPECT_TRUE(writer.beginObject(""));
    EXPECT_TRUE(writer.writeValue("i", integer(-5)));
    EXPECT_TRUE(writer.writeValue("d", real(2.5)));
    EXPECT_TRUE(writer.writeValue("s", text(umlauts.get())));
    // A default value has no type set to a number or text and is written as null.
    EXPECT_TRUE(writer.writeValue("n", VariantData()));
    EXPECT_TRUE(writer.beginArray("a"));
    // Inside an array a key has no meaning: the writer drops "ignored" and the output holds a bare
    // 1.
    EXPECT_TRUE(writer.writeValue("ignored", integer(1)));
    EXPECT_TRUE(writer.writeValue("", text(x.get())));
    EXPECT_TRUE(writer.beginObject(""));
    EXPECT_TRUE(writer.endObject(""));
    EXPECT_TRUE(writer.endArray("a"));
    EXPECT_TRUE(writer.beginObject("o"));
    EXPECT_TRUE(writer.beginArray("k"));
    EXPECT_TRUE(writer.endArray("k"));
    EXPECT_TRUE(writer.endObject("o"));
    EXPECT_TRUE(writer.endObject(""));
    EXPECT_TRUE(writer.flush());
}

const Json& sampleJson() {
    // Parsed once and shared. The ordered type keeps the members as written, so a dump of it gives
    // the same sequence of events as the text.
    static const Json sample =
        Json::parse(R"({"i":-5,"d":2.5,"s":"größe","n":null,"a":[1,"x",{}],"o":{"k":[]}})");
    return sample;
}

// ---- JSON writer -----------------------------------------------------------------------------------------

TEST(JsonWriter, WritesCompactDocumentInCallOrder) {
    BytesStream stream;
    Ref<IJsonWriter> writer(ZorvJsonStringify(stream, 0));
    writeSample(*writer);
    EXPECT_EQ(stream.data, R"({"i":-5,"d":2.5,"s":"größe","n":null,"a":[1,"x",{}],"o":{"k":[]}})");
    // The text above settles the order and spelling; this shows that an independent parser reads
    // the same document.
    EXPECT_EQ(Json::parse(stream.data), sampleJson());
}

TEST(JsonWriter, NumbersKeepIntegerAndDoubleApart) {
    struct Case {
        VariantData value;
        const char* written;
    };
    // A real number keeps a mark of its kind: 1.0 is not shortened to 1, and 1e+20 has its
    // exponent. The two extreme integers must come out digit for digit, and NaN and infinity
    // become null because JSON has no form for them.
    const Case cases[] = {
        {integer(0), "0"},
        {integer(-1), "-1"},
        {integer(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {real(1.0), "1.0"},
        {real(-0.0), "-0.0"},
        {real(0.1), "0.1"},
        {real(1e20), "1e+20"},
        {real(-2.5e-300), "-2.5e-300"},
        {real(std::nan("")), "null"},
        {real(HUGE_VAL), "null"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.written);
        const std::string document = writeOne(ZorvJsonStringify, test.value);
        EXPECT_EQ(document, std::string(R"({"v":)") + test.written + "}");
        const nlohmann::json parsed = nlohmann::json::parse(document)["v"];
        if (test.value.kind() == VariantData::kInt) {
            EXPECT_TRUE(parsed.is_number_integer());
        }
        if (test.value.kind() == VariantData::kFloat && std::isfinite(test.value.floatValue)) {
            EXPECT_TRUE(parsed.is_number_float());
            // Exact equality is meant: the shortest text that reads back has to give the very same
            // double.
            EXPECT_EQ(parsed.get<double>(), test.value.floatValue);
        }
    }
}

TEST(JsonWriter, WholeEighthsPrintAsTheGeneralConversionDoes) {
    // Whole eighths below 10000 in magnitude skip the general conversion: every one of them, and values
    // just off them or past the edge, must print as the shortest form that reads back, ".0" added where it
    // looks like an integer.
    const auto general = [](double value) {
        // The standard conversion gives the shortest form that reads back, but prints 1.0 as "1".
        // Neither a point nor an exponent is then found, and ".0" is added. NaN and infinity have
        // no place here, as their names would get the ending too; they are compared with "null" at
        // the end of the test.
        char bytes[64];
        char* end = std::to_chars(bytes, bytes + sizeof bytes, value).ptr;
        std::string written(bytes, end);
        if (written.find_first_of(".eE") == std::string::npos) written += ".0";
        return written;
    };
    const auto shared = [](double value) {
        // The buffer has the size the writer's own header promises to be enough, so these values
        // also exercise that bound.
        char bytes[json::kMostForDouble];
        return std::string(bytes, json::putDouble(bytes, value));
    };
    // The range runs from -10000 to 10000 inclusive, so both edges and the first values inside
    // them are covered. The assertion stops at the first mismatch instead of printing up to 160001
    // of them.
    for (std::int32_t eighths = -80000; eighths <= 80000; ++eighths) {
        // Division by 8 is exact in binary, so each value is a true eighth. Integer zero gives
        // plain 0.0, which is why -0.0 needs its own place among the edges.
        const double value = eighths / 8.0;
        ASSERT_EQ(shared(value), general(value)) << eighths << " eighths";
        if (eighths % 97 == 0) { // the neighbours of some: no whole eighths
            // One step of nextafter is the smallest change a double can make. A shortcut that
            // rounds before it tests for a whole eighth would print the neighbour wrongly.
            EXPECT_EQ(shared(std::nextafter(value, 1e9)), general(std::nextafter(value, 1e9)));
            EXPECT_EQ(shared(std::nextafter(value, -1e9)), general(std::nextafter(value, -1e9)));
        }
    }
    // Here 10000.125 is a whole eighth but too large for the shortcut, and 9999.875 + 1/16 is
    // 9999.9375, in range but halfway between two eighths.
    const double edges[] = {-0.0,
                            10000.0,
                            -10000.0,
                            10000.125,
                            9999.875 + 1.0 / 16,
                            1e15,
                            0.5e-300,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::denorm_min()};
    for (double value : edges)
        EXPECT_EQ(shared(value), general(value)) << value;
    EXPECT_EQ(shared(std::nan("")), "null");
    EXPECT_EQ(shared(-HUGE_VAL), "null");
}

TEST(JsonWriter, EscapesStringsAndKeys) {
    struct Case {
        const char* utf8;
        std::int32_t options;
        const char* written;
    };
    // Quotes, backslashes and control characters are escaped, by their short form where there is
    // one. The slash, the angle brackets and 0x7F stand as they are. With kAsciiOnly a character
    // above U+FFFF becomes two escapes: U+1F600 less 0x10000 is 0xF600, whose upper ten bits give
    // d83d and lower ten de00.
    const Case cases[] = {
        {"plain", 0, R"("plain")"},
        {"a\"b\\c", 0, R"("a\"b\\c")"},
        {"\b\f\n\r\t", 0, R"("\b\f\n\r\t")"},
        {"\x01\x1f", 0, R"("\u0001\u001f")"},
        {"/<>\x7f", 0, "\"/<>\x7f\""},
        {"é😀", 0, "\"é😀\""},
        {"é😀", IJsonWriter::kAsciiOnly, R"("\u00e9\ud83d\ude00")"},
        {"ok", IJsonWriter::kAsciiOnly, R"("ok")"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.utf8);
        Ref<IString> value = makeText(test.utf8);
        const std::string document = writeOne(ZorvJsonStringify, text(value.get()), test.options);
        EXPECT_EQ(document, std::string(R"({"v":)") + test.written + "}");
        EXPECT_EQ(nlohmann::json::parse(document)["v"].get<std::string>(), test.utf8);

        // Keys arrive as UTF-8 and values as string objects, so the two are escaped from different
        // sources and both need the test.
        BytesStream keyed; // the same text as a key
        Ref<IJsonWriter> writer(ZorvJsonStringify(keyed, test.options));
        EXPECT_TRUE(writer->beginObject(""));
        EXPECT_TRUE(writer->writeValue(test.utf8, integer(1)));
        EXPECT_TRUE(writer->endObject(""));
        EXPECT_TRUE(writer->flush());
        EXPECT_EQ(keyed.data, std::string("{") + test.written + ":1}");
    }
}

TEST(JsonWriters, KeysAndTextsOfEveryLengthWithAnOddByteAnywhere) {
    // Keys and texts are checked a word at a time: whatever needs care and wherever it stands, inside a
    // word, in the overlapping last one or in a key shorter than a word.
    const std::string odd[] = {"\"", "\\", "\n", "\x1f", "\x7f", "\xc3\xa9", "\xf0\x9f\x98\x80"};
    // Lengths up to 20 cover keys shorter than an eight-byte word, exactly one or two words, and
    // those with a rest.
    for (std::size_t length = 1; length <= 20; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const std::string& byte : odd) {
                std::string key(length, 'k');
                // A character of several bytes takes the place of one letter, so the key grows:
                // length 20 with a four-byte character makes 23 bytes.
                key.replace(at, 1, byte);
                SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at);
                BytesStream stream;
                Ref<IJsonWriter> writer(ZorvJsonStringify(stream, 0));
                EXPECT_TRUE(writer->beginObject("") && writer->writeValue(key.c_str(), integer(1)) &&
                            writer->endObject("") && writer->flush());
                // The extra parentheses keep the commas inside the braces from splitting the
                // macro's arguments.
                EXPECT_EQ(stream.data, (Json{{key, 1}}.dump()));
                Ref<IString> value = makeText(key.c_str()); // texts go eight units at a time
                EXPECT_EQ(writeOne(ZorvJsonStringify, text(value.get())), (Json{{"v", key}}.dump()));

                std::string bad(length, 'k'); // a lone continuation byte: no UTF-8
                // The byte 0x80 may just follow a lead byte. Standing alone it makes the key
                // invalid for both writers, wherever it is.
                bad[at] = '\x80';
                for (WriterFactory make :
                     {WriterFactory(ZorvJsonStringify), WriterFactory(ZorvUBJsonWrite)}) {
                    BytesStream refused;
                    Ref<IJsonWriter> badWriter(make(refused, 0));
                    EXPECT_TRUE(badWriter->beginObject(""));
                    EXPECT_FALSE(badWriter->writeValue(bad.c_str(), integer(1)));
                }
            }
        }
    }
}

TEST(JsonWriter, TextsOfUpToSixBlocksWithAnOddCharacterAnywhere) {
    // Plain texts are copied in blocks of eight units, the later ones overlapping at the end: whatever
    // needs care must be found wherever it stands, in texts of every length about those blocks.
    const std::string odd[] = {"\"", "\\", "\n", "\x1f", "\x7f", "\xc3\xa9", "\xf0\x9f\x98\x80"};
    for (std::size_t length = 1; length <= 60; ++length) {
        // Moving the character through each place puts it into whole blocks, into the overlapping
        // last one and into texts too short for a block.
        for (std::size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at);
            for (const std::string& character : odd) {
                std::string utf8(length, 't');
                utf8.replace(at, 1, character);
                Ref<IString> value = makeText(utf8);
                const Json document = {{"v", utf8}};
                EXPECT_EQ(writeOne(ZorvJsonStringify, text(value.get())), document.dump());
                if (character == "\x7f") continue; // ASCII, so it stands as it is; nlohmann escapes it
                // The third argument asks nlohmann for ASCII output, the counterpart of the option
                // given to the writer.
                EXPECT_EQ(writeOne(ZorvJsonStringify, text(value.get()), IJsonWriter::kAsciiOnly),
                          document.dump(-1, ' ', true));
            }
            std::u16string lone(length, u't'); // an unpaired surrogate cannot be written
            // The second half of a pair with no first half before it. The block copy must stop for
            // it just as it does for a quote.
            lone[at] = 0xDC00;
            Ref<IString> value(ZorvCreateString());
            value->appendCharacters(lone.c_str(), -1);
            BytesStream refused;
            Ref<IJsonWriter> writer(ZorvJsonStringify(refused, 0));
            EXPECT_TRUE(writer->beginObject(""));
            EXPECT_FALSE(writer->writeValue("v", text(value.get())));
        }
    }
}

// ---- UBJSON writer ---------------------------------------------------------------------------------------

TEST(UBJsonWriter, IntegersTakeTheNarrowestMarker) {
    struct Case {
        std::int64_t value;
        std::string bytes;
    };
    // In UBJSON the marker i stands for a signed byte, U for an unsigned byte, and I, l and L for
    // signed 16, 32 and 64 bits, most significant byte first. So 128 no longer fits i and becomes
    // U 80, while 256 needs I 01 00 and -129 needs I FF 7F. Entries with zero bytes give their
    // length, since a bare literal would end at the first one.
    const Case cases[] = {
        {0, std::string("i\x00", 2)},
        {-128, "i\x80"},
        {127, "i\x7f"},
        {128, "U\x80"},
        {255, "U\xff"},
        {256, std::string("I\x01\x00", 3)},
        {-129, "I\xff\x7f"},
        {32767, "I\x7f\xff"},
        {32768, std::string("l\x00\x00\x80\x00", 5)},
        {std::numeric_limits<std::int32_t>::min(), std::string("l\x80\x00\x00\x00", 5)},
        {std::int64_t{1} << 31, std::string("L\x00\x00\x00\x00\x80\x00\x00\x00", 9)},
        {std::numeric_limits<std::int64_t>::min(), std::string("L\x80\x00\x00\x00\x00\x00\x00\x00", 9)},
        {-1, "i\xff"},
        {-32768, std::string("I\x80\x00", 3)},
        {-32769, "l\xff\xff\x7f\xff"},
        {std::numeric_limits<std::int32_t>::max(), "l\x7f\xff\xff\xff"},
        {std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1, "L\xff\xff\xff\xff\x7f\xff\xff\xff"},
        {std::numeric_limits<std::int64_t>::max(), "L\x7f\xff\xff\xff\xff\xff\xff\xff"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.value);
        const std::string document = writeOne(ZorvUBJsonWrite, integer(test.value));
        // A key is written without a string marker: its length as an integer, here i 01, and then
        // its bytes.
        EXPECT_EQ(document, "{i\x01v" + test.bytes + "}");
        const nlohmann::json read = nlohmann::json::from_ubjson(document);
        EXPECT_EQ(read["v"].get<std::int64_t>(), test.value);
    }
}

TEST(UBJsonWriter, ValuesWithoutABranchPerWidthTakeTheSameFormAsLengths) {
    // Values and lengths are written by two forms of the same rule: around every power of two, both signs.
    std::vector<std::int64_t> values = {0, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max()};
    // Stops at bit 62, the highest power of two that a signed 64-bit number can hold. The two
    // extreme values are put in the list by hand.
    for (int bit = 0; bit < 63; ++bit) {
        const std::int64_t power = std::int64_t{1} << bit;
        // Widths change next to powers of two. At bit 7 this tries 127, 128 and 129 and their
        // negatives, on both sides of the edges of a signed byte.
        for (const std::int64_t near : {power - 1, power, power + 1})
            values.insert(values.end(), {near, -near});
    }
    for (const std::int64_t value : values) {
        char branchless[ubjson::kMostForNumber];
        char branching[ubjson::kMostForNumber];
        const std::string written(branchless, ubjson::putNarrowest(branchless, value));
        EXPECT_EQ(written, std::string(branching, ubjson::putInteger(branching, value))) << value;
    }
}

TEST(UBJsonWriter, DoublesStringsAndNull) {
    // The number 1.5 is 3FF8 followed by six zero bytes as a double, and 3FC00000 as a 32-bit
    // float. The explicit lengths of 14 and 10 count the whole document, zeros included.
    EXPECT_EQ(writeOne(ZorvUBJsonWrite, real(1.5)),
              std::string("{i\x01vD\x3f\xf8\x00\x00\x00\x00\x00\x00}", 14));
    // Compact floats: 1.5 fits a 32-bit float, 0.1 does not.
    EXPECT_EQ(writeOne(ZorvUBJsonWrite, real(1.5), IJsonWriter::kCompactFloats),
              std::string("{i\x01vd\x3f\xc0\x00\x00}", 10));
    // Index 4 is the value's marker, after the brace, the two bytes of the key's length and the
    // key. Since 0.1 would change its value in 32 bits, it stays a double.
    EXPECT_EQ(writeOne(ZorvUBJsonWrite, real(0.1), IJsonWriter::kCompactFloats)[4], 'D');
    EXPECT_EQ(writeOne(ZorvUBJsonWrite, VariantData()), "{i\x01vZ}");
    Ref<IString> value = makeText("é");
    EXPECT_EQ(writeOne(ZorvUBJsonWrite, text(value.get())), "{i\x01vSi\x02\xc3\xa9}");
    // UBJSON can hold NaN as a float, so unlike the JSON writer this one does not turn it into
    // null.
    EXPECT_TRUE(std::isnan(
        nlohmann::json::from_ubjson(writeOne(ZorvUBJsonWrite, real(std::nan(""))))["v"].get<double>()));
}

TEST(UBJsonWriter, DocumentReadsBackThroughNlohmann) {
    BytesStream stream;
    Ref<IJsonWriter> writer(ZorvUBJsonWrite(stream, 0));
    writeSample(*writer);
    EXPECT_EQ(Json::from_ubjson(stream.data), sampleJson());

    // A long string crosses the writer's buffer; its length needs a 32-bit marker.
    std::string longText(200000, 'q');
    // The final character takes two bytes, so the length is 200002, which is far beyond the 32767
    // of a 16-bit marker and counts bytes, not characters.
    longText += "ü";
    Ref<IString> value = makeText(longText);
    EXPECT_EQ(nlohmann::json::from_ubjson(writeOne(ZorvUBJsonWrite, text(value.get())))["v"], longText);
    EXPECT_EQ(nlohmann::json::parse(writeOne(ZorvJsonStringify, text(value.get())))["v"], longText);
}

// ---- both writers ----------------------------------------------------------------------------------------

TEST(JsonWriters, RefuseMisplacedCallsAndBadText) {
    for (WriterFactory make : {WriterFactory(ZorvJsonStringify), WriterFactory(ZorvUBJsonWrite)}) {
        struct Case {
            const char* name;
            // The cases capture nothing, so they convert to plain function pointers. Each makes
            // its valid calls first and returns the result of the last one, which has to be false.
            bool (*misuse)(IJsonWriter&);
        };
        const Case cases[] = {
            {"end object at the top", [](IJsonWriter& w) { return w.endObject(""); }},
            {"end array inside an object",
             [](IJsonWriter& w) { return w.beginObject("") && w.endArray(""); }},
            {"end object inside an array",
             [](IJsonWriter& w) { return w.beginArray("") && w.endObject(""); }},
            {"second top-level value",
             [](IJsonWriter& w) { return w.beginObject("") && w.endObject("") && w.beginObject(""); }},
            {"key not UTF-8", [](IJsonWriter& w) { return w.beginObject("") && w.writeValue(badUtf8, {}); }},
            {"unpaired surrogate",
             [](IJsonWriter& w) {
                 // The Ref stays in scope during the write, because the value holds the string
                 // without owning it.
                 Ref<IString> bad(ZorvCreateString());
                 bad->appendCharacters(loneSurrogate, -1);
                 return w.beginObject("") && w.writeValue("s", text(bad.get()));
             }},
        };
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            BytesStream stream;
            Ref<IJsonWriter> writer(make(stream, 0));
            EXPECT_FALSE(test.misuse(*writer));
            EXPECT_FALSE(writer->writeValue("", integer(1))); // stays failed
            EXPECT_FALSE(writer->flush());
            // The opening brace was accepted, yet it does not reach the stream: a failed writer
            // refuses to flush, and so leaves no half document behind.
            EXPECT_EQ(stream.data, "");
        }
    }
}

TEST(JsonWriters, ShortWriteFailsTheFlush) {
    for (WriterFactory make : {WriterFactory(ZorvJsonStringify), WriterFactory(ZorvUBJsonWrite)}) {
        BytesStream stream;
        stream.writeLimit = 3;
        Ref<IJsonWriter> writer(make(stream, 0));
        EXPECT_TRUE(writer->beginObject(""));
        // The document is 14 bytes long against a limit of 3, but the calls succeed, as their
        // output still waits in the buffer. The target's refusal comes to light in flush, whose
        // result must therefore be checked.
        EXPECT_TRUE(writer->writeValue("long key", integer(1)));
        EXPECT_TRUE(writer->endObject(""));
        EXPECT_FALSE(writer->flush());
    }
}

// Long texts are written in slices and into room asked for ahead: a pair or an escape on a slice's edge,
// and a text that grows the buffer, come out as nlohmann writes them.
TEST(JsonWriters, LongTextsMatchNlohmannByteForByte) {
    // Builds long texts from a piece of several bytes, which the fill constructor of std::string
    // cannot do.
    const auto repeat = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    // Slices are 4096 units long. After 4095 letters a surrogate pair has its first half in one
    // slice and its second in the next, and must still come out as one character. With 4093
    // letters the four escapes begin inside the slice and the last lies beyond it. For UBJSON, 42
    // three-byte characters make 126 bytes, within the 127 of a signed byte, and 43 make 129.
    const struct {
        const char* what;
        std::string utf8;
    } cases[] = {
        {"pair across the first slice's end", std::string(4095, 'a') + "\xF0\x9F\x98\x80" + "b"},
        {"pair right after the first slice", std::string(4096, 'a') + "\xF0\x9F\x98\x80"},
        {"widest escapes up to a pair on the edge", std::string(4095, '\x01') + "\xF0\x9F\x98\x80"},
        {"escapes at the slice's end", std::string(4093, 'x') + "\"\\\n\x01" + "y"},
        {"escapes and pairs throughout", repeat("\xC3\xA9\xF0\x9F\x98\x80\x01\"t", 3000)},
        {"long ASCII", std::string(200000, 'q')},
        {"plain, exactly one slice", std::string(4096, 'q')},
        {"plain, one slice and one unit", std::string(4097, 'q')},
        {"long ASCII, one character past it", std::string(70000, 'q') + "\xC3\xBC"},
        {"short, one two-byte character", "\xC3\xA9"},
        {"42 three-byte characters: the most a one-byte length holds", repeat("\xE9\x9F\xB3", 42)},
        {"43 three-byte characters", repeat("\xE9\x9F\xB3", 43)},
        {"short, pairs and ASCII", repeat("\xF0\x9F\x98\x80x", 14)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        Ref<IString> value = makeText(test.utf8);
        // Makes sure that the string object holds the intended text, so that a later mismatch
        // points at the writer and not at the conversion.
        ASSERT_EQ(utf8Of(value.get()), test.utf8);
        const Json document = {{"v", test.utf8}};
        EXPECT_EQ(writeOne(ZorvJsonStringify, text(value.get())), document.dump());
        EXPECT_EQ(writeOne(ZorvJsonStringify, text(value.get()), IJsonWriter::kAsciiOnly),
                  document.dump(-1, ' ', true));
        const std::vector<std::uint8_t> ubjson = Json::to_ubjson(document);
        EXPECT_EQ(writeOne(ZorvUBJsonWrite, text(value.get())), std::string(ubjson.begin(), ubjson.end()));
    }
}

TEST(UBJsonWriter, TextsMatchNlohmannWhereverTheFirstCharacterOutsideAsciiStands) {
    // ASCII is copied eight units at a time and short texts (up to 42 units) take a one-byte length: the
    // first other character, or an unpaired surrogate, at every place about those edges.
    const struct {
        const char* what;
        const char* utf8;
    } characters[] = {{"two bytes", "\xC3\xA9"},
                      {"three bytes", "\xE9\x9F\xB3"},
                      {"pair", "\xF0\x9F\x98\x80"},
                      {"last of Latin-1", "\xC3\xBF"},
                      {"first outside ASCII", "\xC2\x80"}};
    // The lengths stand on and beside the edges: 8 and 16 units for the block copy, and 42 for the
    // one-byte length, since 42 units give at most 126 bytes.
    for (const std::size_t length : {1u, 7u, 8u, 9u, 16u, 17u, 41u, 42u, 43u, 60u}) {
        for (std::size_t at = 0; at < length; ++at) {
            SCOPED_TRACE("length " + std::to_string(length) + ", at " + std::to_string(at));
            for (const auto& character : characters) {
                SCOPED_TRACE(character.what);
                std::string utf8(length, 'a');
                // The pair turns one letter into two units, so a text of 42 becomes one of 43 and
                // crosses the edge by itself.
                utf8.replace(at, 1, character.utf8);
                Ref<IString> value = makeText(utf8);
                const std::vector<std::uint8_t> expected = Json::to_ubjson(Json{{"v", utf8}});
                EXPECT_EQ(writeOne(ZorvUBJsonWrite, text(value.get())),
                          std::string(expected.begin(), expected.end()));
            }
            std::u16string units(length, u'a');
            // Even places get a first half with no second after it, odd places a second half with
            // no first before it. Both must be refused.
            units[at] = static_cast<char16_t>(at % 2 == 0 ? 0xD800 : 0xDC00);
            Ref<IString> bad(ZorvCreateString());
            bad->appendCharacters(units.data(), static_cast<std::int32_t>(units.size()));
            BytesStream stream;
            Ref<IJsonWriter> writer(ZorvUBJsonWrite(stream, 0));
            EXPECT_TRUE(writer->beginObject(""));
            EXPECT_FALSE(writer->writeValue("v", text(bad.get())));
        }
    }
}

// ---- parsers ---------------------------------------------------------------------------------------------

/** Records the events as text: {k ... } for objects, [k ... ] for arrays, k=value for values. */
class Recorder : public IJsonHandler {
public:
    virtual ~Recorder() = default;
    bool beginObject(const char* key) override { return add(prefix(key) + "{"); }
    bool endObject() override { return add("}"); }
    bool beginArray(const char* key) override { return add(prefix(key) + "["); }
    bool endArray() override { return add("]"); }
    bool setValue(const char* key, const VariantData& value) override {
        std::string shown;
        switch (value.kind()) {
        case VariantData::kInt:
            shown = std::to_string(value.intValue);
            break;
        case VariantData::kFloat: {
            char digits[32];
            // The letter f keeps a double apart from an integer in the trace: 1.0 shows as f1 and
            // 1 as 1. The 32 characters are enough for the shortest form of any double.
            shown = "f" + std::string(digits, std::to_chars(digits, digits + 32, value.floatValue).ptr);
            break;
        }
        case VariantData::kString:
            // The text is copied into the trace at once, so nothing depends on the string after
            // the event returns.
            shown = "'" + utf8Of(value.string) + "'";
            break;
        default:
            // Also stands for a text the handler did not want, as such a value arrives without
            // one.
            shown = "null";
        }
        return add(prefix(key) + shown);
    }

    std::string trace;
    int events = 0;
    // The zero-based number of the event to refuse. The default of -1 matches none, as counting
    // starts at 0.
    int refuseAt = -1;

private:
    // Array elements and the top-level value come with an empty key, not a null one, and so get no
    // "=" in the trace.
    static std::string prefix(const char* key) { return *key ? std::string(key) + "=" : std::string(); }
    bool add(const std::string& event) {
        // The refused event is counted but not recorded. With refuseAt at 3, the trace holds three
        // events and the counter shows 4 if the parser stops at once.
        if (events++ == refuseAt) return false;
        if (!trace.empty()) trace += ' ';
        trace += event;
        return true;
    }
};

using Parser = tresult (*)(IStream&, IJsonHandler&, JsonParseError*);

struct JsonParsed {
    tresult result;
    std::string trace;
    JsonParseError error;
};

/** Parses bytes from a plain stream read in chunks, or (inMemory) from a memory stream read in place. */
JsonParsed parseWith(Parser parser, const std::string& bytes, std::int32_t chunk = 1 << 30,
                     bool inMemory = false) {
    // Both streams are set up and one of them is used; the chunk size has an effect on the plain
    // one alone.
    BytesStream plain(bytes, chunk);
    MemoryBytesStream memory(bytes);
    Recorder recorder;
    JsonParsed parsed;
    // The cast gives the two branches a common type, without which two unrelated stream classes
    // could not stand in one conditional expression.
    parsed.result = parser(inMemory ? static_cast<IStream&>(memory) : plain, recorder, &parsed.error);
    parsed.trace = recorder.trace;
    return parsed;
}

TEST(JsonParsers, ReportEventsOfJsonAndUBJson) {
    const char* sampleTrace = "{ i=-5 d=f2.5 s='größe' n=null a=[ 1 'x' { } ] o={ k=[ ] } }";
    struct Case {
        const char* name;
        Parser parser;
        std::string bytes;
        const char* trace;
    };
    // An integer above the signed 64-bit range is reported as a double: 2^64 - 1 has no exact
    // double and rounds to 2^64, hence the last digit 6. Booleans arrive as 1 and 0. In UBJSON, N
    // is skipped without an event, C gives a text of one character, and H holds a number spelled
    // out as text.
    const Case cases[] = {
        {"JSON sample", ZorvJsonParse, sampleJson().dump(), sampleTrace},
        {"UBJSON sample", ZorvUBJsonParse,
         [] {
             const auto bytes = Json::to_ubjson(sampleJson());
             return std::string(bytes.begin(), bytes.end());
         }(),
         sampleTrace},
        {"UBJSON with sized and typed containers", ZorvUBJsonParse,
         [] {
             // The two flags ask for counts and element types in front of the containers. The
             // events must not depend on that choice.
             const auto bytes = Json::to_ubjson(sampleJson(), true, true);
             return std::string(bytes.begin(), bytes.end());
         }(),
         sampleTrace},
        {"booleans as integers", ZorvJsonParse, R"([true,false])", "[ 1 0 ]"},
        {"unsigned beyond 64-bit signed", ZorvJsonParse, "[18446744073709551615]",
         "[ f18446744073709551616 ]"},
        {"double with integer value", ZorvJsonParse, "[1.0, 2e0]", "[ f1 f2 ]"},
        {"escaped text", ZorvJsonParse, R"({"gr\u00f6\u00dfe":"\ud83d\ude00\n"})", "{ größe='😀\n' }"},
        {"top-level scalar", ZorvJsonParse, " 42 ", "42"},
        {"UBJSON no-op and char markers", ZorvUBJsonParse,
         "[NCaNSi\x01"
         "b]",
         "[ 'a' 'b' ]"},
        {"UBJSON high precision number", ZorvUBJsonParse,
         "[Hi\x03"
         "1.5]",
         "[ f1.5 ]"},
    };
    for (const Case& test : cases) {
        // Each document goes through both ways of reading, since they fetch their bytes
        // differently but must report the same.
        for (const bool inMemory : {false, true}) {
            SCOPED_TRACE(std::string(test.name) + (inMemory ? ", in memory" : ", streamed"));
            const JsonParsed parsed = parseWith(test.parser, test.bytes, 1 << 30, inMemory);
            EXPECT_EQ(parsed.result, kResultOk) << parsed.error.message;
            EXPECT_EQ(parsed.trace, test.trace);
        }
    }
}

/** A recorder that wants only the texts of one key. */
class TextChooser : public Recorder {
public:
    virtual ~TextChooser() = default;
    // The plain "x" in the array has the empty key and is not wanted, while the inner "keep" is,
    // however deeply it is nested.
    bool wantsText(const char* key) override { return std::string(key) == "keep"; }
};

TEST(JsonParsers, TextsNotWantedComeEmptyAndAreCheckedAllTheSame) {
    const std::string json = R"({"keep":"k","drop":"d","a":["x",{"keep":"y"}]})";
    const auto ubjsonBytes = Json::to_ubjson(Json::parse(json));
    const std::string ubjson(ubjsonBytes.begin(), ubjsonBytes.end());
    for (const auto& [parser, bytes] : {std::pair<Parser, std::string>{ZorvJsonParse, json},
                                        std::pair<Parser, std::string>{ZorvUBJsonParse, ubjson}}) {
        MemoryBytesStream memory(bytes);
        TextChooser chooser;
        ASSERT_EQ(parser(memory, chooser, nullptr), kResultOk);
        // An unwanted text still causes an event, so the handler sees the key and the number of
        // elements stays right.
        EXPECT_EQ(chooser.trace, "{ keep='k' drop=null a=[ null { keep='y' } ] }");
    }
    // The bad byte sits in a text that the handler declines. Skipping the copy must not skip the
    // check, or the verdict on a document would depend on who reads it.
    MemoryBytesStream invalid(std::string(R"({"drop":")") + "\xff" + R"("})");
    TextChooser chooser;
    JsonParseError error;
    EXPECT_EQ(ZorvJsonParse(invalid, chooser, &error), kResultFailed) << "not valid UTF-8, though not read";
}

TEST(JsonParsers, BadDocumentsFail) {
    const std::string deepJson = std::string(300, '[') + std::string(300, ']');
    const std::string deepUBJson = std::string(300, '[') + std::string(300, ']');
    // Exactly the greatest allowed depth. It has to pass further down, which shows that the limit
    // itself is still valid.
    const std::string nestedJustEnough =
        std::string(JsonParseLimits::kMaxDepth, '[') + std::string(JsonParseLimits::kMaxDepth, ']');
    struct Case {
        const char* name;
        Parser parser;
        std::string bytes;
    };
    // The counts that go beyond the data matter most: a typed null takes no bytes, so 13 bytes can
    // announce 2^63 - 1 elements, and running out of input would not stop the parser. Likewise a
    // string's announced length must be held against what is really there before it is relied on.
    const Case cases[] = {
        {"JSON empty", ZorvJsonParse, ""},
        {"JSON truncated", ZorvJsonParse, R"({"a":[1,2)"},
        {"JSON missing value", ZorvJsonParse, R"({"a":})"},
        {"JSON trailing comma", ZorvJsonParse, "[1,]"},
        {"JSON missing colon", ZorvJsonParse, R"({"a" 1})"},
        {"JSON bad literal", ZorvJsonParse, "[nul]"},
        {"JSON trailing text", ZorvJsonParse, "{} x"},
        {"JSON comment", ZorvJsonParse, "/* c */ {}"},
        {"JSON text not UTF-8", ZorvJsonParse, "[\"\xff\"]"},
        {"JSON key with zero byte", ZorvJsonParse, R"({"a\u0000b":1})"},
        {"JSON lone surrogate escape", ZorvJsonParse, R"(["\ud800"])"},
        {"JSON number overflow", ZorvJsonParse, "[1e999]"},
        {"JSON nested too deeply", ZorvJsonParse, deepJson},
        {"UBJSON empty", ZorvUBJsonParse, ""},
        {"UBJSON truncated key", ZorvUBJsonParse,
         "{i\x05"
         "ab"},
        {"UBJSON truncated number", ZorvUBJsonParse, "[l\x01\x02"},
        {"UBJSON unknown marker", ZorvUBJsonParse, "[X]"},
        {"UBJSON string longer than the data", ZorvUBJsonParse,
         "[Sl\x7f\xff\xff\xff"
         "abc]"},
        {"UBJSON negative count", ZorvUBJsonParse, "[#i\xffi\x01]"},
        {"UBJSON text not UTF-8", ZorvUBJsonParse, "[Si\x01\xff]"},
        {"UBJSON key not UTF-8", ZorvUBJsonParse, "{i\x01\xfei\x01}"},
        {"UBJSON key with zero byte", ZorvUBJsonParse, std::string("{i\x01\x00i\x01}", 7)},
        {"UBJSON typed nulls beyond the data", ZorvUBJsonParse,
         std::string("[$Z#L\x7f\xff\xff\xff\xff\xff\xff\xff", 13)},
        {"UBJSON typed booleans beyond the data", ZorvUBJsonParse, "[$T#l\x7f\xff\xff\xff"},
        {"UBJSON count beyond the data", ZorvUBJsonParse, "[#l\x7f\xff\xff\xffi\x01"},
        {"UBJSON nested too deeply", ZorvUBJsonParse, deepUBJson},
        {"UBJSON trailing bytes", ZorvUBJsonParse, "{}{}"},
    };
    for (const Case& test : cases) {
        for (const bool inMemory : {false, true}) {
            SCOPED_TRACE(std::string(test.name) + (inMemory ? ", in memory" : ", streamed"));
            const JsonParsed parsed = parseWith(test.parser, test.bytes, 1 << 30, inMemory);
            EXPECT_EQ(parsed.result, kResultFailed);
            EXPECT_FALSE(parsed.error.message.empty());
            // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
            // where it is unsigned, they fail the second.
            for (const char c : parsed.error.message) // fit for a log line whatever bytes the document held
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << parsed.error.message;
        }
    }
    EXPECT_EQ(parseWith(ZorvJsonParse, nestedJustEnough).result, kResultOk);
    EXPECT_EQ(parseWith(ZorvUBJsonParse, nestedJustEnough).result, kResultOk);
    // A short run of typed nulls is fine.
    EXPECT_EQ(parseWith(ZorvUBJsonParse, "[$Z#i\x03").trace, "[ null null null ]");
}

// The two sides must agree on the limit: a document that a writer accepts has to be one that the
// matching parser can read.
TEST(JsonWriters, NestNoDeeperThanTheParsersRead) {
    struct Case {
        const char* name;
        WriterFactory make;
        Parser parse;
    };
    const Case cases[] = {{"JSON", ZorvJsonStringify, ZorvJsonParse},
                          {"UBJSON", ZorvUBJsonWrite, ZorvUBJsonParse}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BytesStream deepest;
        Ref<IJsonWriter> writer(test.make(deepest, 0));
        EXPECT_TRUE(writer->beginObject(""));
        // The object above is level 1 and this loop opens levels 2 up to one below the limit. The
        // next object reaches the limit exactly, and the array after it is refused.
        for (std::int32_t level = 2; level < JsonParseLimits::kMaxDepth; ++level)
            EXPECT_TRUE(writer->beginArray("a"));
        EXPECT_TRUE(writer->beginObject(""));
        EXPECT_FALSE(writer->beginArray("one too many"));
        EXPECT_FALSE(writer->flush());

        BytesStream written;
        // The old writer is let go here, while its stream still exists.
        writer.reset(test.make(written, 0));
        EXPECT_TRUE(writer->beginObject(""));
        // This time the loop runs up to and including the limit. The closing loop has the same
        // bounds, so the calls balance before the object is closed.
        for (std::int32_t level = 2; level <= JsonParseLimits::kMaxDepth; ++level)
            EXPECT_TRUE(writer->beginArray(""));
        for (std::int32_t level = 2; level <= JsonParseLimits::kMaxDepth; ++level)
            EXPECT_TRUE(writer->endArray(""));
        EXPECT_TRUE(writer->endObject(""));
        EXPECT_TRUE(writer->flush());
        Recorder recorder;
        // Parses the very stream just written; it reads from the beginning, because writing did
        // not move its position.
        EXPECT_EQ(test.parse(written, recorder, nullptr), kResultOk);
    }
}

TEST(JsonParsers, HandlerRefusalStopsTheParse) {
    for (Parser parser : {Parser(ZorvJsonParse), Parser(ZorvUBJsonParse)}) {
        const auto ubjson = Json::to_ubjson(sampleJson());
        const std::string bytes =
            parser == ZorvJsonParse ? sampleJson().dump() : std::string(ubjson.begin(), ubjson.end());
        BytesStream stream(bytes);
        Recorder recorder;
        // Numbers the events from 0, so this refuses the text "s" after the brace and two numbers.
        recorder.refuseAt = 3;
        JsonParseError error;
        EXPECT_EQ(parser(stream, recorder, &error), kResultFailed);
        EXPECT_EQ(recorder.trace, "{ i=-5 d=f2.5");
        // Four events mean that the parser made no further call after the refusal, not even to
        // close the open object.
        EXPECT_EQ(recorder.events, 4);
        EXPECT_FALSE(error.message.empty());
    }
}

TEST(JsonParsers, ReadTheStreamInBlocks) {
    nlohmann::json document = nlohmann::json::array();
    // The document is long enough to need many blocks, so tokens come to lie across their edges.
    for (int i = 0; i < 20000; ++i)
        document.push_back({{"n", i}, {"t", "text " + std::to_string(i)}});
    const std::string json = document.dump();
    const auto ubjson = nlohmann::json::to_ubjson(document);
    // Chunks of 7 bytes give the parser far less than it asks for on each read. A short read is
    // not the end of the data; just 0 is.
    for (std::int32_t chunk : {7, 1 << 30}) {
        SCOPED_TRACE(chunk);
        const JsonParsed fromJson = parseWith(ZorvJsonParse, json, chunk);
        const JsonParsed fromUBJson =
            parseWith(ZorvUBJsonParse, std::string(ubjson.begin(), ubjson.end()), chunk);
        EXPECT_EQ(fromJson.result, kResultOk);
        EXPECT_EQ(fromUBJson.result, kResultOk);
        // Both formats describe the same data, so comparing the traces checks each parser against
        // the other. The search for the last element then rules out two traces that are alike but
        // cut short.
        EXPECT_EQ(fromJson.trace, fromUBJson.trace);
        EXPECT_NE(fromJson.trace.find("{ n=19999 t='text 19999' }"), std::string::npos);
    }
}

TEST(JsonParsers, ReadAMemoryStreamInPlaceFromItsPosition) {
    // The document starts where the stream stands; the parse leaves the stream at its end, and an error
    // is placed at its byte, counted from the start of the stream.
    MemoryBytesStream stream("xx[1,2]");
    // Skips the two letters in front, which are not JSON and would make the parse fail if it began
    // at 0.
    stream.position = 2;
    Recorder recorder;
    JsonParseError error;
    EXPECT_EQ(ZorvJsonParse(stream, recorder, &error), kResultOk) << error.message;
    EXPECT_EQ(recorder.trace, "[ 1 2 ]");
    // Two skipped bytes and the five of the document: the parser has to move the position itself,
    // since it does not use read.
    EXPECT_EQ(stream.tell(), 7);
    EXPECT_EQ(stream.reads, 0) << "read in place, not copied";

    MemoryBytesStream broken("xx[1,?]");
    broken.position = 2;
    Recorder other;
    EXPECT_EQ(ZorvJsonParse(broken, other, &error), kResultFailed);
    // The question mark is the sixth byte of the stream. Counted from the start of the document it
    // would be the fourth, so the two skipped bytes are included.
    EXPECT_EQ(error.position, 6) << "the bytes of the stream up to and including the one in error";
}

} // namespace
} // namespace tz
