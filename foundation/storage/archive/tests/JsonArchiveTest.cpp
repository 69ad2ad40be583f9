/*
 * Checks that JsonArchive and UBJsonArchive turn Attributes trees into documents and back, with
 * the same tests run over both formats where possible. save and load drive an archive over a
 * MemoryStream, document produces input in either format through nlohmann, and describe renders a
 * loaded tree as text to compare. Functions named fill build lists that must save, those named add
 * put in something a save must refuse; kEncodingCases pairs them with flags, and the direct save
 * of each row is compared byte for byte with a writer from createWriter. The last tests feed
 * JsonAttributeBuilder its events by hand.
 */
#include "foundation/storage/archive/JsonArchive.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/JsonAttributeBuilder.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/tests/ArchiveTestSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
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
using Json = nlohmann::ordered_json;

enum class Kind { json, ubjson };

const Kind kKinds[] = {Kind::json, Kind::ubjson};

const char* nameOf(Kind kind) { return kind == Kind::json ? "JSON" : "UBJSON"; }

// Both formats come back as a JsonArchive, so callers choose one at run time. The archive works on
// the caller's stream, which has to outlive it.
std::unique_ptr<JsonArchive> makeArchive(Kind kind, IStream& stream, std::uint32_t flags) {
    if (kind == Kind::json) return std::make_unique<JsonArchive>(stream, flags);
    return std::make_unique<UBJsonArchive>(stream, flags);
}

// What one save answered and what it left in the stream; bytes is filled after a failure too, and
// expectWhatTheWriterWrites compares it then as well.
struct JsonSaved {
    bool ok;
    std::string bytes;
};

JsonSaved save(Kind kind, Attributes& list, std::uint32_t flags = 0) {
    MemoryStream stream;
    // The archive is a temporary, gone at the end of this statement and so before the bytes are
    // collected. The object name leaves no trace in the document.
    const bool ok = makeArchive(kind, *stream.asStream(), flags)->saveObject("ignored", list);
    return {ok, bytesOf(stream)};
}

bool load(Kind kind, const std::string& document, Attributes& list, std::uint32_t flags = 0,
          const ClassFilter* filter = nullptr) {
    // The stream is declared before the archive and therefore destroyed after it. With a null
    // filter, both DateTime and ArchiveTestItem can be made.
    MemoryStream stream;
    fill(stream, document);
    auto archive = makeArchive(kind, *stream.asStream(), flags);
    archive->setClassFilter(filter);
    return archive->loadObject("ignored", list);
}

/** The document written as JSON text in the given format. */
std::string document(Kind kind, const std::string& json) {
    // JSON text goes through unparsed, so repeated keys reach the archive as written. The UBJSON
    // path parses it first, so the text has to be valid and a repeated key is reduced to one
    // value; ordered_json keeps the keys in document order, which the describe strings rely on.
    if (kind == Kind::json) return json;
    const std::vector<std::uint8_t> bytes = Json::to_ubjson(Json::parse(json));
    return std::string(bytes.begin(), bytes.end());
}

/** A tree of plain values, nested lists and queues. */
void fillTree(Attributes& list) {
    // The numbers are picked to expose a wrong type: -40000 lies below the 16-bit minimum of
    // -32768, INT64_MAX would lose digits in a double, and 3.0 must not come back as an integer.
    list.setAttribute("int", Variant(std::int64_t{-40000}));
    list.setAttribute("big", Variant(std::int64_t{INT64_MAX}));
    list.setAttribute("whole double", Variant(3.0));
    list.setAttribute("double", Variant(0.1));
    list.setAttribute("text", Variant(String::fromUTF8("tab\t quote\" ünï 😀")));
    list.setAttribute("nothing", Variant());
    auto* nested = new Attributes;
    nested->setAttribute("x", Variant(std::int32_t{1}));
    // "deeper" is a queue holding one empty list, which JSON shows as [{}].
    queue(*nested, "deeper", new Attributes);
    put(list, "nested", nested);
    // Three calls with one name build a single queue of mixed types, [1,2.5,"three"].
    list.queueAttribute("numbers", Variant(std::int32_t{1}));
    list.queueAttribute("numbers", Variant(2.5));
    list.queueAttribute("numbers", Variant(String::fromUTF8("three")));
}

// The exact bytes a JSON save of fillTree gives: keys in the order they were set, no spaces, the
// tab and the quotes escaped, other characters left as UTF-8, and 3.0 with its fraction. A change
// to fillTree needs the same change here.
const char* const kTreeJson =
    R"({"int":-40000,"big":9223372036854775807,"whole double":3.0,"double":0.1,)"
    R"("text":"tab\t quote\" ünï 😀","nothing":null,"nested":{"x":1,"deeper":[{}]},"numbers":[1,2.5,"three"]})";

TEST(JsonArchive, FormatsOptionsAndMimeTypes) {
    MemoryStream stream;
    EXPECT_EQ(JsonArchive(*stream.asStream()).getFormat(), Archive::kJson);
    EXPECT_EQ(UBJsonArchive(*stream.asStream()).getFormat(), Archive::kUBJson);
    EXPECT_TRUE(JsonArchive(*stream.asStream()).isUntyped());
    EXPECT_FALSE(JsonArchive(*stream.asStream(), JsonArchive::kTypedObjects).isUntyped());
    EXPECT_FALSE(UBJsonArchive(*stream.asStream(), JsonArchive::kTypedObjects).isUntyped());
    EXPECT_STREQ(JsonArchive::kMimeType, "application/json");
    EXPECT_STREQ(UBJsonArchive::kMimeType, "application/ubjson");
}

TEST(JsonArchive, EmptyListIsAnEmptyObject) {
    for (Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        Attributes empty;
        const JsonSaved saved = save(kind, empty);
        ASSERT_TRUE(saved.ok);
        // An empty object is the same two bytes in both formats, so one expectation serves both.
        EXPECT_EQ(saved.bytes, "{}");
        Attributes loaded;
        EXPECT_TRUE(load(kind, saved.bytes, loaded));
        EXPECT_TRUE(loaded.isEmpty());
    }
}

TEST(JsonArchive, ListsAreObjectsAndQueuesAreArrays) {
    Attributes list;
    auto* nested = new Attributes;
    nested->setAttribute("x", Variant(std::int32_t{1}));
    put(list, "a", nested);
    list.queueAttribute("b", Variant(std::int32_t{1}));
    list.queueAttribute("b", Variant(std::int32_t{2}));
    EXPECT_EQ(save(Kind::json, list).bytes, R"({"a":{"x":1},"b":[1,2]})");
    // In UBJSON a key is its length and its bytes without a string marker: i 1 a opens the nested
    // list, and inside it i 1 x is followed by the value i 1. The literal is split after \x01
    // because a following a or b would be read as another hex digit of the escape.
    EXPECT_EQ(save(Kind::ubjson, list).bytes, "{i\x01"
                                              "a{i\x01xi\x01}i\x01"
                                              "b[i\x01i\x02]}");
    for (Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        Attributes loaded;
        ASSERT_TRUE(load(kind, save(kind, list).bytes, loaded));
        EXPECT_EQ(describe(loaded), "{a={x=i1} b=[i1 i2]}");
        // Asks the list itself for the queue, so the array is shown to have become a real queue
        // under its key and not just to print like one.
        EXPECT_NE(loaded.getQueue("b"), nullptr);
    }
}

TEST(JsonArchive, TreesRoundTripAndReadBackThroughNlohmann) {
    Attributes tree;
    fillTree(tree);
    const Json expected = Json::parse(kTreeJson);
    const JsonSaved json = save(Kind::json, tree);
    ASSERT_TRUE(json.ok);
    EXPECT_EQ(json.bytes, kTreeJson);
    EXPECT_EQ(Json::parse(json.bytes), expected);
    // With kCompactFloats the document must still equal the same tree. 0.1 has no exact 32-bit
    // form, so writing it that short would break the equality.
    for (std::uint32_t flags : {0u, static_cast<std::uint32_t>(UBJsonArchive::kCompactFloats)}) {
        const JsonSaved ubjson = save(Kind::ubjson, tree, flags);
        ASSERT_TRUE(ubjson.ok);
        // nlohmann treats 3 and 3.0 as equal, so a changed number type would slip through here;
        // the describe comparison below catches it.
        EXPECT_EQ(Json::from_ubjson(ubjson.bytes), expected);
    }
    for (Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        Attributes loaded;
        ASSERT_TRUE(load(kind, save(kind, tree).bytes, loaded));
        EXPECT_EQ(describe(loaded), describe(tree)); // integers stay integers, doubles doubles
    }
}

TEST(JsonArchive, NonAsciiKeysStayUtf8) {
    Attributes list;
    list.setAttribute("größe", Variant(std::int32_t{42}));
    list.setAttribute("grosse", Variant(std::int32_t{7})); // must not collide with the key above
    struct Case {
        Kind kind;
        std::uint32_t flags;
        const char* written;
    };
    // The UBJSON key length counts bytes, not characters: ö and ß take two each, so größe has 7.
    // \x2a is the value 42.
    const Case cases[] = {
        {Kind::json, 0, R"({"größe":42,"grosse":7})"},
        {Kind::json, JsonArchive::kEscapeNonAscii, R"({"gr\u00f6\u00dfe":42,"grosse":7})"},
        {Kind::ubjson, 0, "{i\x07größei\x2ai\x06grossei\x07}"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.written);
        const JsonSaved saved = save(test.kind, list, test.flags);
        ASSERT_TRUE(saved.ok);
        EXPECT_EQ(saved.bytes, test.written);
        Attributes loaded;
        ASSERT_TRUE(load(test.kind, saved.bytes, loaded));
        EXPECT_EQ(describe(loaded), "{größe=i42 grosse=i7}");
    }
}

TEST(JsonArchive, TypedObjectsNameTheirClassAfterTheirOwnKeys) {
    // The last argument is milliseconds, written with three digits, so 10 becomes .010.
    const DateTime when(2024, 3, 5, 7, 8, 9, 10);
    Attributes list;
    put(list, "when", new Boxed::DateTime(when));

    // Without kTypedObjects an object that is neither list nor queue leaves just a null under its
    // key.
    EXPECT_EQ(save(Kind::json, list).bytes, R"({"when":null})");
    const JsonSaved typed = save(Kind::json, list, JsonArchive::kTypedObjects);
    EXPECT_EQ(typed.bytes, R"({"when":{"time":"2024/03/05 07:08:09.010","__typeid":"DateTime"}})");
    for (Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        const std::string bytes = save(kind, list, JsonArchive::kTypedObjects).bytes;
        Attributes resolved;
        ASSERT_TRUE(load(kind, bytes, resolved, JsonArchive::kTypedObjects));
        // The cast answers null for a plain list, so this tells a real DateTime from a list that
        // merely has a "time" entry.
        auto* made = unknown_cast<Boxed::DateTime>(getObjectAttribute(resolved, "when"));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getValue(), when);

        Attributes plain;
        // The same bytes read without the flag: nothing is made, and __typeid stays behind as an
        // ordinary text attribute.
        ASSERT_TRUE(load(kind, bytes, plain));
        EXPECT_EQ(describe(plain), "{when={time='2024/03/05 07:08:09.010' __typeid='DateTime'}}");
    }
}

TEST(JsonArchive, TypeIDsResolveInListsAndQueueItems) {
    // Resolving reaches items directly in a queue and lists nested in lists, but not an object in
    // an array inside an array, which stays a list with its __typeid. An empty __typeid names no
    // class and leaves a plain list as well.
    const std::string json =
        R"({"q":[{"time":"2024/01/02 03:04:05.006","__typeid":"DateTime"},[{"__typeid":"DateTime"}],5],)"
        R"("n":{"inner":{"name":"y","level":2,"__typeid":"ArchiveTestItem"}},"untyped":{"__typeid":""}})";
    for (Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        Attributes loaded;
        ASSERT_TRUE(load(kind, document(kind, json), loaded, JsonArchive::kTypedObjects));
        EXPECT_EQ(describe(loaded),
                  "{q=[DateTime{time='2024/01/02 03:04:05.006'} [{__typeid='DateTime'}] i5] "
                  "n={inner=ArchiveTestItem{name='y' level=i2}} untyped={__typeid=''}}");
    }
}

TEST(JsonArchive, ClassesThatCannotBeMadeLeaveEmptyReferences) {
    const std::string json = R"({"allowed":{"time":"2024/01/02 00:00:00.000","__typeid":"DateTime"},)"
                             R"("outside":{"name":"z","__typeid":"ArchiveTestItem"},)"
                             R"("unknown":{"__typeid":"NoSuchClass"},)"
                             R"("refusing":{"refuse":1,"__typeid":"ArchiveTestItem"}})";
    // Admits DateTime alone, so both ArchiveTestItem entries are turned away by class, the
    // refusing one before its refusal can count.
    const ClassFilter dates{"DateTime"};
    for (Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        DebugCapture capture;
        Attributes loaded;
        // The load answers true although three objects could not be made; each of them becomes a
        // null reference and the rest of the document is kept.
        ASSERT_TRUE(load(kind, document(kind, json), loaded, JsonArchive::kTypedObjects, &dates));
        EXPECT_EQ(
            describe(loaded),
            "{allowed=DateTime{time='2024/01/02 00:00:00.000'} outside=null unknown=null refusing=null}");
        // One warning for each null reference, in document order: outside, unknown, refusing.
        const std::vector<std::string> warnings = capture.warnings();
        ASSERT_EQ(warnings.size(), 3u);
        EXPECT_NE(warnings[0].find("not allowed"), std::string::npos);
        EXPECT_NE(warnings[1].find("NoSuchClass"), std::string::npos);
        EXPECT_NE(warnings[2].find("not allowed"), std::string::npos);

        const ClassFilter items{"ArchiveTestItem"}; // a refused load is dropped as well
        // Empties the capture, so that the count below covers the second load alone.
        capture.clear();
        Attributes refused;
        ASSERT_TRUE(load(kind, document(kind, R"({"r":{"refuse":1,"__typeid":"ArchiveTestItem"}})"), refused,
                         JsonArchive::kTypedObjects, &items));
        // Here the class is allowed, so the object gets as far as its own load and the warning
        // speaks of a refusal instead of the filter.
        EXPECT_EQ(describe(refused), "{r=null}");
        ASSERT_EQ(capture.warnings().size(), 1u);
        EXPECT_NE(capture.warnings()[0].find("refused"), std::string::npos);
    }
}

TEST(JsonArchive, DocumentShapes) {
    struct Case {
        const char* name;
        std::string json;
        std::uint32_t flags;
        const char* loaded;
    };
    // A top-level array is stored as a queue under the empty name, and a top-level scalar loads
    // successfully but leaves nothing. For repeated keys the last value wins at every level unless
    // kKeepRepeatedKeys is set. Booleans arrive as the integers 1 and 0.
    const Case cases[] = {
        {"top-level array", "[1,[2],{}]", 0, "{=[i1 [i2] {}]}"},
        {"top-level scalar", "42", 0, "{}"},
        {"repeated key", R"({"k":1,"k":2,"j":{"k":3,"k":4}})", 0, "{k=i2 j={k=i4}}"},
        {"repeated key kept", R"({"k":1,"k":2,"j":{"k":3,"k":4}})", JsonArchive::kKeepRepeatedKeys,
         "{k=i1 k=i2 j={k=i3 k=i4}}"},
        {"booleans and null", R"({"t":true,"f":false,"n":null})", 0, "{t=i1 f=i0 n=empty}"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (Kind kind : kKinds) {
            SCOPED_TRACE(nameOf(kind));
            // nlohmann keeps one value per key, so repeated keys are written by hand.
            std::string bytes = document(kind, test.json);
            // These bytes spell the same document as the JSON of both repeated-key rows: k=1, k=2,
            // then j with k=3 and k=4. The test goes by the start of the name, so a new row called
            // "repeated..." would be given these bytes whatever its json says.
            if (kind == Kind::ubjson && std::string(test.name).starts_with("repeated"))
                bytes = "{i\x01ki\x01i\x01ki\x02i\x01j{i\x01ki\x03i\x01ki\x04}}";
            Attributes loaded;
            EXPECT_TRUE(load(kind, bytes, loaded, test.flags));
            EXPECT_EQ(describe(loaded), test.loaded);
        }
    }
}

TEST(JsonArchive, SaveFailsWhenAValueCannotBeWritten) {
    struct Case {
        const char* name;
        void (*fill)(Attributes&);
    };
    const Case cases[] = {
        {"object that refuses to save", addRefusingItem},
        {"unpaired surrogate", addUnpairedSurrogate},
        {"list holding itself", addItself},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (Kind kind : kKinds) {
            SCOPED_TRACE(nameOf(kind));
            DebugCapture capture;
            Attributes list;
            test.fill(list);
            // kTypedObjects matters for the refusing object: without the flag an object is written
            // as null, as the DateTime above shows, and its own save has no say.
            EXPECT_FALSE(save(kind, list, JsonArchive::kTypedObjects).ok);
        }
    }
}

/** "x" repeated to length, with character (UTF-8) in place of the x at index at (none when at >= length). */
String textWith(std::size_t length, std::size_t at, const char* character) {
    std::string utf8(length, 'x');
    // Takes out one x and puts in one to four bytes, so length counts characters while the UTF-8
    // may be longer: textWith(3, 1, "\xC3\xA9") is x, é, x in four bytes.
    if (at < length) utf8.replace(at, 1, character);
    return String::fromUTF8(utf8.c_str());
}

void fillIntegers(Attributes& list) {
    // Values in pairs on both sides of the limits of 8, 16 and 32 bits, signed and unsigned: 127
    // still fits UBJSON's int8 while 128 needs uint8, and INT32_MAX + 1 needs 64 bits.
    const std::int64_t values[] = {0,         -1,
                                   127,       128,
                                   -128,      -129,
                                   255,       256,
                                   32767,     32768,
                                   -32768,    -32769,
                                   65535,     65536,
                                   INT32_MAX, std::int64_t{INT32_MAX} + 1,
                                   INT32_MIN, std::int64_t{INT32_MIN} - 1,
                                   INT64_MAX, INT64_MIN};
    for (const std::int64_t value : values)
        list.appendAttribute("n", Variant(value));
}

void fillDoubles(Attributes& list) {
    // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold, 1e300 is beyond its
    // range and -2.5e-310 is subnormal even as a double. 1.5 fits a float exactly, and -0.0 equals
    // 0.0 but differs in its sign bit.
    for (const double value : {0.0, -0.0, 1.5, 0.1, 3.0, 1e300, -2.5e-310, 16777217.0})
        list.appendAttribute("d", Variant(value));
}

void fillTexts(Attributes& list) {
    // Lengths about the eight-unit steps of the ASCII copy, the one-byte length of short texts (42 units)
    // and the longest copy in six steps (48); the first character outside ASCII at every place in them.
    for (const std::size_t length :
         {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 41u, 42u, 43u, 47u, 48u, 49u, 127u, 128u, 300u}) {
        // With at equal to length nothing is replaced, so this one is pure ASCII.
        list.appendAttribute("t", Variant(textWith(length, length, "")));
        // The second bound keeps the longer texts to their first 49 places: a length of 300 gives
        // 49 * 3 texts and not 900. The names 2, 3 and 4 are the number of UTF-8 bytes the
        // inserted character takes.
        for (std::size_t at = 0; at < length && at < 49; ++at) {
            list.appendAttribute("2", Variant(textWith(length, at, "\xC3\xA9")));
            list.appendAttribute("3", Variant(textWith(length, at, "\xE9\x9F\xB3")));
            list.appendAttribute("4", Variant(textWith(length, at, "\xF0\x9F\x98\x80")));
        }
    }
    // Too long for a 16-bit length, with the only two-byte character ten places before the end, so
    // a long ASCII run comes first and nine more x follow.
    list.appendAttribute("long", Variant(textWith(70000, 69990, "\xC3\xBC")));
    list.appendAttribute("null text", Variant(String()));
}

void fillKeys(Attributes& list) {
    // Plain names run from 0 to 20 bytes, starting with the empty one, and the names ending in ä
    // from 2 to 22. Both ranges cross the 14 to 16 bytes that fillEscapedKeys singles out.
    for (std::size_t length = 0; length <= 20; ++length) {
        list.appendAttribute(std::string(length, 'k').c_str(), Variant(std::int32_t{1}));
        const std::string utf8 = std::string(length, 'k') + "\xC3\xA4";
        list.appendAttribute(utf8.c_str(), Variant(std::int32_t{2}));
    }
}

/** fillKeys with every entry made an object of its own, which keeps the name instead of the entry. */
void fillKeysOfEntryObjects(Attributes& list) {
    fillKeys(list);
    // entryAt is called for its effect of making the entry an object, not for the pointer.
    // ASSERT_NE returns from this function alone, so a null ends the loop but not the calling
    // test.
    for (std::int32_t i = 0; i < list.countAttributes(); ++i)
        ASSERT_NE(list.entryAt(i), nullptr);
}

void fillNested(Attributes& list) {
    fillTree(list);
    put(list, "derived list", new PersistentAttributes); // a list by class, not exactly one
    auto* odd = new AttributeQueue;                      // a queue filled as a plain container
    odd->add(new ArchiveTestItem("item", 1));
    put(list, "odd queue", odd);
    put(list, "typed", new ArchiveTestItem("typed", 2));
    Variant nothing;
    // An object value with a null pointer, a different case from the empty Variant that fillTree
    // stores as "nothing".
    nothing.setObject(nullptr);
    list.setAttribute("no object", nothing);
}

/** Well past the output's block, so that it is handed on in pieces. */
void fillLarge(Attributes& list) {
    // Ids climb from 0 to 2999000 and so pass through several integer sizes. i % 25 goes past the
    // 20 characters of a name, so in every 25 entries 20 have an é, each at another place, and
    // five are plain.
    for (std::int32_t i = 0; i < 3000; ++i) {
        auto* entry = new Attributes;
        entry->setAttribute("id", Variant(std::int64_t{i} * 1000));
        entry->setAttribute("name", Variant(textWith(20, static_cast<std::size_t>(i % 25), "\xC3\xA9")));
        queue(list, "entries", entry);
    }
}

// The byte 0xFF never occurs in UTF-8, so this name cannot be written in either format.
void addKeyNotUtf8(Attributes& list) { list.setAttribute("\xFF", Variant(std::int32_t{1})); }

// The failure comes after earlier pieces have been handed on, so there is partial output whose
// bytes can be compared.
void addSurrogateAfterLarge(Attributes& list) {
    fillLarge(list);
    addUnpairedSurrogate(list);
}

/** Names a JSON string must escape or that are not plain ASCII, in a name slot and beyond one. */
void fillEscapedKeys(Attributes& list) {
    // The three numbered names are exactly as long as they say, 14, 15 and 16 bytes; a reworded
    // one has to keep its length to go on testing that edge.
    for (const char* key :
         {"quote\"", "back\\slash", "tab\there", "line\nfeed", "\x01", "\x1F", "\x7F", "caf\xC3\xA9",
          "\xE9\x9F\xB3", "\xF0\x9F\x98\x80", "14 plain bytes", "15 plain bytes.", "16 plain bytes..",
          "a much longer plain key", "a much longer key with a \"quote\""})
        list.appendAttribute(key, Variant(std::int32_t{1}));
    list.appendAttribute("", Variant(std::int32_t{2}));
}

/** Doubles JSON has no number for, and ones that print like integers or with an exponent. */
void fillJsonDoubles(Attributes& list) {
    fillDoubles(list);
    // JSON has no spelling for NaN and the infinities, yet the save has to succeed: the row with
    // this function in kEncodingCases expects true.
    for (const double value :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), 1e21, 1e-7, 123456789.0, -100.0,
          std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()})
        list.appendAttribute("d", Variant(value));
}

/** Whole numbers of eighths, which JSON writes without the general conversion up to 10000 in magnitude,
    about that bound and beside them; halves of eighths and thirds take the general one. */
void fillEighths(Attributes& list) {
    // Runs from -1100 to 1100 in steps of 0.125, 17601 values. Eighths are exact in binary, so the
    // division brings in no rounding.
    for (std::int32_t eighths = -8 * 1100; eighths <= 8 * 1100; ++eighths)
        list.appendAttribute("e", Variant(eighths / 8.0));
    // 9999.875 and 10000.125 are the nearest eighths on either side of the bound; 1.0 / 16 is half
    // an eighth. Each value is taken with both signs.
    for (const double value : {9999.875, 10000.0, 10000.125, 12345.5, 99999.0, 1e5, 1e6, 1.0 / 16, 1.0 / 3})
        for (const double sign : {1.0, -1.0})
            list.appendAttribute("e", Variant(sign * value));
}

/** Texts with a character JSON escapes at every place of them (and DEL, which it does not), of lengths
    about the eight-unit steps of the plain copy and its longest copy in six steps. */
void fillTextsToEscape(Attributes& list) {
    // Every replacement is a single byte, so the text keeps its length while the character moves
    // through it. \x1F is the last control character before the space.
    for (const std::size_t length : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 25u, 47u, 48u, 49u})
        for (std::size_t at = 0; at < length; ++at)
            for (const char* character : {"\"", "\\", "\n", "\x1F", "\x7F"})
                list.appendAttribute("t", Variant(textWith(length, at, character)));
}

/** Plain texts about the length JSON writes as one slice, then texts of one slice each past a block, so
    that the last one handed on is one of them, then one that fails. */
void addSurrogateAfterLongTexts(Attributes& list) {
    // Lengths one above, one below and exactly at 4096, after one well beyond it. The surrogate
    // has to come last, since the point is what was handed on before the failure.
    for (const std::size_t length : {9000u, 4097u, 4095u, 4096u, 4096u, 4096u, 4096u, 4096u, 4096u})
        list.appendAttribute("long", Variant(textWith(length, length, "")));
    addUnpairedSurrogate(list);
}

/** Empty lists and queues, as values, nested and as queue items. */
void fillEmptyLists(Attributes& list) {
    // As JSON this reads {"empty":{},"nested":{"emptier":{}},"items":[{},{}],"empty queue":[]},
    // which puts an empty container in each place one can stand.
    put(list, "empty", new Attributes);
    auto* nested = new Attributes;
    put(*nested, "emptier", new Attributes);
    put(list, "nested", nested);
    queue(list, "items", new Attributes);
    queue(list, "items", new Attributes);
    put(list, "empty queue", new AttributeQueue);
}

/** Lists nested below list until there are levels open in all; answers the innermost. */
Attributes& nest(Attributes& list, std::int32_t levels) {
    Attributes* at = &list;
    // The given list counts as level 1, so the loop starts at 2: nest(list, 3) adds two lists and
    // answers the second. With levels of 1 or less it adds nothing and answers list itself.
    for (std::int32_t level = 2; level <= levels; ++level) {
        auto* inner = new Attributes;
        inner->setAttribute("level", Variant(std::int64_t{level}));
        put(*at, "in", inner);
        at = inner;
    }
    return *at;
}

/** Lists nested as deep as a save goes. */
void fillDeep(Attributes& list) { nest(list, JsonArchive::kMaxDepth); }

// The innermost list already stands at kMaxDepth, so an empty list in it makes kMaxDepth + 1
// levels, one more than fillDeep, which must still save.
void addTooDeep(Attributes& list) { put(nest(list, JsonArchive::kMaxDepth), "one too many", new Attributes); }

/** A save that encodes by itself, compared with a writer of createWriter given the same list. */
struct EncodingCase {
    const char* what;
    void (*fill)(Attributes&);
    // Given to the direct save and to the writer's archive alike, but not to the load that
    // follows.
    std::uint32_t flags;
    // Whether the save must succeed. Rows with false still have their bytes compared.
    bool saves;
};

/** The cases both formats share; flags that only one format knows are ignored by the other. */
const EncodingCase kEncodingCases[] = {
    {"integers at every marker's edge", fillIntegers, 0, true},
    {"doubles", fillDoubles, 0, true},
    {"doubles, compact", fillDoubles, UBJsonArchive::kCompactFloats, true},
    {"doubles without a JSON number", fillJsonDoubles, 0, true},
    {"whole eighths and their neighbours", fillEighths, 0, true},
    {"texts", fillTexts, 0, true},
    {"texts, escaped to ASCII", fillTexts, JsonArchive::kEscapeNonAscii, true},
    {"texts to escape", fillTextsToEscape, 0, true},
    {"keys", fillKeys, 0, true},
    {"keys of entry objects", fillKeysOfEntryObjects, 0, true},
    {"keys to escape", fillEscapedKeys, 0, true},
    {"keys to escape, escaped to ASCII", fillEscapedKeys, JsonArchive::kEscapeNonAscii, true},
    {"empty lists and queues", fillEmptyLists, 0, true},
    {"nested lists, queues and objects", fillNested, 0, true},
    {"nested lists, queues and typed objects", fillNested, JsonArchive::kTypedObjects, true},
    {"as deep as a save goes", fillDeep, 0, true},
    {"more than one block", fillLarge, 0, true},
    {"key not UTF-8", addKeyNotUtf8, 0, false},
    {"unpaired surrogate", addUnpairedSurrogate, 0, false},
    {"unpaired surrogate after more than one block", addSurrogateAfterLarge, 0, false},
    {"unpaired surrogate after long texts", addSurrogateAfterLongTexts, 0, false},
    {"one level too deep", addTooDeep, 0, false},
    {"list holding itself", addItself, 0, false},
    {"object that refuses to save", addRefusingItem, JsonArchive::kTypedObjects, false},
};

/** The same bytes and answer as the writer, also for what a failed save leaves in the stream. */
void expectWhatTheWriterWrites(Kind kind, const EncodingCase& test) {
    SCOPED_TRACE(test.what);
    DebugCapture capture;
    Attributes list;
    test.fill(list);
    const JsonSaved direct = save(kind, list, test.flags);
    // Checked against the row itself, because the comparison with the writer alone would also pass
    // if both were wrong in the same way.
    EXPECT_EQ(direct.ok, test.saves);

    MemoryStream stream;
    auto archive = makeArchive(kind, *stream.asStream(), test.flags);
    ObjectRef<IJsonWriter> writer;
    writer.adopt(archive->createWriter());
    // The second route to the same document: the list goes through the writer call by call, into a
    // stream of its own, with an empty name for the top level.
    const bool written = archive->writeAttributes(*writer, "", list);
    // flush() stands first so that it runs even when writeAttributes failed. With the operands
    // swapped, && would skip it, and bytes still held by the writer would be absent from the
    // comparison below.
    EXPECT_EQ(writer->flush() && written, direct.ok);
    EXPECT_EQ(direct.bytes, bytesOf(stream));
    if (test.saves) {
        Attributes loaded;
        // Loaded without the row's flags, so repeated names fall together and the tree may differ
        // from list. The check is that the document reads back without an error.
        EXPECT_TRUE(load(kind, direct.bytes, loaded));
    }
}

TEST(JsonArchive, UBJsonSaveWritesWhatTheWriterWrites) {
    for (const EncodingCase& test : kEncodingCases)
        expectWhatTheWriterWrites(Kind::ubjson, test);
}

TEST(JsonArchive, JsonSaveWritesWhatTheWriterWrites) {
    for (const EncodingCase& test : kEncodingCases)
        expectWhatTheWriterWrites(Kind::json, test);
}

TEST(JsonArchive, ShortWriteFailsTheSave) {
    Attributes list;
    list.setAttribute("key", Variant(std::int32_t{1}));
    for (Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        // The document takes nine bytes in either format, {"key":1} as JSON and { i 3 key i 1 } as
        // UBJSON, so four cannot hold it.
        char block[4] = {};
        MemoryStream full(block, sizeof block); // a borrowed block never grows
        EXPECT_FALSE(makeArchive(kind, *full.asStream(), 0)->saveObject("", list));
    }
}

TEST(JsonArchive, BadDocumentsFailWithAWarning) {
    // Properly closed, so the depth is all that is wrong with it. [ and ] mark arrays in UBJSON as
    // well, which lets one string serve both formats.
    const std::string deepJson = std::string(300, '[') + std::string(300, ']');
    struct Case {
        const char* name;
        Kind kind;
        std::string bytes;
    };
    // Two rows claim far more than they bring: S l 7F FF FF FF announces 2147483647 bytes of text
    // with four left, and [$Z#L announces 2^63 - 1 nulls, which take no bytes of their own. That
    // string's length of 17 covers nine bytes up to L and eight of count, leaving off the brace.
    // The 8 on the binary archive is needed because its zero bytes would otherwise end the literal
    // early.
    const Case cases[] = {
        {"empty", Kind::json, ""},
        {"truncated", Kind::json, R"({"a":[1,2)"},
        {"missing value", Kind::json, R"({"a":})"},
        {"trailing comma", Kind::json, R"({"a":1,})"},
        {"bad literal", Kind::json, R"({"a":nul})"},
        {"text not UTF-8", Kind::json, "{\"a\":\"\xff\"}"},
        {"key with zero byte", Kind::json, R"({"a\u0000":1})"},
        {"nested too deeply", Kind::json, deepJson},
        {"UBJSON given to JSON", Kind::json,
         "{i\x01"
         "ai\x01}"},
        {"binary archive given to JSON", Kind::json, std::string(".zrv\x01\x00\x00\x00", 8)},
        {"empty", Kind::ubjson, ""},
        {"truncated", Kind::ubjson,
         "{i\x01"
         "a[i\x01"},
        {"unknown marker", Kind::ubjson,
         "{i\x01"
         "aX}"},
        {"text longer than the data", Kind::ubjson,
         "{i\x01"
         "aSl\x7f\xff\xff\xff"
         "abc}"},
        {"text not UTF-8", Kind::ubjson,
         "{i\x01"
         "aSi\x01\xff}"},
        {"typed nulls beyond the data", Kind::ubjson,
         std::string("{i\x01"
                     "a[$Z#L\x7f\xff\xff\xff\xff\xff\xff\xff}",
                     17)},
        {"nested too deeply", Kind::ubjson, deepJson},
        {"JSON given to UBJSON", Kind::ubjson, R"({"a":1})"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(nameOf(test.kind)) + ": " + test.name);
        DebugCapture capture;
        Attributes loaded;
        EXPECT_FALSE(load(test.kind, test.bytes, loaded));
        const std::vector<std::string> warnings = capture.warnings();
        // Exactly one warning for a failed load, whatever the cause, so no error is reported
        // twice.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("not loaded"), std::string::npos);
    }
}

TEST(JsonArchive, FailedLoadKeepsWhatWasReadAndStillResolvesTypes) {
    const std::string complete =
        R"({"t":{"time":"2024/01/02 00:00:00.000","__typeid":"DateTime"},"x":[1,2,3]})";
    for (Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        const std::string bytes = document(kind, complete);
        DebugCapture capture;
        Attributes loaded;
        // Dropping three bytes ends the JSON after "1,2," and the UBJSON after the marker of the
        // 3, so in both the second array item is the last one complete.
        EXPECT_FALSE(load(kind, bytes.substr(0, bytes.size() - 3), loaded, JsonArchive::kTypedObjects));
        // The time object was complete before the cut, so it is still turned into a DateTime
        // although the load as a whole answers false. Only the start is compared, which leaves
        // open how the unfinished array ends.
        EXPECT_TRUE(describe(loaded).starts_with("{t=DateTime{time='2024/01/02 00:00:00.000'} x=[i1 i2"))
            << describe(loaded);

        // Runs from the empty document to the one short of its last byte, the brace that closes
        // the top-level object.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) { // no cut of a document loads
            Attributes partial;
            EXPECT_FALSE(load(kind, bytes.substr(0, cut), partial, JsonArchive::kTypedObjects)) << cut;
        }
    }
}

TEST(JsonArchive, MemoryStreamHelpers) {
    Attributes list;
    list.setAttribute("größe", Variant(String::fromUTF8("é")));
    ObjectRef<MemoryStream> stream;
    stream.adopt(JsonArchive::saveToMemoryStream(list));
    ASSERT_TRUE(stream);
    // The helper hands the stream back rewound, so a caller can read it from the start at once.
    EXPECT_EQ(stream->tell(), 0);
    EXPECT_EQ(bytesOf(*stream), R"({"gr\u00f6\u00dfe":"\u00e9"})"); // written with kEscapeNonAscii

    // Moves into the middle of the first key; the load below still finds the whole document, so
    // loadFromStream does not depend on where the stream stands.
    stream->seek(5, IStream::kSeekSet);
    Attributes loaded;
    EXPECT_TRUE(JsonArchive::loadFromStream(loaded, *stream->asStream()));
    EXPECT_EQ(describe(loaded), "{größe='é'}");
}

// ---- JsonAttributeBuilder --------------------------------------------------------------------------------

TEST(JsonAttributeBuilder, BuildsListsFromEvents) {
    Attributes target;
    // With true the root frame is open from the start, so the events below go into target without
    // a beginObject for it.
    JsonAttributeBuilder builder(target, true); // as for an object's saveOutput
    // The interface obtained here is given back by the release() further down, once the last event
    // is through.
    IAttributeHandler* handler = queryInterface<IAttributeHandler>(builder.asUnknown());
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->beginObject(String::fromUTF8("größe")));
    EXPECT_TRUE(handler->setValue(String::fromUTF8("ü"), Variant(std::int32_t{1})));
    EXPECT_TRUE(handler->beginArray(String("items")));
    // Items of an array have no names, so the one given here and the one on the next beginObject
    // leave no trace in the result.
    EXPECT_TRUE(handler->setValueByName("ignored in arrays", Variant(2.5)));
    EXPECT_TRUE(handler->beginObject(String("ignored too")));
    EXPECT_TRUE(handler->endObject());
    EXPECT_TRUE(handler->endArray());
    EXPECT_TRUE(handler->endObject());
    EXPECT_TRUE(handler->setValueByName("top", Variant(std::int32_t{3}))); // the root frame is still open
    // The array and both objects are closed again, which leaves the root frame as the one level
    // open.
    EXPECT_EQ(builder.getDepth(), 1);
    // This closes the root frame, and the next one finds nothing to close.
    EXPECT_TRUE(handler->endObject());
    EXPECT_TRUE(handler->endObject()); // unbalanced ends do no harm
    // With no frame open the value goes nowhere, yet the answer is still true; "dropped" does not
    // show up in the description below.
    EXPECT_TRUE(handler->setValueByName("dropped", Variant(std::int32_t{4})));
    handler->release();
    EXPECT_EQ(describe(target), "{größe={ü=i1 items=[f2.5 {}]} top=i3}");
}

TEST(JsonAttributeBuilder, RepeatedKeysReplaceOrAppend) {
    for (bool append : {false, true}) {
        Attributes target;
        // Built without the second argument, so the root has to be opened by
        // beginObjectByName(""), which stands for target itself and adds no level to the result.
        JsonAttributeBuilder builder(target);
        builder.setAppendDuplicates(append);
        builder.beginObjectByName("");
        // Three events use the key k, with a number, a list and a queue. Replacing leaves the
        // queue, which came last; appending keeps the three in order.
        builder.setValueByName("k", Variant(std::int32_t{1}));
        builder.beginObjectByName("k");
        builder.endObject();
        builder.beginArrayByName("k");
        builder.endArray();
        builder.endObject();
        EXPECT_EQ(describe(target), append ? "{k=i1 k={} k=[]}" : "{k=[]}");
    }
}

} // namespace
} // namespace tz
