/*
 * Checks the registry of named value formats and the formats it hands out. The table tests look a
 * name up in the shared registry through format, then print or scan one value per row. A
 * FormatRequest carries the data both ways: print reads the value and an optional range and writes
 * the text, while scan reads the text and writes the value. A description such as "percent/off/~"
 * makes a composite on request, whose end texts replace the output of its base at the ends of the
 * range. Tests that count or add formats build a registry of their own, so that composites made by
 * other tests cannot change their numbers.
 */
#include "foundation/storage/values/ParameterFormat.h"
#include "foundation/storage/values/testing/ValueRegistriesStarted.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

// Returns a reference so callers can chain directly. An unknown name is recorded as a failure, and
// the static fallback keeps the reference valid; being a plain base format it refuses to print or
// scan, so the test goes on to fail at its own expectations as well.
const CStringFormatter& format(const char* name) {
    const CStringFormatter* found = ParamFormatRegistry::instance().getFormat(name);
    EXPECT_NE(found, nullptr) << name;
    static const CStringFormatter none("none");
    return found ? *found : none;
}

/** The text a format prints; "(refused)" when print answers false. */
std::string printed(const CStringFormatter& f, float value, const float* range = nullptr) {
    char buffer[128];
    // The fill leaves no zero byte in the buffer, so the returned text is right only when print
    // writes its own terminator.
    std::memset(buffer, '#', sizeof(buffer));
    FormatRequest request;
    request.text = buffer;
    request.size = sizeof(buffer);
    request.value = value;
    request.range = range;
    if (!f.print(request)) return "(refused)";
    return buffer;
}

TEST(ParameterFormat, NearestIntRoundsHalvesAwayFromZeroInFloats) {
    struct Case {
        float x;
        std::int32_t expected;
    };
    // Beyond the ties, the rows fix the results for input no integer can hold: not-a-number gives
    // 0, and values outside the 32-bit range stop at its nearest limit instead of overflowing in
    // the conversion.
    const Case cases[] = {
        {0.5f, 1},
        {-0.5f, -1},
        {1.5f, 2},
        {2.4f, 2},
        {-2.5f, -3},
        {0.0f, 0},
        // 0.49999997 + 0.5 is a tie in 32-bit floats and rounds up to 1; in doubles it stays below 1.
        {0.49999997f, 1},
        {-0.49999997f, -1},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e20f, INT32_MAX},
        {-1e20f, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(nearestInt(c.x), c.expected);
    }
}

TEST(ParameterFormat, PrintsEachBuiltInFormat) {
    struct Case {
        const char* name;
        float value;
        const char* expected;
    };
    // The formats differ in how they drop digits. "int" cuts toward zero, so 2.9 gives 2, while
    // "percentrange" and "leadingzero" round halves away from zero, so 49.5 gives 50 and 9.5 gives
    // 10. The "percent" formats scale by 100, but "percentrange" takes a value already in percent.
    // A "percentrange" value of -0.4 rounds to 0 and prints without a minus sign.
    const Case cases[] = {
        {"int", 2.9f, "2"},
        {"int", -2.9f, "-2"},
        {"int", 0.0f, "0"},
        {"int", 3e10f, "2147483647"},
        {"int", std::numeric_limits<float>::quiet_NaN(), "0"},
        {"float", 1.5f, "1.50"},
        {"float", 0.1f, "0.10"},
        {"float", -2.5f, "-2.50"},
        {"float", 1.005f, "1.00"}, // 1.005 is 1.00499999... as a float
        {"percent", 0.123f, "12 %"},
        {"percent.1", 0.123f, "12.3 %"},
        {"percent.2", 0.123f, "12.30 %"},
        {"percent", 0.5f, "50 %"},
        {"percent.1", 0.5f, "50.0 %"},
        {"percent.2", 0.5f, "50.00 %"},
        {"percent.2", 0.12345f, "12.30 %"}, // cut to tenths of a percent first
        {"percent.1", -0.0005f, "-0.1 %"},
        {"percent", 1.0f, "100 %"},
        {"percentrange", 49.5f, "50%"},
        {"percentrange", -0.4f, "0%"},
        {"percentrange", -2.5f, "-3%"},
        {"percentrange", 0.49999997f, "1%"},
        {"leadingzero", 7.0f, "07"},
        {"leadingzero", 12.0f, "12"},
        {"leadingzero", 0.0f, "00"},
        {"leadingzero", -3.0f, "-03"}, // the sign first, then the padded digits
        {"leadingzero", -12.0f, "-12"},
        {"leadingzero", 9.5f, "10"},
        {"leadingzero", 123.0f, "123"},
    };
    for (const Case& c : cases) {
        // std::to_string writes six decimals, so the row with 0.49999997 shows up as 0.500000 in a
        // failure message.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        EXPECT_EQ(printed(format(c.name), c.value), c.expected);
    }
}

TEST(ParameterFormat, ScansEachBuiltInFormat) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        float expected; // the value after the scan; it starts at 42
    };
    // Reading takes the longest leading number and ignores what follows, so "3e" gives 3. Either a
    // comma or a point may start the decimals in "float". "int" is not held to 32 bits:
    // 9007199254740993 is 2^53 + 1 and becomes the float 2^53, but twenty nines are refused. The
    // "percent" formats divide by 100, so "12,5" gives 0.125, while "percentrange" keeps 50 as 50.
    const Case cases[] = {
        {"int", "17", true, 17},
        {"int", "  -5 dB", true, -5},
        {"int", "+3", true, 3},
        {"int", "12.7", true, 12}, // reading stops at the "."
        {"int", "9007199254740993", true, 9007199254740992.0f},
        {"int", "abc", false, 42},
        {"int", "", false, 42},
        {"int", "-", false, 42},
        {"int", "99999999999999999999", false, 42},
        {"float", "1,5", true, 1.5f},
        {"float", "2.25 s", true, 2.25f},
        {"float", ".5", true, 0.5f},
        {"float", "-1e2", true, -100},
        {"float", "3e", true, 3},
        {"float", "abc", false, 0}, // a failed "float" scan leaves 0
        {"float", "1e99", false, 0},
        {"float", "nan", false, 0},
        {"float", "inf", false, 0},
        {"percent", "12,5", true, 0.125f},
        {"percent", "50 %", true, 0.5f},
        {"percent", "x", false, 42},
        {"percent.1", "12.3", true, 0.123f},
        {"percent.2", "-20", true, -0.2f},
        {"percentrange", "50%", true, 50},
        {"percentrange", "%", false, 42},
        {"leadingzero", "07", true, 7},
        {"leadingzero", "-03", true, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " '" + c.text + "'");
        // The request takes a pointer to writable characters, so the literal is copied into a
        // string that outlives the scan.
        std::string text = c.text;
        FormatRequest request;
        request.text = text.data();
        // No length is given with -1; the text ends at its zero byte.
        request.size = -1;
        // Starting at 42 separates a scan that leaves the value alone from one that writes 0,
        // which is how a failed "float" scan differs from the other failed ones.
        request.value = 42;
        EXPECT_EQ(format(c.name).scan(request), c.ok);
        EXPECT_FLOAT_EQ(request.value, c.expected);
    }
}

TEST(ParameterFormat, OutputIsCutToTheBuffer) {
    const CStringFormatter& percent = format("percent.2");
    char buffer[8];
    FormatRequest request;
    request.text = buffer;
    request.value = 0.5f;

    // The size includes the terminator, so 4 leaves room for three characters of "50.00 %".
    // Cutting the text still counts as success.
    request.size = 4;
    ASSERT_TRUE(percent.print(request));
    EXPECT_STREQ(buffer, "50.");

    // One byte holds just the terminator: the text is empty, yet print answers true.
    request.size = 1;
    ASSERT_TRUE(percent.print(request));
    EXPECT_STREQ(buffer, "");

    // Five bytes copy "keep" with its terminator. With size 0 there is no room even for a
    // terminator, so print must refuse and leave the buffer as it was.
    std::memcpy(buffer, "keep", 5);
    request.size = 0;
    EXPECT_FALSE(percent.print(request));
    EXPECT_STREQ(buffer, "keep");

    // A missing buffer is refused even though the size claims eight bytes.
    request.text = nullptr;
    request.size = 8;
    EXPECT_FALSE(percent.print(request));
}

TEST(ParameterFormat, TheBaseFormatNeitherPrintsNorScans) {
    const CStringFormatter plain("plain");
    EXPECT_EQ(printed(plain, 1.0f), "(refused)");
    char text[] = "1";
    FormatRequest request;
    request.text = text;
    request.size = -1;
    // A value other than 0 shows that the refused scan does not reset it.
    request.value = 3;
    EXPECT_FALSE(plain.scan(request));
    EXPECT_EQ(request.value, 3);
}

TEST(ParameterFormat, CompositesPrintTheirTextsAtTheEndsOfTheRange) {
    struct Case {
        const char* description;
        float value;
        bool withRange;
        const char* expected;
    };
    // The piece after the base is the text for the bottom and the next one the text for the top;
    // "~" leaves that end to the base. An end text also covers values close to its end: 0.01
    // prints "off" and 0.995 prints "all", where the base alone would give a percentage.
    const Case cases[] = {
        {"percent/off/~", 0.0f, true, "off"},         {"percent/off/~", 0.01f, true, "off"},
        {"percent/off/~", 0.5f, true, "50 %"},        {"percent/off/~", 1.0f, true, "100 %"},
        {"percent/off/~", 0.0f, false, "0 %"}, // no range, no end texts
        {"percent/off", 0.0f, true, "off"},           {"percent/off", 1.0f, true, "100 %"},
        {"percent//off", 0.0f, true, "off"}, // empty pieces are skipped
        {"percent/~/all", 0.0f, true, "0 %"},         {"percent/~/all", 0.995f, true, "all"},
        {"percent/none/all/more", 1.0f, true, "all"}, // pieces after the second are ignored
        {"percent/same/same", 0.0f, true, "same"},
    };
    const float unit[] = {0.0f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.description) + " " + std::to_string(c.value));
        EXPECT_EQ(printed(format(c.description), c.value, c.withRange ? unit : nullptr), c.expected);
    }

    // A range other than 0 to 1 shows that the ends come from the request. The end is tested
    // before the base prints: "int" alone would cut 9.995 to "9", but the composite answers "max".
    const float tenths[] = {0.0f, 10.0f};
    const CStringFormatter& top = format("int/~/max");
    EXPECT_EQ(printed(top, 10.0f, tenths), "max");
    EXPECT_EQ(printed(top, 9.995f, tenths), "max");
    EXPECT_EQ(printed(top, 0.0f, tenths), "0");
    EXPECT_EQ(printed(top, 5.0f, tenths), "5");
}

TEST(ParameterFormat, CompositesScanThroughTheirBase) {
    char text[] = "25";
    FormatRequest request;
    request.text = text;
    request.size = -1;
    // The end texts play no part in reading a number: "25" goes to "percent", which divides by
    // 100.
    ASSERT_TRUE(format("percent/off/~").scan(request));
    EXPECT_FLOAT_EQ(request.value, 0.25f);
}

TEST(ParameterFormat, CompositesAreMadeOnceAndOnlyForKnownBases) {
    ParamFormatRegistry registry;
    const std::int32_t builtIn = registry.countFormats();
    EXPECT_EQ(builtIn, 7);

    // The first request makes the composite and later ones must return the same object, so the
    // count grows by exactly one over the seven built-in formats.
    const CStringFormatter* first = registry.getFormat("int/~/max");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->getName(), "int/~/max");
    EXPECT_EQ(registry.getFormat("int/~/max"), first);
    EXPECT_EQ(registry.countFormats(), builtIn + 1);

    // Base names are matched exactly, so a trailing blank or a capital letter is enough to miss. A
    // request whose base is unknown answers null.
    for (const char* text : {"nosuch/a/b", "/a", "", "percent ", "Percent"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(registry.getFormat(text), nullptr);
    }
    EXPECT_EQ(registry.getFormat(nullptr), nullptr);
    EXPECT_EQ(registry.countFormats(), builtIn + 1) << "failed requests register nothing";
}

TEST(ParameterFormat, NamesAreListedInLookupOrder) {
    ParamFormatRegistry registry;
    const char* builtIn[] = {"int",       "float",        "percent",    "percent.1",
                             "percent.2", "percentrange", "leadingzero"};
    // Indices 0 to 6 are the built-in formats, and a composite made on request follows them at 7.
    // An index outside the list, negative ones included, answers null.
    for (std::int32_t i = 0; i < 7; ++i)
        EXPECT_STREQ(registry.getName(i), builtIn[i]);
    EXPECT_NE(registry.getFormat("int/none"), nullptr);
    EXPECT_STREQ(registry.getName(7), "int/none");
    EXPECT_EQ(registry.getName(8), nullptr);
    EXPECT_EQ(registry.getName(-1), nullptr);
}

TEST(ParameterFormat, ParseFloatReadsTheLeadingDecimal) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    const Case cases[] = {
        {"1,5", true, 1.5f},  {" -2.5 dB", true, -2.5f}, {",5", true, 0.5f},     {"abc", false, 0.0f},
        {"inf", false, 0.0f}, {"nan", false, 0.0f},      {"1e999", false, 0.0f}, {nullptr, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // parseFloat sets the value to 0 when it fails; starting from 99 proves that the 0 was
        // written.
        float value = 99;
        EXPECT_EQ(parseFloat(value, c.text), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

TEST(ParameterFormat, LongDescriptionsAreRememberedByTheirWholeText) {
    ParamFormatRegistry registry;
    const char* longDescription = "percent/a-very-long-text-for-the-bottom-of-the-range/top";
    const char* sameStart = "percent/a-very-long-text-for-the-bottom-of-the-range/peak";
    const char* cutName = "percent/a-very-long-text-for-th"; // the first 31 characters of both

    // dynamic_cast turns a null pointer into null, so the assertion below catches both a missing
    // format and one of another type.
    const auto* composite = dynamic_cast<const CompositeFormat*>(registry.getFormat(longDescription));
    ASSERT_NE(composite, nullptr);
    const std::int32_t count = registry.countFormats();
    // Stored texts hold at most 31 characters: the name loses everything after "for-th", and the
    // low text ends at "bottom". Lookup therefore cannot rely on the stored name, because
    // different descriptions can share it.
    EXPECT_STREQ(composite->getName(), cutName);
    EXPECT_STREQ(composite->getLowText(), "a-very-long-text-for-the-bottom");
    EXPECT_STREQ(composite->getHighText(), "top");

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(registry.getFormat(longDescription), composite);
    EXPECT_EQ(registry.countFormats(), count) << "asking again makes nothing new";

    // This description differs from the first one only after the cut, so both composites carry the
    // same name and must still be two objects.
    const auto* other = dynamic_cast<const CompositeFormat*>(registry.getFormat(sameStart));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, composite);
    EXPECT_STREQ(other->getHighText(), "peak");

    // The cut name is also a valid description of its own, with a shorter low text and no high
    // text, so it must give a third composite.
    const auto* shortOne = dynamic_cast<const CompositeFormat*>(registry.getFormat(cutName));
    ASSERT_NE(shortOne, nullptr);
    EXPECT_NE(shortOne, composite) << "a cut name does not stand for the longer description";
    EXPECT_STREQ(shortOne->getLowText(), "a-very-long-text-for-th");
    EXPECT_STREQ(shortOne->getHighText(), "");
}

TEST(ParameterFormat, TheFirstRegistrationOfANameWins) {
    ParamFormatRegistry registry;
    // The registry hands back the address of the object that was added, so these formats are
    // static and outlive it.
    static const IntFormat shadow("int", "dB");
    static const IntFormat first("test.unit", "ms");
    static const IntFormat second("test.unit", "s");
    registry.add(shadow);
    registry.add(first);
    registry.add(second);

    // The built-in "int" was there first, so the added one with "dB" is not found and no unit is
    // printed.
    EXPECT_EQ(printed(*registry.getFormat("int"), 3.0f), "3");
    EXPECT_EQ(registry.getFormat("test.unit"), &first);
    EXPECT_EQ(printed(*registry.getFormat("test.unit"), 3.0f), "3 ms");
    // A composite finds its base by the same rule. Without a range it prints through that base,
    // which is the "ms" format.
    EXPECT_EQ(printed(*registry.getFormat("test.unit/none"), 3.0f), "3 ms");
}

TEST(ParameterFormat, OnlyTheMostRecentlyUsedCompositesAreRemembered) {
    ParamFormatRegistry registry;
    const std::int32_t builtIn = registry.countFormats();
    // findFormat returns a shared pointer that keeps the composite alive after the registry drops
    // it, whereas getFormat returns a bare pointer that is good only while the registry remembers
    // the composite.
    const std::shared_ptr<const CStringFormatter> held = registry.findFormat("int/held/~");
    ASSERT_TRUE(held);
    const CStringFormatter* often = registry.getFormat("int/often/~");
    for (int i = 0; i < 3000; ++i) {
        EXPECT_NE(registry.getFormat(("int/u" + std::to_string(i) + "/x").c_str()), nullptr);
        // Asking again every 100 steps renews "int/often/~", so it outlasts the composites that
        // were requested once.
        if (i % 100 == 0) {
            EXPECT_EQ(registry.getFormat("int/often/~"), often) << "used lately, still there";
        }
    }
    EXPECT_EQ(registry.countFormats(),
              builtIn + static_cast<std::int32_t>(ParamFormatRegistry::kMaxComposites));
    // Last use decides which composites are dropped, but the list keeps the order in which they
    // were made.
    EXPECT_STREQ(registry.getName(builtIn), "int/often/~") << "the oldest remembered comes first";
    EXPECT_STREQ(registry.getName(registry.countFormats() - 1), "int/u2999/x");

    // The held composite was forgotten, not freed: it still prints, and asking again makes a new one.
    const float range[2] = {0, 10};
    FormatRequest request;
    char text[32] = {};
    request.text = text;
    request.size = sizeof text;
    request.range = range;
    ASSERT_TRUE(held->print(request));
    EXPECT_STREQ(text, "held");
    // Because held still owns the old composite, the new one cannot be placed at the same address,
    // so comparing pointers is conclusive.
    EXPECT_NE(registry.findFormat("int/held/~"), held);
    EXPECT_EQ(registry.findFormat("int").get(), registry.getFormat("int"))
        << "registered formats need no holder";
}

TEST(ParameterFormat, ConcurrentRequestsShareOneComposite) {
    ParamFormatRegistry registry;
    const std::int32_t before = registry.countFormats();
    const CStringFormatter* results[8] = {};
    std::vector<std::thread> threads;
    // The loop variable is a reference into results, so each thread writes its own slot and the
    // capture stays valid after the iteration ends. Only the registry is shared between the
    // threads.
    for (auto& result : results)
        threads.emplace_back([&registry, &result] {
            for (int i = 0; i < 200; ++i)
                result = registry.getFormat("percent/zero/full");
        });
    // All threads must be joined before the slots are read, since joining makes their writes
    // visible here.
    for (std::thread& thread : threads)
        thread.join();
    for (const CStringFormatter* result : results)
        EXPECT_EQ(result, results[0]);
    EXPECT_EQ(registry.countFormats(), before + 1);
}

} // namespace
} // namespace tz
