/*
 * Checks the binary archive in two ways: against documents spelled out byte by byte, and by
 * reading back what it wrote and comparing the describe texts of both trees. The small builders at
 * the top and before the attribute list tests put documents together from a header, a counted
 * record and its entries, and the same pieces serve for valid and for broken input. Later tests
 * compare the attribute list calls with the general instance calls, and check that a load leaves
 * the stream exactly behind its record. Failing calls run under a DebugCapture made beforehand, so
 * that their warnings can be examined.
 */
#include "foundation/storage/archive/BinaryArchive.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/tests/ArchiveTestSupport.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using archivetest::addItself;
using archivetest::addRefusingItem;
using archivetest::addUnpairedSurrogate;
using archivetest::ArchiveTestItem;
using archivetest::bytesOf;
using archivetest::describe;
using archivetest::fill;
using archivetest::put;
using archivetest::queue;

/** Bytes from hex pairs ("2E 7A") and quoted text ('attr'). */
std::string bytes(const std::string& layout) {
    // The loop has no step of its own because each kind of token moves the index differently: one
    // for a space, two for a hex pair, past the closing quote for a text. For example "01 'q'"
    // gives the two bytes 01 71. Each opening quote needs a closing one, and a text cannot itself
    // hold a quote.
    std::string out;
    for (std::size_t i = 0; i < layout.size();) {
        if (layout[i] == ' ') {
            ++i;
        } else if (layout[i] == '\'') {
            const std::size_t end = layout.find('\'', i + 1);
            out += layout.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            out += static_cast<char>(std::stoi(layout.substr(i, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// The lowest byte goes first, whatever the byte order of the machine: 0x7FFFFFFF becomes FF FF FF
// 7F.
std::string le32(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Fits the default name of save, so an expected document can begin with it. Under another name
// only the first eight bytes stay the same.
const std::string kHeader = bytes("2E 7A 72 76 01 00 00 00 01 'a'"); // magic, version, name "a"

// The count is written as given and not compared with the entries that follow, which lets the
// tests announce more entries than they supply.
std::string record(std::uint32_t count) { return "attr" + le32(count); }

// The bytes are filled in for a failed save too, so a test can look at what had been written up to
// the failure.
struct Saved {
    bool ok;
    std::string bytes;
};

// Each call uses a new stream and archive. The bytes are taken while the archive still exists, so
// saveObject must have handed everything to the stream by the time it returns.
Saved save(Attributes& list, const char* name = "a") {
    MemoryStream stream;
    BinaryArchive archive(*stream.asStream());
    const bool ok = archive.saveObject(name, list);
    return {ok, bytesOf(stream)};
}

// The name passed to loadObject does not matter, as StoredNameIsNotCompared checks. After a
// failure the list keeps the entries read so far, which the cut documents below rely on.
bool load(const std::string& document, Attributes& list, const ClassFilter* filter = nullptr) {
    MemoryStream stream;
    fill(stream, document);
    BinaryArchive archive(*stream.asStream());
    archive.setClassFilter(filter);
    return archive.loadObject("ignored", list);
}

// Values made here differ in their last byte alone, so a test can tell two queue items apart and
// notice a changed order.
UID sampleUID(std::uint8_t last) {
    return UID{0x12345678, 0x9ABC, 0xDEF0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, last};
}

/** One of every kind of value the format holds. */
void fillSample(Attributes& list) {
    // Keep "max" first and "min" second: BadDocumentsFailWithAWarning cuts the saved sample at the
    // text "min" and expects exactly the "max" entry to be left.
    list.setAttribute("max", Variant(std::int64_t{INT64_MAX}));
    list.setAttribute("min", Variant(std::int64_t{INT64_MIN}));
    list.setAttribute("half", Variant(2.5));
    // A whole number held as a double; ValuesAndObjectsRoundTrip looks it up by name to see that
    // it does not return as an integer.
    list.setAttribute("one", Variant(1.0));
    list.setAttribute("empty text", Variant(String()));
    list.setAttribute("text", Variant(String::fromUTF8("größe 😀")));
    auto* nested = new Attributes;
    nested->setAttribute("n", Variant(std::int32_t{1}));
    queue(*nested, "list items", new Attributes);
    put(list, "nested", nested);
    auto* persistent = new PersistentAttributes;
    persistent->setAttribute("k", Variant(std::int32_t{3}));
    put(list, "persistent", persistent);
    put(list, "item", new ArchiveTestItem("x", 7));
    queue(list, "uids", new Boxed::UID(sampleUID(1)));
    queue(list, "uids", new Boxed::UID(sampleUID(2)));
}

// The size adds up from four bytes of magic, four of version, two for the name "a" with its
// length, four for the record tag and four for the entry count.
TEST(BinaryArchive, EmptyListIsEighteenBytes) {
    Attributes empty;
    const Saved saved = save(empty);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.bytes, bytes("2E 7A 72 76 01 00 00 00 01 61 61 74 74 72 00 00 00 00"));

    Attributes loaded;
    EXPECT_TRUE(load(saved.bytes, loaded));
    EXPECT_TRUE(loaded.isEmpty());
}

TEST(BinaryArchive, NamesCarryTheirLengthPrefix) {
    struct Case {
        std::size_t length;
        std::string prefix;
    };
    // Lengths are cut into groups of seven bits, highest group first, and each byte but the last
    // has its top bit set. 127 is the largest length that fits one byte. 128 is 1 * 128 + 0, so 81
    // 00, and 200 is 1 * 128 + 72, so 81 48.
    const Case cases[] = {{0, bytes("00")}, {127, bytes("7F")}, {128, bytes("81 00")}, {200, bytes("81 48")}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.length);
        const std::string name(test.length, 'n');
        Attributes empty;
        // Byte 8 is where the record name starts, after magic and version. The same prefix rule is
        // checked here for the record name and below for an entry name.
        EXPECT_EQ(save(empty, name.c_str()).bytes.substr(8, test.prefix.size() + test.length),
                  test.prefix + name);

        Attributes list;
        list.setAttribute(name.c_str(), Variant(std::int32_t{5}));
        // After the name come the type code 01 00 and the integer in eight bytes, lowest first,
        // even though the value was set from 32 bits.
        const std::string entry = test.prefix + name + bytes("01 00 05 00 00 00 00 00 00 00");
        EXPECT_EQ(save(list).bytes, kHeader + record(1) + entry);
    }
}

TEST(BinaryArchive, TextIsWrittenAsUtf8) {
    Attributes list;
    list.setAttribute("s", Variant(String::fromUTF8("é")));
    // The one character U+00E9 takes the two bytes C3 A9, so its length prefix is 02.
    EXPECT_EQ(save(list).bytes, kHeader + record(1) + bytes("01 's' 11 00 02 C3 A9"));
}

TEST(BinaryArchive, TextsCarryTheirUtf8LengthPrefix) {
    // The prefix counts UTF-8 bytes, not characters; ASCII is copied eight characters at a time.
    struct Case {
        const char* what;
        std::size_t length; // characters
        std::size_t at;     // where "é" replaces an "x" (none when at >= length)
        std::string prefix;
    };
    // The ASCII lengths lie around one group of eight characters and around the steps of the
    // prefix: 16384 is 1 * 128 * 128 and needs three bytes, 81 80 00. The two-byte character is
    // placed at the start and the end of the first group and right after it. In the last case 127
    // characters make 128 bytes, so the prefix already grows to two bytes.
    const Case cases[] = {
        {"empty", 0, 0, bytes("00")},
        {"seven ASCII", 7, 7, bytes("07")},
        {"eight ASCII", 8, 8, bytes("08")},
        {"nine ASCII", 9, 9, bytes("09")},
        {"seventeen ASCII", 17, 17, bytes("11")},
        {"127 ASCII", 127, 127, bytes("7F")},
        {"128 ASCII", 128, 128, bytes("81 00")},
        {"16384 ASCII", 16384, 16384, bytes("81 80 00")},
        {"two-byte character first", 8, 0, bytes("09")},
        {"two-byte character eighth", 8, 7, bytes("09")},
        {"two-byte character ninth", 9, 8, bytes("0A")},
        {"127 characters, 128 bytes", 127, 100, bytes("81 00")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::string utf8(test.length, 'x');
        // One byte is replaced by two, so the text becomes one byte longer than test.length; eight
        // characters then carry the prefix 09.
        if (test.at < test.length) utf8.replace(test.at, 1, "\xC3\xA9");
        Attributes list;
        list.setAttribute("s", Variant(String::fromUTF8(utf8.c_str())));
        const Saved saved = save(list);
        ASSERT_TRUE(saved.ok);
        EXPECT_EQ(saved.bytes, kHeader + record(1) + bytes("01 's' 11 00") + test.prefix + utf8);
        Attributes loaded;
        ASSERT_TRUE(load(saved.bytes, loaded));
        EXPECT_EQ(describe(loaded), describe(list));
    }
}

// The fill function runs once for each of the two writers, so it must build the same list every
// time; otherwise the comparison would say nothing about the writers.
struct AttributeListCase {
    const char* what;
    void (*fill)(PersistentAttributes& list);
};

// GoogleTest prints parameters through this operator, so a failure names the case in words.
std::ostream& operator<<(std::ostream& out, const AttributeListCase& c) { return out << c.what; }

// Runs one list through saveAttributeList or saveInstance and folds everything observable into a
// single string. Comparing two such strings covers failing cases as well, where the partial bytes
// and the warnings have to agree too.
class BinaryAttributeListTest : public testing::TestWithParam<AttributeListCase> {
protected:
    /** The answer, the bytes and the warnings of saving the case's list. */
    static std::string saved(bool asList) {
        // Stands before the list is filled and saved, so that warnings from either step are in the
        // compared output.
        DebugCapture capture;
        PersistentAttributes list;
        GetParam().fill(list);
        MemoryStream stream;
        BinaryArchive archive(*stream.asStream());
        const bool ok = asList ? archive.saveAttributeList("MetaInformation", list)
                               : archive.saveInstance("MetaInformation", list);
        return (ok ? "saved " : "failed ") + bytesOf(stream) + " " + capture.output();
    }
};

// The general writer supplies the expected value, so no bytes are fixed here: a change to the
// output of saveInstance must be matched by saveAttributeList.
TEST_P(BinaryAttributeListTest, WritesTheBytesOfTheGeneralWriter) {
    const std::string general = saved(false);
    EXPECT_EQ(saved(true), general);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BinaryAttributeListTest,
    testing::Values(AttributeListCase{"empty", [](PersistentAttributes&) {}},
                    AttributeListCase{
                        "numbers and texts",
                        [](PersistentAttributes& list) {
                            list.setAttribute("Document:Title", Variant(String::fromUTF8("Warm Pad")));
                            list.setAttribute("max", Variant(std::int64_t{INT64_MAX}));
                            list.setAttribute("min", Variant(std::int64_t{INT64_MIN}));
                            list.setAttribute("half", Variant(-2.5));
                            list.setAttribute("empty text", Variant(String()));
                            list.setAttribute("text", Variant(String::fromUTF8("größe 😀")));
                            // At 70000 bytes the text is far longer than a block of 16384. Its
                            // length prefix takes three bytes, 84 A2 70, since 70000 is 4 * 16384
                            // + 34 * 128 + 112.
                            list.setAttribute("long", Variant(String::fromUTF8(std::string(70000, 'q'))));
                        }},
                    AttributeListCase{"a name beyond ASCII",
                                      [](PersistentAttributes& list) {
                                          list.setAttribute("a", Variant(std::int32_t{1}));
                                          // The literal is split before the "e" because a hex
                                          // escape takes in every hex digit that follows; unsplit,
                                          // the last escape would read as 9Fe.
                                          list.setAttribute("gr\xC3\xB6\xC3\x9F"
                                                            "e",
                                                            Variant(std::int32_t{2}));
                                      }},
                    AttributeListCase{"an object value",
                                      [](PersistentAttributes& list) {
                                          // A plain entry goes ahead of the special one, here and
                                          // in the next two cases, so the special value is met
                                          // when the list is already partly worked through.
                                          list.setAttribute("a", Variant(std::int32_t{1}));
                                          put(list, "nested", new Attributes);
                                      }},
                    AttributeListCase{"an empty value",
                                      [](PersistentAttributes& list) {
                                          list.setAttribute("a", Variant(std::int32_t{1}));
                                          list.setAttribute("none", Variant());
                                      }},
                    AttributeListCase{"a text that cannot be written",
                                      [](PersistentAttributes& list) {
                                          list.setAttribute("a", Variant(std::int32_t{1}));
                                          addUnpairedSurrogate(list);
                                      }}),
    test::CaseName());

TEST(BinaryArchive, TextThatCannotBeWrittenEndsTheDocumentAfterItsName) {
    DebugCapture capture;
    Attributes list;
    list.setAttribute("first", Variant(std::int32_t{1}));
    addUnpairedSurrogate(list);
    const Saved saved = save(list);
    EXPECT_FALSE(saved.ok);
    // The record count stands before the entries and still says 2, although the second entry ends
    // after its name: neither a type code nor a length is written for the text that failed.
    EXPECT_EQ(saved.bytes, kHeader + record(2) + bytes("05 'first' 01 00 01 00 00 00 00 00 00 00 01 's'"));
}

TEST(BinaryArchive, DocumentsOfManyBlocks) {
    Attributes list;
    for (std::int32_t i = 0; i < 3000; ++i) {
        auto* entry = new Attributes;
        // The ids differ from entry to entry and the names alternate between ASCII and other text,
        // so a piece lost, repeated or swapped where two blocks meet changes the described tree.
        entry->setAttribute("id", Variant(std::int64_t{i}));
        entry->setAttribute("name", Variant(String::fromUTF8(i % 2 == 0 ? "entry with a name" : "größe")));
        queue(list, "entries", entry);
    }
    // At 40000 bytes this one text is longer than two blocks of 16384, so it cannot fit within a
    // single block wherever it starts.
    list.setAttribute("long", Variant(String::fromUTF8(std::string(40000, 'q').c_str())));
    const Saved saved = save(list);
    ASSERT_TRUE(saved.ok);
    // Guards the purpose of the test: more than 100000 bytes are more than six blocks of 16384,
    // which make 98304.
    ASSERT_GT(saved.bytes.size(), 100000u);
    Attributes loaded;
    ASSERT_TRUE(load(saved.bytes, loaded));
    EXPECT_EQ(describe(loaded), describe(list));

    // A stream that takes only part of it fails the save, after the blocks it took.
    std::string block(20000, '\0');
    // The borrowed block has room for one full block of 16384 bytes and 3616 more, so the save
    // runs out of space within the second block.
    MemoryStream partial(block.data(), static_cast<std::int32_t>(block.size()));
    DebugCapture capture;
    EXPECT_FALSE(BinaryArchive(*partial.asStream()).saveObject("a", list));
    // Just the first full block is compared. What lands in the remaining 3616 bytes is left open.
    EXPECT_EQ(block.substr(0, 16384), saved.bytes.substr(0, 16384));
}

TEST(BinaryArchive, QueueOfUIDObjects) {
    Attributes list;
    queue(list, "q", new Boxed::UID(sampleUID(1)));
    queue(list, "q", new Boxed::UID(sampleUID(2)));
    const Saved saved = save(list);
    ASSERT_TRUE(saved.ok);
    // The queue is a single entry of the record: type code 10 00, then the item count in four
    // bytes. Each item follows without a name of its own, as the object code 04 00, the class name
    // and a record. The expected bytes stop at the entry count of the first UID, so the way a UID
    // stores its value is not fixed here.
    const std::string start =
        kHeader + record(1) + bytes("01 'q' 10 00 02 00 00 00 04 00 03 'UID' 'attr' 01 00 00 00");
    EXPECT_EQ(saved.bytes.substr(0, start.size()), start);
    // The search begins behind the head of the first item, so a match has to be the head of a
    // second one.
    const std::size_t second = saved.bytes.find(bytes("04 00 03 'UID'"), start.size());
    EXPECT_NE(second, std::string::npos);

    Attributes loaded;
    ASSERT_TRUE(load(saved.bytes, loaded));
    AttributeQueue* items = loaded.getQueue("q");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->count(), 2);
    for (std::uint8_t i = 0; i < 2; ++i) {
        auto* uid = unknown_cast<Boxed::UID>(static_cast<Attribute*>(items->at(i))->getValue().asUnknown());
        ASSERT_NE(uid, nullptr);
        // Item 0 has to hold sampleUID(1) and item 1 sampleUID(2), which also checks that the
        // queue keeps its order.
        EXPECT_EQ(uid->getValue(), sampleUID(static_cast<std::uint8_t>(i + 1)));
    }
}

TEST(BinaryArchive, ValuesAndObjectsRoundTrip) {
    Attributes list;
    fillSample(list);
    const Saved saved = save(list);
    ASSERT_TRUE(saved.ok);

    Attributes loaded;
    ASSERT_TRUE(load(saved.bytes, loaded));
    EXPECT_EQ(describe(loaded), describe(list));
    // Asks for the class itself: the nested list has to be created again as PersistentAttributes,
    // and a plain list with the same entries would not pass the cast.
    EXPECT_TRUE(unknown_cast<PersistentAttributes>(getObjectAttribute(loaded, "persistent")) != nullptr);
    Variant one;
    loaded.getAttribute(one, "one");
    EXPECT_TRUE(one.isFloat()); // a double with an integer value stays a double
}

TEST(BinaryArchive, SaveFailsForValuesTheFormatCannotHold) {
    struct Case {
        const char* name;
        void (*fill)(Attributes&);
    };
    // Each case fails for its own reason. An empty Variant has no value at all, while the null
    // object is a Variant of object kind without an object. Queues take objects only, so an
    // integer in one cannot be written, and a list holding itself would nest without end.
    const Case cases[] = {
        {"empty value", [](Attributes& list) { list.setAttribute("e", Variant()); }},
        {"plain value in a queue",
         [](Attributes& list) { list.queueAttribute("q", Variant(std::int32_t{1})); }},
        {"null object",
         [](Attributes& list) {
             Variant none;
             none.setObject(nullptr);
             list.setAttribute("o", none);
         }},
        {"object that refuses to save", addRefusingItem},
        {"unpaired surrogate", addUnpairedSurrogate},
        {"list holding itself", addItself},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DebugCapture capture;
        Attributes list;
        list.setAttribute("first", Variant(std::int32_t{1}));
        test.fill(list);
        EXPECT_FALSE(save(list).ok);
        // Exactly one warning is expected per failed save, so a failure deep inside an object must
        // not be reported again by every level above it.
        ASSERT_EQ(capture.warnings().size(), 1u);
        EXPECT_NE(capture.warnings()[0].find("not saved"), std::string::npos);
    }
}

TEST(BinaryArchive, ShortWriteFailsTheSave) {
    // Even an empty list needs 18 bytes, so a block of 12 cannot take the document.
    char block[12] = {};
    MemoryStream full(block, sizeof block); // a borrowed block never grows
    BinaryArchive archive(*full.asStream());
    Attributes empty;
    DebugCapture capture;
    EXPECT_FALSE(archive.saveObject("a", empty));
    EXPECT_EQ(capture.warnings().size(), 1u);
}

TEST(BinaryArchive, Utf16TextIsRead) {
    std::string longText;
    std::string longBytes;
    for (int i = 0; i < 600; ++i) { // more than one piece of 512 characters
        longText += static_cast<char>('a' + i % 26);
        // All letters used are ASCII, so each 16-bit unit is the letter followed by a zero byte.
        longBytes += static_cast<char>('a' + i % 26);
        longBytes += '\0';
    }
    // For type code 03 00 the length counts 16-bit units, not bytes or characters. The first text
    // has three units: 0041 for "A" and the pair D83D DE00 for the single character U+1F600. The
    // second has 600 units, and 600 is 4 * 128 + 88, hence the prefix 84 58.
    const std::string document = kHeader + record(2) + bytes("01 's' 03 00 03 41 00 3D D8 00 DE") +
                                 bytes("01 'l' 03 00") + bytes("84 58") + longBytes;
    Attributes loaded;
    ASSERT_TRUE(load(document, loaded));
    EXPECT_EQ(describe(loaded), "{s='A😀' l='" + longText + "'}");
}

TEST(BinaryArchive, StoredNameIsNotCompared) {
    Attributes list;
    list.setAttribute("v", Variant(std::int32_t{1}));
    // Saved as "stored" and asked for as "asked" below. The archive is set up by hand because the
    // load helper uses a fixed name.
    const Saved saved = save(list, "stored");
    MemoryStream stream;
    fill(stream, saved.bytes);
    BinaryArchive archive(*stream.asStream());
    Attributes loaded;
    EXPECT_TRUE(archive.loadObject("asked", loaded));
    EXPECT_EQ(describe(loaded), "{v=i1}");
}

TEST(BinaryArchive, ObjectsAreMadeOnlyThroughTheClassFilter) {
    Attributes list;
    put(list, "item", new ArchiveTestItem("x", 7));
    put(list, "plain", new Attributes);
    const Saved saved = save(list);

    DebugCapture capture;
    // The filter names a class that does not occur in the document, so the very first object has
    // to be refused.
    const ClassFilter others{"UID"};
    Attributes refused;
    EXPECT_FALSE(load(saved.bytes, refused, &others));
    const std::vector<std::string> warnings = capture.warnings();
    // Two warnings are expected in this order: first the refusal of the class, then one that names
    // ArchiveTestItem.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("not allowed"), std::string::npos);
    EXPECT_NE(warnings[1].find("ArchiveTestItem"), std::string::npos);
    // A refused object must leave no entry behind, not even an empty one.
    EXPECT_FALSE(refused.contains("item"));

    const ClassFilter allowed{"ArchiveTestItem"};
    Attributes loaded;
    EXPECT_TRUE(load(saved.bytes, loaded, &allowed)); // nested plain lists need no permission
    EXPECT_EQ(describe(loaded), "{item=ArchiveTestItem{name='x' level=i7} plain={}}");
}

TEST(BinaryArchive, BadDocumentsFailWithAWarning) {
    std::string deep = kHeader + record(1);
    // Each round opens one more list as the only entry of the list before it; 0A is the length of
    // the class name "Attributes". With kMaxDepth + 10 rounds the document goes clearly past the
    // limit.
    for (int i = 0; i < BinaryArchive::kMaxDepth + 10; ++i)
        deep += bytes("01 'n' 04 00 0A 'Attributes'") + record(1);
    // Holds the length and name of an entry but no type code; each case adds its own code and
    // value.
    const std::string entry = bytes("01 'e'");
    struct Case {
        const char* name;
        std::string document;
    };
    // The same bytes FF FF FF 7F mean different things here. As a text length they are four groups
    // of seven bits, 268435455, while as a queue count they are a plain 32-bit number, 2147483647.
    // Cases with oversized counts or lengths supply only a few bytes after them, so the load has
    // to notice the end of the data. In the text that is not UTF-8, the byte 28 cannot continue
    // the character begun by C3.
    const Case cases[] = {
        {"empty stream", ""},
        {"wrong magic", bytes("2E 7A 72 77 01 00 00 00 00") + record(0)},
        {"version 2", bytes("2E 7A 72 76 02 00 00 00 00") + record(0)},
        {"missing record tag", kHeader + "attx" + le32(0)},
        {"unknown type code", kHeader + record(1) + entry + bytes("05 00 00")},
        {"entry count beyond the data",
         kHeader + record(0x7FFFFFFF) + entry + bytes("01 00") + le32(1) + le32(0)},
        {"text longer than the data", kHeader + record(1) + entry + bytes("11 00 FF FF FF 7F 'abc'")},
        {"text not UTF-8", kHeader + record(1) + entry + bytes("11 00 02 C3 28")},
        {"UTF-16 text with unpaired surrogate", kHeader + record(1) + entry + bytes("03 00 01 00 D8")},
        {"UTF-16 text longer than the data", kHeader + record(1) + entry + bytes("03 00 FF FF FF 7F 41 00")},
        {"queue item not an object",
         kHeader + record(1) + entry + bytes("10 00 01 00 00 00 01 00") + le32(1) + le32(0)},
        {"queue count beyond the data", kHeader + record(1) + entry + bytes("10 00 FF FF FF 7F")},
        {"object without class name", kHeader + record(1) + entry + bytes("04 00 00") + record(0)},
        {"unknown class", kHeader + record(1) + entry + bytes("04 00 05 'Nopes'") + record(0)},
        {"object refusing its state", kHeader + record(1) + entry + bytes("04 00 0F 'ArchiveTestItem'") +
                                          record(1) + bytes("06 'refuse' 01 00") + le32(1) + le32(0)},
        {"entry name with zero byte", kHeader + record(1) + bytes("02 61 00 01 00") + le32(1) + le32(0)},
        {"nested too deeply", deep},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DebugCapture capture;
        Attributes loaded;
        EXPECT_FALSE(load(test.document, loaded));
        const std::vector<std::string> warnings = capture.warnings();
        ASSERT_FALSE(warnings.empty());
        // Only the last warning is fixed, as a load may first report the particular cause, as the
        // class filter test shows.
        EXPECT_NE(warnings.back().find("not loaded"), std::string::npos);
    }

    // Every cut of a valid document fails; entries read before the cut stay.
    Attributes list;
    fillSample(list);
    const Saved saved = save(list);
    DebugCapture capture;
    // The cut runs from an empty document to one that lacks just its last byte, so no byte of the
    // sample may be optional.
    for (std::size_t cut = 0; cut < saved.bytes.size(); ++cut) {
        Attributes loaded;
        EXPECT_FALSE(load(saved.bytes.substr(0, cut), loaded)) << cut;
    }
    Attributes partial;
    // The position found is that of the letters, behind their length byte. What remains is the
    // header, a count for the full list, the whole "max" entry and a name length with no name
    // after it.
    EXPECT_FALSE(load(saved.bytes.substr(0, saved.bytes.find("min")), partial));
    EXPECT_EQ(describe(partial), "{max=i9223372036854775807}");
}

TEST(BinaryArchive, StreamStandsRightAfterTheRecord) {
    MemoryStream stream;
    Attributes first;
    first.setAttribute("n", Variant(std::int32_t{1}));
    Attributes second;
    second.setAttribute("n", Variant(std::int32_t{2}));
    {
        BinaryArchive archive(*stream.asStream());
        ASSERT_TRUE(archive.saveObject("a", first));
        ASSERT_TRUE(archive.saveObject("b", second));
    }
    stream.seek(0, IStream::kSeekSet);
    // One archive reads both records in turn, so anything it took from the stream beyond the first
    // record must not be lost to the second.
    BinaryArchive archive(*stream.asStream());
    Attributes loadedFirst;
    Attributes loadedSecond;
    ASSERT_TRUE(archive.loadObject("a", loadedFirst));
    ASSERT_TRUE(archive.loadObject("b", loadedSecond));
    EXPECT_EQ(describe(loadedFirst), "{n=i1}");
    EXPECT_EQ(describe(loadedSecond), "{n=i2}");
    // Standing at the very end shows that the second load left nothing unread.
    EXPECT_EQ(stream.tell(), stream.getSize());
}

/** A stream that cannot seek, as a transform stream: it hands out at most chunk bytes a read, counts
    what it handed out and refuses every seek. */
class ForwardOnlyStream : public IStream {
public:
    // The chunk has to be above zero, or each read would hand out nothing, just as at the end of
    // the data.
    ForwardOnlyStream(std::string bytes, std::int32_t chunk) : data(std::move(bytes)), chunk(chunk) {}
    virtual ~ForwardOnlyStream() = default;

    tresult queryInterface(const UID&, void** out) override {
        *out = nullptr;
        return kNoInterface;
    }
    // The count is not kept, because the tests hold this stream as a local variable and its scope
    // ends its life.
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }
    std::int32_t read(void* destination, std::int32_t count) override {
        // Takes the least of what was asked for, the chunk and what is left, with a negative
        // request counted as zero. With a chunk of 5 and 12 bytes left, large requests yield 5, 5,
        // 2 and then 0. The position never passes the size, so the subtraction cannot wrap.
        const std::size_t n = std::min({static_cast<std::size_t>(std::max(count, 0)),
                                        static_cast<std::size_t>(chunk), data.size() - position});
        std::memcpy(destination, data.data() + position, n);
        position += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t write(const void*, std::int32_t) override { return -1; }
    // Tells how much has been handed out. Since nothing can be given back, a reader that takes
    // bytes beyond its record shows up here.
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool isSeekable() const override { return false; }
    std::int64_t seek(std::int64_t, std::int32_t) override { return -1; }

private:
    std::string data;
    std::size_t position = 0;
    std::int32_t chunk;
};

struct BackToBackCase {
    const char* what;
    bool seekable;
    int entries;        // per record; 2000 entries make a record of more than 16 KiB
    std::int32_t chunk; // the most a read of the stream hands out
};

std::ostream& operator<<(std::ostream& out, const BackToBackCase& c) { return out << c.what; }

// A chunk of 1 << 30 sets no limit in practice, and the memory stream cases do not use it. With
// 1000, a record of more than 16 KiB needs over sixteen reads, so a short read must not be taken
// for the end of the data.
const BackToBackCase kBackToBackCases[] = {
    {"small records on a memory stream", true, 3, 1 << 30},
    {"large records on a memory stream", true, 2000, 1 << 30},
    {"small records on a stream that cannot seek", false, 3, 1 << 30},
    {"large records on a stream that cannot seek", false, 2000, 1 << 30},
    {"large records in short reads", false, 2000, 1000},
};

class BinaryArchiveBackToBack : public testing::TestWithParam<BackToBackCase> {};

/** Records of `entries` integers, one text of 20,000 bytes (in large records), an object in a queue and
    a nested list, told apart by first. */
void fillRecord(Attributes& list, int entries, std::int64_t first) {
    // The names are the same in every record and only the values depend on first: "entry 0" is 1
    // in one record and 1000 in the other, so data taken from the wrong record is noticed.
    for (int i = 0; i < entries; ++i)
        list.setAttribute(("entry " + std::to_string(i)).c_str(), Variant(first + i));
    // Present with 2000 entries and absent with 3. At 20000 bytes the text is longer than 16384,
    // and the queue and the nested list still follow it.
    if (entries > 100) list.setAttribute("text", Variant(String(std::string(20000, 'x').c_str())));
    queue(list, "items", new ArchiveTestItem("item", first));
    auto* nested = new Attributes;
    nested->setAttribute("a", Variant(first));
    nested->setAttribute("b", Variant(2.5));
    put(list, "nested", nested);
}

TEST_P(BinaryArchiveBackToBack, EachLoadStopsRightAfterItsRecord) {
    const BackToBackCase& test = GetParam();
    Attributes first;
    fillRecord(first, test.entries, 1);
    Attributes second;
    fillRecord(second, test.entries, 1000);
    const Saved savedFirst = save(first, "first");
    const Saved savedSecond = save(second, "second");
    ASSERT_TRUE(savedFirst.ok && savedSecond.ok);
    const std::string both = savedFirst.bytes + savedSecond.bytes;

    MemoryStream memory;
    fill(memory, both);
    ForwardOnlyStream forward(both, test.chunk);
    // The cast gives both branches the type IStream, so the result is a reference to one of the
    // two streams, and the rest of the test is the same for both.
    IStream& stream = test.seekable ? static_cast<IStream&>(*memory.asStream()) : forward;
    BinaryArchive archive(stream);
    Attributes loadedFirst;
    ASSERT_TRUE(archive.loadObject("first", loadedFirst));
    // Checked before the second load, because reading ahead without making up for it would show
    // here first. The second record begins at exactly this byte.
    EXPECT_EQ(stream.tell(), static_cast<std::int64_t>(savedFirst.bytes.size()));
    Attributes loadedSecond;
    ASSERT_TRUE(archive.loadObject("second", loadedSecond));
    EXPECT_EQ(stream.tell(), static_cast<std::int64_t>(both.size()));
    EXPECT_EQ(describe(loadedFirst), describe(first));
    EXPECT_EQ(describe(loadedSecond), describe(second));
}

INSTANTIATE_TEST_SUITE_P(Streams, BinaryArchiveBackToBack, testing::ValuesIn(kBackToBackCases),
                         test::CaseName());

TEST(BinaryArchive, FormatAndInstances) {
    MemoryStream stream;
    BinaryArchive archive(*stream.asStream(), 0xFF);
    EXPECT_EQ(archive.getFormat(), Archive::kBinary);
    EXPECT_FALSE(archive.isUntyped());

    ArchiveTestItem refusing;
    refusing.failSave = true;
    EXPECT_FALSE(archive.saveInstance("item", refusing));
    // Nothing at all may reach the stream when the object refuses, so the refusal must be known
    // before the header goes out. A text that cannot be written, by contrast, leaves a partial
    // document.
    EXPECT_EQ(stream.getSize(), 0);

    ArchiveTestItem item("kept", 3);
    ASSERT_TRUE(archive.saveInstance("item", item));
    stream.seek(0, IStream::kSeekSet);
    ArchiveTestItem loaded;
    ASSERT_TRUE(archive.loadInstance("item", loaded));
    EXPECT_EQ(loaded.name.toUTF8(), "kept");
    EXPECT_EQ(loaded.level, 3);

    DebugCapture capture;
    MemoryStream garbage;
    fill(garbage, "not an archive");
    BinaryArchive reader(*garbage.asStream());
    EXPECT_FALSE(reader.loadInstance("item", loaded));
    // The item still has the level from the successful load above, so a document rejected at its
    // start must not touch the object.
    EXPECT_EQ(loaded.level, 3);
}

/** A name or a short text with its one-byte length prefix. */
std::string counted(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }
// Fills only the lower four of the eight value bytes and leaves the upper ones zero, which limits
// it to numbers from 0 to 4294967295. An id of 7 becomes 02 'id' 01 00 07 and seven zero bytes.
std::string intEntry(const std::string& name, std::uint32_t value) {
    return counted(name) + bytes("01 00") + le32(value) + le32(0);
}
// Name and text must each stay within 127 bytes, because counted writes a single length byte and a
// set top bit would announce another one.
std::string textEntry(const std::string& name, const std::string& text) {
    return counted(name) + bytes("11 00") + counted(text);
}
/** A queue item of class "Attribute" holding count entries. */
std::string attributeItem(std::uint32_t count, const std::string& entries) {
    return bytes("04 00") + counted("Attribute") + record(count) + entries;
}
/** The document of an attribute list that saves itself as a nameless queue of items. */
std::string attributeQueue(std::uint32_t items, const std::string& body, std::uint32_t rootEntries = 1) {
    // rootEntries is 2 when the body carries another entry after the queue. Neither count is
    // compared with the body, so a case may claim far more items than it holds.
    return kHeader + record(rootEntries) + counted("") + bytes("10 00") + le32(items) + body;
}

std::string savedInstance(const Object& object) {
    MemoryStream stream;
    BinaryArchive archive(*stream.asStream());
    // EXPECT rather than ASSERT, since the ASSERT macros of GoogleTest return without a value and
    // cannot stand in a function that returns one.
    EXPECT_TRUE(archive.saveInstance("PackageInfo", object));
    return bytesOf(stream);
}

/** What a load of document gave: the answer, the entries and where the stream stood after it. Unless it
    is cut short, another record follows the document in the stream. */
struct Loaded {
    bool ok;
    std::string entries;
    std::int64_t end;
};

template <class Load>
Loaded loadAttributeDocument(const std::string& document, bool cut, Load load) {
    MemoryStream stream;
    Attributes next;
    next.setAttribute("next", Variant(std::int32_t{1}));
    // A cut document gets nothing after it, since the bytes of a following record would be read as
    // the missing part.
    fill(stream, cut ? document : document + save(next).bytes);
    BinaryArchive archive(*stream.asStream());
    PersistentAttributes list;
    // Shows what a load does with earlier entries. It has to be gone after a successful load, as
    // the last check of the test below expects {a=i2} and nothing else.
    list.setAttribute("before", Variant(std::int32_t{0}));
    DebugCapture capture;
    const bool ok = load(archive, list);
    // Entries are reported only for a successful load, so the two loaders may differ in what a
    // failed one leaves in the list.
    return {ok, ok ? describe(list) : std::string(), stream.tell()};
}

TEST(BinaryArchive, AttributeListsLoadAsTheirInstancesDo) {
    const auto saved = [](void (*fill)(PersistentAttributes&)) {
        PersistentAttributes list;
        fill(list);
        return savedInstance(list);
    };
    // Two items share the id "a" with the values 1 and 2. The document also serves for the cut
    // cases: dropping its last three bytes leaves five of the eight bytes of the second value, and
    // cutting at the first "value" ends right after the length byte of that name.
    const std::string sameTwice =
        attributeQueue(2, attributeItem(2, textEntry("id", "a") + intEntry("value", 1)) +
                              attributeItem(2, textEntry("id", "a") + intEntry("value", 2)));
    struct Case {
        const char* name;
        std::string document;
        bool cut = false;
    };
    // No case states whether it should load. The answer of loadInstance is the standard, for odd
    // but readable records as well as broken ones, and loadAttributeList has to give the same.
    const Case cases[] = {
        {"numbers and texts", saved([](PersistentAttributes& list) {
             list.setAttribute("Document:Title", Variant(String("Warm Pad")));
             list.setAttribute("n", Variant(std::int64_t{-7}));
             list.setAttribute("half", Variant(2.5));
             list.setAttribute("empty", Variant(String()));
             list.setAttribute("text", Variant(String::fromUTF8("größe 😀")));
             // An id of 200 characters needs a length prefix of two bytes, 81 48.
             list.setAttribute(std::string(200, 'x').c_str(), Variant(std::int32_t{1}));
         })},
        {"no entries", saved([](PersistentAttributes&) {})},
        {"more entries than are made room for at once", saved([](PersistentAttributes& list) {
             for (std::int32_t i = 0; i < 40; ++i)
                 list.setAttribute(("entry" + std::to_string(i)).c_str(), Variant(i));
         })},
        {"entries beyond the first block read ahead, heads and texts across its ends",
         saved([](PersistentAttributes& list) {
             // The text lengths run from 0 to 36 and start over, so entries have changing sizes
             // and the ends of the blocks fall on different parts of them.
             for (std::int32_t i = 0; i < 1500; ++i)
                 list.setAttribute(
                     ("entry" + std::to_string(i)).c_str(),
                     Variant(String::fromUTF8(std::string(static_cast<std::size_t>(i % 37), 'v'))));
         })},
        {"a count of items far beyond those stored",
         attributeQueue(0x7FFFFFFF, attributeItem(2, textEntry("id", "a") + intEntry("value", 1))), true},
        {"a nested list as a value", saved([](PersistentAttributes& list) {
             // A plain entry precedes the nested list, so the flat loader has already taken one
             // value when it meets the object.
             list.setAttribute("title", Variant(String("kept")));
             auto* nested = new Attributes;
             nested->setAttribute("n", Variant(std::int32_t{1}));
             put(list, "nested", nested);
         })},
        {"an id that is not ASCII",
         attributeQueue(1, attributeItem(2, textEntry("id", "gr\xC3\xB6\xC3\x9F") + intEntry("value", 1)))},
        {"the same id twice", sameTwice},
        {"an attribute record with a third entry",
         attributeQueue(1, attributeItem(3, textEntry("id", "a") + intEntry("value", 1) + intEntry("x", 2)))},
        {"an attribute record without a value", attributeQueue(1, attributeItem(1, textEntry("id", "a")))},
        {"an id stored as a number",
         attributeQueue(1, attributeItem(2, intEntry("id", 7) + intEntry("value", 1)))},
        {"an id with a zero byte",
         attributeQueue(1, attributeItem(2, textEntry("id", std::string("a\0b", 3)) + intEntry("value", 1)))},
        {"an entry beside the queue",
         attributeQueue(
             1, attributeItem(2, textEntry("id", "a") + intEntry("value", 1)) + intEntry("beside", 3), 2)},
        {"a queue item of another class",
         attributeQueue(2, bytes("04 00") + counted("Attributes") + record(1) + intEntry("n", 1) +
                               attributeItem(2, textEntry("id", "a") + intEntry("value", 1)))},
        {"a value text that is not UTF-8",
         attributeQueue(1,
                        attributeItem(2, textEntry("id", "a") + counted("value") + bytes("11 00 02 C3 28")))},
        {"cut inside a value", sameTwice.substr(0, sameTwice.size() - 3), true},
        {"cut inside the first entry", sameTwice.substr(0, sameTwice.find("value")), true},
        {"an unknown value type",
         attributeQueue(1, attributeItem(2, textEntry("id", "a") + counted("value") + bytes("05 00 00")))},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Loaded instance =
            loadAttributeDocument(test.document, test.cut, [](BinaryArchive& archive, Object& list) {
                return archive.loadInstance("PackageInfo", list);
            });
        const Loaded flat = loadAttributeDocument(test.document, test.cut,
                                                  [](BinaryArchive& archive, PersistentAttributes& list) {
                                                      return archive.loadAttributeList("PackageInfo", list);
                                                  });
        EXPECT_EQ(flat.ok, instance.ok);
        EXPECT_EQ(flat.entries, instance.entries);
        // The position counts only after success; where a failed load leaves the stream is not
        // compared.
        if (instance.ok) {
            EXPECT_EQ(flat.end, instance.end) << "the next record follows";
        }
    }
    // A fixed result beside the comparison, because two loaders that both kept the first value
    // would still agree with each other.
    EXPECT_EQ(loadAttributeDocument(sameTwice, false,
                                    [](BinaryArchive& archive, PersistentAttributes& list) {
                                        return archive.loadAttributeList("PackageInfo", list);
                                    })
                  .entries,
              "{a=i2}")
        << "the later value replaces the earlier";
}

TEST(BinaryArchive, AttributeListsLoadFromStreamsThatCannotSeekAndThroughTheClassFilter) {
    PersistentAttributes list;
    list.setAttribute("title", Variant(String("Warm Pad")));
    list.setAttribute("n", Variant(std::int32_t{3}));
    const std::string document = savedInstance(list);

    // With five bytes a read, even the eight bytes of magic and version take two reads, and names
    // and values are split as well.
    ForwardOnlyStream forward(document, 5);
    PersistentAttributes loaded;
    ASSERT_TRUE(BinaryArchive(forward).loadAttributeList("PackageInfo", loaded));
    EXPECT_EQ(describe(loaded), describe(list));
    // All of the document is consumed and there is no way to step back, so the loader has to
    // finish exactly at the end.
    EXPECT_EQ(forward.tell(), static_cast<std::int64_t>(document.size()));

    const ClassFilter others{"UID"};
    // The same document meets one filter that allows only "UID" and has to be refused, and the
    // filter from dataClasses, which has to let it load.
    for (const ClassFilter* filter : {&others, &ClassFilter::dataClasses()}) {
        MemoryStream stream;
        fill(stream, document);
        BinaryArchive archive(*stream.asStream());
        archive.setClassFilter(filter);
        PersistentAttributes filtered;
        DebugCapture capture;
        // The comparison with &others is the expected answer: false for that filter, true for the
        // other one.
        EXPECT_EQ(archive.loadAttributeList("PackageInfo", filtered), filter != &others);
        if (filter != &others) {
            EXPECT_EQ(describe(filtered), describe(list));
        }
    }
}

} // namespace
} // namespace tz
