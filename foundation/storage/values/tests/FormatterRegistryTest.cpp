/*
 * Checks how formatters are found by name, and how they turn variants into text and text back into
 * variants. A name is looked up among the registered entries first and then among the parameter
 * formats, which an adapter presents as formatters. The helpers reduce each outcome to a string,
 * with a refusal marked as such, so that most tests are tables of input and expected text. A
 * formatter that refuses must leave its output as it was, and the helpers start from a known value
 * to catch a change. The file ends with the bipolar wrapper and the parsing of version numbers.
 */
#include "foundation/storage/values/FormatterRegistry.h"

#include "foundation/objects/core/DateTimeValue.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/values/Formatters.h"
#include "foundation/storage/values/ParameterFormat.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

namespace tz {
namespace {

// Registered during static initialisation, like the units that bring their own formatters, in whatever
// order the linker runs the units.
FormatterRegistry::Registration shadowOfInt("System.Int", &FormatterRegistry::make<PercentIntFormatter>);
// Both entries share a name on purpose. They are registered from top to bottom within this unit,
// so the plain integer formatter is the first of the two.
FormatterRegistry::Registration firstOfTwo("Test.Twice", &FormatterRegistry::make<IntFormatter>);
FormatterRegistry::Registration secondOfTwo("Test.Twice", &FormatterRegistry::make<PercentIntFormatter>);

const CStringFormatter silentFormat("test.silent"); // the base format: prints nothing
// The unit is the degree sign as two UTF-8 bytes, which shows whether text beyond ASCII survives
// the adapter.
const IntFormat degreesFormat("test.degrees", "\xC2\xB0");
// The registrations stand below the formats they are given, so that the formats are constructed by
// the time they are handed over.
ParamFormatRegistry::Registration silentRegistration(silentFormat);
ParamFormatRegistry::Registration degreesRegistration(degreesFormat);

// Takes over the reference that createFormatter returns. An unknown name gives an empty reference,
// so tests that dereference the result directly rely on the name being known.
ObjectRef<IFormatter> make(const char* name) {
    ObjectRef<IFormatter> formatter;
    formatter.adopt(FormatterRegistry::instance().createFormatter(name));
    return formatter;
}

/** The printed text; "(refused)" when print answers false, which must leave the text alone. */
std::string printed(const IFormatter& formatter, const Variant& value) {
    String out("untouched");
    if (!formatter.print(out, value)) {
        EXPECT_EQ(out.toUTF8(), "untouched");
        return "(refused)";
    }
    return out.toUTF8();
}

// Puts the kind in front of the value, so one string comparison checks both: an integer 50 and a
// double 50 read differently. Fifteen significant digits keep the large byte counts below in plain
// notation.
std::string describe(const Variant& value) {
    char buffer[64];
    if (value.isInt()) return "int " + std::to_string(value.asInt64());
    if (value.isFloat()) {
        std::snprintf(buffer, sizeof(buffer), "double %.15g", value.asDouble());
        return buffer;
    }
    if (value.isString()) return "text " + value.asString().toUTF8();
    return value.isEmpty() ? "empty" : "object";
}

/** The scanned value; "(refused) " and the value it kept when scan answers false. */
std::string scanned(const IFormatter& formatter, const char* text) {
    // Begins as a text, a kind that no successful scan in these tables yields, so an untouched
    // variant shows up as "text start".
    Variant out("start");
    if (!formatter.scan(out, String::fromUTF8(text))) return "(refused) " + describe(out);
    return describe(out);
}

// Counts the calls to setDateTime, so a test can tell a refused scan from one that wrote the same
// time again.
class TestDateTime : public Implements<Object, IDateTimeValue> {
public:
    DateTime value;
    std::int32_t sets = 0;

    explicit TestDateTime(const DateTime& value) : value(value) {}
    void setDateTime(const DateTime& newValue) override {
        value = newValue;
        ++sets;
    }
    void getDateTime(DateTime& out) const override { out = value; }
};

// The variant is given the address of an object on the caller's stack. Callers declare the object
// first, so it is destroyed after the variant.
Variant holding(TestDateTime& object) {
    Variant value;
    value.setObject(&object);
    return value;
}

// The fields all differ, so swapped ones would show, and the one-digit fields reveal missing zero
// padding. The last field is 10 milliseconds.
const DateTime kFifthOfMarch(2024, 3, 5, 7, 8, 9, 10);

TEST(FormatterRegistry, StartsWithTheFifteenSystemFormatters) {
    struct Case {
        const char* name;
        bool normalized;
    };
    // The order matters as well as the names, because getName is called with the position in this
    // table. It also shows that the built-in entries come before those registered by this unit.
    const Case cases[] = {
        {"System.Duration", false},       {"System.ByteSize", false},         {"System.SIByteSize", false},
        {"System.BytesPerSecond", false}, {"System.SIBytesPerSecond", false}, {"System.Percent", true},
        {"System.PercentFloat", false},   {"System.PercentInt", false},       {"System.Int", false},
        {"System.DateTime", false},       {"System.PortableDateTime", false}, {"System.ISODateTime", false},
        {"System.TimeAgo", false},        {"System.TimeAhead", false},        {"System.PlusOne", false},
    };
    std::int32_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(FormatterRegistry::instance().getName(index++), c.name);
        ObjectRef<IFormatter> formatter = make(c.name);
        ASSERT_TRUE(formatter);
        EXPECT_EQ(formatter->isNormalized(), c.normalized);
        EXPECT_STREQ(formatter->getName(), c.name);
    }
}

// Were a later entry to win, both names would use the percent formatter and print "5%".
TEST(FormatterRegistry, TheFirstEntryOfANameWins) {
    EXPECT_EQ(printed(*make("System.Int"), Variant(5)), "5") << "the built-in entry comes first";
    EXPECT_EQ(printed(*make("Test.Twice"), Variant(5)), "5");
    EXPECT_EQ(make("system.int").get(), nullptr) << "names are compared byte for byte";
}

TEST(FormatterRegistry, LocalRegistriesHoldTheSystemFormattersToo) {
    FormatterRegistry registry;
    // The entries that this unit registers statically go to the shared instance and do not appear
    // here.
    EXPECT_EQ(registry.count(), 15);
    static const FormatterRegistry::Entry local{"Local.Percent", &FormatterRegistry::make<PercentFormatter>};
    registry.add(local);
    // An entry without a name is not added, so the count goes from 15 to 16 and not to 17.
    registry.add({nullptr, &FormatterRegistry::make<IntFormatter>});
    EXPECT_EQ(registry.count(), 16);
    ObjectRef<IFormatter> formatter;
    formatter.adopt(registry.createFormatter("Local.Percent"));
    ASSERT_TRUE(formatter);
    EXPECT_EQ(printed(*formatter, Variant(0.25)), "25%");
}

// These names are not registry entries, so they are resolved as parameter formats. The adapter
// reports the requested name, and its output "12.3 %" has a space that "System.Percent" does not
// print.
TEST(FormatterRegistry, FallsBackToParameterFormats) {
    ObjectRef<IFormatter> percent = make("percent.1");
    ASSERT_TRUE(percent);
    EXPECT_STREQ(percent->getName(), "percent.1");
    EXPECT_FALSE(percent->isNormalized());
    EXPECT_EQ(printed(*percent, Variant(0.123)), "12.3 %");

    // The part after the first slash is the text for the low end of the range, which starts at 0.
    ObjectRef<IFormatter> composite = make("percent/off/~");
    ASSERT_TRUE(composite);
    EXPECT_EQ(printed(*composite, Variant(0)), "off");

    // A composite whose base format is unknown fails as a whole, and so do the empty name and
    // null.
    for (const char* name : {"nosuch", "nosuch/a/b", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(make(name).get(), nullptr);
    }
    EXPECT_EQ(make(nullptr).get(), nullptr);
}

TEST(SystemFormatters, Print) {
    struct Case {
        const char* name;
        Variant value;
        const char* expected;
    };
    // Halves round away from zero: 0.125 × 100 = 12.5 becomes 13, and -2.5 becomes -3. PlusOne
    // cuts the fraction off instead, so -2.9 becomes -2 and prints -1. A duration is rounded to
    // whole seconds before it is split, which turns 59.6 into 1:00. Without a date-time object,
    // the date formatters succeed with an empty text, while the two relative-time formatters
    // refuse.
    const Case cases[] = {
        {"System.Percent", Variant(0.125), "13%"},
        {"System.Percent", Variant(-0.125), "-13%"},
        {"System.Percent", Variant(1), "100%"},
        {"System.Percent", Variant("0.5"), "0%"}, // only numbers count
        {"System.PercentFloat", Variant(0.125), "13%"},
        {"System.PercentInt", Variant(49.5), "50%"},
        {"System.PercentInt", Variant(-49.5), "-50%"},
        {"System.Int", Variant(-2.5), "-3"},
        {"System.Int", Variant(2.5), "3"},
        {"System.Int", Variant(7), "7"},
        {"System.Int", Variant(1e30), "9223372036854775807"},
        {"System.PlusOne", Variant(0), "1"},
        {"System.PlusOne", Variant(2.9), "3"},
        {"System.PlusOne", Variant(-2.9), "-1"},
        {"System.Duration", Variant(3725), "1:02:05"},
        {"System.Duration", Variant(59.6), "1:00"},
        {"System.ByteSize", Variant(1536), "1.5 KB"},
        {"System.SIByteSize", Variant(1536), "1.5 KB"},
        {"System.BytesPerSecond", Variant(1536), "1.5 KB/s"},
        {"System.SIBytesPerSecond", Variant(1500), "1.5 kB/s"},
        {"System.DateTime", Variant(5), ""}, // no date-time object: an empty text
        {"System.PortableDateTime", Variant(), ""},
        {"System.ISODateTime", Variant("2024"), ""},
        {"System.TimeAgo", Variant(5), "(refused)"},
        {"System.TimeAhead", Variant(5), "(refused)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + describe(c.value));
        EXPECT_EQ(printed(*make(c.name), c.value), c.expected);
    }
}

TEST(SystemFormatters, Scan) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    // Percent divides by 100, whereas PercentInt keeps the whole number and refuses a fraction.
    // PlusOne undoes its printing: 2.9 is cut to 2 and gives 1. A duration such as 1:02:05 is 3600
    // + 120 + 5 = 3725. Both byte-size formatters use steps of 1024, so 1.5 MB is 1.5 × 1048576 =
    // 1572864, and the unit directly after the number decides, not one later in the text. The
    // rate, "System.TimeAgo" and "System.DateTime" rows are refused even where the text looks well
    // formed.
    const Case cases[] = {
        {"System.Percent", "50", "double 0.5"},
        {"System.Percent", " 50 % ", "double 0.5"},
        {"System.Percent", "12.5%", "double 0.125"},
        {"System.Percent", "abc", "(refused) text start"},
        {"System.Percent", "", "(refused) text start"},
        {"System.Percent", "%", "(refused) text start"},
        {"System.PercentFloat", "12.5", "double 0.125"},
        {"System.PercentInt", "50%", "int 50"},
        {"System.PercentInt", "50.5", "(refused) text start"},
        {"System.Int", "-3", "int -3"},
        {"System.Int", " 12 ", "int 12"},
        {"System.Int", "12%", "(refused) text start"},
        {"System.Int", "1.5", "(refused) text start"},
        {"System.PlusOne", "1", "int 0"},
        {"System.PlusOne", "2.9", "int 1"},
        {"System.PlusOne", "abc", "(refused) text start"},
        {"System.PlusOne", "", "(refused) text start"},
        {"System.Duration", "1:02:05", "double 3725"},
        {"System.Duration", "90", "double 90"},
        {"System.Duration", "1:02.5", "double 62.5"},
        {"System.Duration", "soon", "(refused) text start"},
        {"System.ByteSize", "1.5 MB", "double 1572864"},
        {"System.ByteSize", "2 KB", "double 2048"},
        {"System.ByteSize", "2KB, not MB", "double 2048"},
        {"System.ByteSize", "3 GB", "double 3221225472"},
        {"System.ByteSize", "512", "double 512"},
        {"System.ByteSize", "MB", "(refused) text start"},
        {"System.SIByteSize", "1.5 MB", "double 1572864"},
        {"System.SIByteSize", "2 KB", "double 2048"},
        {"System.BytesPerSecond", "1 KB/s", "(refused) text start"},
        {"System.SIBytesPerSecond", "1 kB/s", "(refused) text start"},
        {"System.TimeAgo", "now", "(refused) text start"},
        {"System.DateTime", "2024-03-05 07:08:09", "(refused) text start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " '" + c.text + "'");
        EXPECT_EQ(scanned(*make(c.name), c.text), c.expected);
    }
}

TEST(SystemFormatters, SixtyFourBitEdges) {
    // "System.PlusOne" refuses what its sum would carry past 64 bits; the rounding kinds hold their
    // results to the range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct PrintCase {
        const char* name;
        Variant value;
        const char* expected;
    };
    // The double 4611686018427387904 is 2^62, and its sum is exact only if the 1 is added as an
    // integer, since a double has too few digits there. The double -2^63 still fits, but 2^63 is
    // one too large. NaN is refused by PlusOne, while Int prints it as 0.
    const PrintCase printCases[] = {
        {"System.PlusOne", Variant(INT64_MAX), "(refused)"},
        {"System.PlusOne", Variant(INT64_MAX - 1), "9223372036854775807"},
        {"System.PlusOne", Variant(INT64_MIN), "-9223372036854775807"},
        {"System.PlusOne", Variant(4611686018427387904.0), "4611686018427387905"},
        {"System.PlusOne", Variant(-9223372036854775808.0), "-9223372036854775807"},
        {"System.PlusOne", Variant(9223372036854775808.0), "(refused)"},
        {"System.PlusOne", Variant(-1e19), "(refused)"},
        {"System.PlusOne", Variant(nan), "(refused)"},
        {"System.Int", Variant(INT64_MAX), "9223372036854775807"},
        {"System.Int", Variant(INT64_MIN), "-9223372036854775808"},
        {"System.Int", Variant(-1e30), "-9223372036854775808"},
        {"System.Int", Variant(nan), "0"},
        {"System.PercentInt", Variant(INT64_MIN), "-9223372036854775808%"},
        {"System.Percent", Variant(INT64_MAX), "9223372036854775807%"},
        {"System.Percent", Variant(-1e300), "-9223372036854775808%"},
    };
    for (const PrintCase& c : printCases) {
        SCOPED_TRACE(std::string(c.name) + " " + describe(c.value));
        EXPECT_EQ(printed(*make(c.name), c.value), c.expected);
    }

    struct ScanCase {
        const char* name;
        const char* text;
        const char* expected;
    };
    // PlusOne subtracts 1, so the smallest integer has no result, while its neighbour just reaches
    // the limit. The text 9223372036854775808 is refused although one less would fit, because the
    // number read must itself be in range. For "1e300 GB" the product with 1073741824 is beyond
    // what a double can hold.
    const ScanCase scanCases[] = {
        {"System.PlusOne", "-9223372036854775808", "(refused) text start"},
        {"System.PlusOne", "-9223372036854775807", "int -9223372036854775808"},
        {"System.PlusOne", "9223372036854775807", "int 9223372036854775806"},
        {"System.PlusOne", "9223372036854775808", "(refused) text start"},
        {"System.PlusOne", "-1e19", "(refused) text start"},
        {"System.PlusOne", "1e300", "(refused) text start"},
        {"System.Int", "9223372036854775807", "int 9223372036854775807"},
        {"System.Int", "-9223372036854775808", "int -9223372036854775808"},
        {"System.Int", "9223372036854775808", "(refused) text start"},
        {"System.PercentInt", "-9223372036854775808%", "int -9223372036854775808"},
        {"System.ByteSize", "1e300 GB", "(refused) text start"},
    };
    for (const ScanCase& c : scanCases) {
        SCOPED_TRACE(std::string(c.name) + " '" + c.text + "'");
        EXPECT_EQ(scanned(*make(c.name), c.text), c.expected);
    }
}

// The limits of 1e300 lie far outside the range of a float. The expected text is taken from the
// same formatter printing infinity, so the test does not depend on how infinity is spelled.
TEST(CStringFormatAdapter, ValuesBeyondTheFloatRangeBecomeInfinite) {
    ObjectRef<IFormatter> degrees = make("test.degrees");
    ASSERT_TRUE(degrees);
    ObjectRef<IFormatRange> range;
    // The query returns a counted reference, which adopt takes over without adding another.
    range.adopt(queryInterface<IFormatRange>(degrees.get()));
    ASSERT_TRUE(range);
    range->setRange(Variant(-1e300), Variant(1e300));
    EXPECT_EQ(printed(*degrees, Variant(1e300)),
              printed(*degrees, Variant(std::numeric_limits<double>::infinity())));
    EXPECT_EQ(printed(*degrees, Variant(-1e300)),
              printed(*degrees, Variant(-std::numeric_limits<double>::infinity())));
}

// Only the portable form prints the milliseconds, as three digits; the other two drop the 10 held
// by the object.
TEST(SystemFormatters, PrintDateTimeObjects) {
    TestDateTime object(kFifthOfMarch);
    const Variant value = holding(object);
    EXPECT_EQ(printed(*make("System.PortableDateTime"), value), "2024/03/05 07:08:09.010");
    EXPECT_EQ(printed(*make("System.ISODateTime"), value), "2024-03-05T07:08:09");
    EXPECT_EQ(printed(*make("System.DateTime"), value), "2024-03-05 07:08:09");
}

TEST(SystemFormatters, ScanDateTimeObjectsOnlyFromMatchingTexts) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        DateTime expected; // the object's time afterwards; it starts at kFifthOfMarch
    };
    // The portable form needs its milliseconds and reads them as a whole number, so ".7" means 7
    // and not 700. Spaces around the text are accepted, but anything else left over refuses it, as
    // does a year of five digits. The ISO form sets the milliseconds to 0. "System.DateTime"
    // refuses even the layout that it prints itself.
    const Case cases[] = {
        {"System.PortableDateTime", "1999/12/31 23:59:58.123", true, {1999, 12, 31, 23, 59, 58, 123}},
        {"System.PortableDateTime", " 2001/02/03 04:05:06.7 ", true, {2001, 2, 3, 4, 5, 6, 7}},
        {"System.PortableDateTime", "2001/02/03 04:05:06", false, kFifthOfMarch},
        {"System.PortableDateTime", "2001-02-03T04:05:06", false, kFifthOfMarch},
        {"System.PortableDateTime", "2001/02/03 04:05:06.007 and more", false, kFifthOfMarch},
        {"System.PortableDateTime", "20011/02/03 04:05:06.007", false, kFifthOfMarch},
        {"System.ISODateTime", "2001-02-03T04:05:06", true, {2001, 2, 3, 4, 5, 6, 0}},
        {"System.ISODateTime", "2001-02-03", false, kFifthOfMarch},
        {"System.ISODateTime", "not a date", false, kFifthOfMarch},
        {"System.ISODateTime", "", false, kFifthOfMarch},
        {"System.ISODateTime", "2001-02-03T04:05:06\xC3\xA9", false, kFifthOfMarch},
        {"System.DateTime", "2001-02-03 04:05:06", false, kFifthOfMarch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " '" + c.text + "'");
        TestDateTime object(kFifthOfMarch);
        Variant target = holding(object);
        // A scan writes into the object that the variant already holds and does not replace the
        // variant's content. A match must call setDateTime exactly once, and a refusal must not
        // call it at all.
        EXPECT_EQ(make(c.name)->scan(target, String::fromUTF8(c.text)), c.ok);
        EXPECT_EQ(object.value, c.expected);
        EXPECT_EQ(object.sets, c.ok ? 1 : 0);
        EXPECT_TRUE(target.isObject());
    }

    // Both texts begin with the same valid 19 characters and continue for 300 more. Spaces are
    // accepted and digits are refused, so the whole length has to be looked at and not just a
    // leading piece.
    const std::string padded = "2001-02-03T04:05:06" + std::string(300, ' ');
    const std::string longText = "2001-02-03T04:05:06" + std::string(300, '0');
    TestDateTime object(kFifthOfMarch);
    Variant target = holding(object);
    EXPECT_FALSE(make("System.ISODateTime")->scan(target, String(longText.c_str())));
    EXPECT_EQ(object.value, kFifthOfMarch);
    EXPECT_TRUE(make("System.ISODateTime")->scan(target, String(padded.c_str())));
    EXPECT_EQ(object.value, DateTime(2001, 2, 3, 4, 5, 6));

    // The text is valid, but there is no object to receive the time, so the scan refuses and the
    // integer stays.
    Variant notAnObject(5);
    EXPECT_FALSE(make("System.ISODateTime")->scan(notAnObject, String("2001-02-03T04:05:06")));
    EXPECT_EQ(describe(notAnObject), "int 5");
}

TEST(DateTimeFormatter, PrintsLocalizedParts) {
    struct Case {
        std::int32_t flags;
        const char* expected;
    };
    // The long form changes the date part and leaves the time as it is. With no flag set, the
    // result is an empty text.
    const Case cases[] = {
        {DateTimeFormatter::kDate | DateTimeFormatter::kTime, "2024-03-05 07:08:09"},
        {DateTimeFormatter::kTime, "07:08:09"},
        {DateTimeFormatter::kDate, "2024-03-05"},
        {DateTimeFormatter::kDate | DateTimeFormatter::kLongDate, "March 5, 2024"},
        {DateTimeFormatter::kDate | DateTimeFormatter::kTime | DateTimeFormatter::kLongDate,
         "March 5, 2024 07:08:09"},
        {0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Filled beforehand to show that printing replaces the old text and does not append to it.
        String out("old");
        DateTimeFormatter::printLocalized(out, kFifthOfMarch, c.flags);
        EXPECT_EQ(out.toUTF8(), c.expected);
    }
}

// The third part of the name is the text for the top of the range. The value 1 therefore prints
// "max" while the range ends at 1, and prints as a number once the range ends at 10.
TEST(CStringFormatAdapter, HandsItsRangeToTheFormat) {
    ObjectRef<IFormatter> formatter = make("int/~/max");
    ASSERT_TRUE(formatter);
    EXPECT_EQ(printed(*formatter, Variant(1)), "max") << "the range starts as 0 to 1";

    ObjectRef<IFormatRange> range;
    range.adopt(queryInterface<IFormatRange>(formatter.get()));
    ASSERT_TRUE(range);
    range->setRange(Variant(0), Variant(10.0));
    EXPECT_EQ(printed(*formatter, Variant(1)), "1");
    EXPECT_EQ(printed(*formatter, Variant(10)), "max");

    // Going from the range interface back to the formatter must lead to the same address, so both
    // are faces of one object.
    ObjectRef<IFormatter> back;
    back.adopt(queryInterface<IFormatter>(range.get()));
    EXPECT_EQ(back.get(), formatter.get());
}

// The base format answers false both ways, and the adapter must report that as a refusal and not
// as an empty success.
TEST(CStringFormatAdapter, PassesTheFormatsAnswerOn) {
    ObjectRef<IFormatter> silent = make("test.silent");
    ASSERT_TRUE(silent);
    EXPECT_EQ(printed(*silent, Variant(1)), "(refused)");
    EXPECT_EQ(scanned(*silent, "1"), "(refused) text start");
}

// A decimal comma is accepted, and a unit after the number is ignored. Text without a number must
// refuse, so that it can be told apart from a real 0.
TEST(CStringFormatAdapter, ScansIntoADouble) {
    EXPECT_EQ(scanned(*make("percent"), "12,5"), "double 0.125");
    EXPECT_EQ(scanned(*make("int"), "7 dB"), "double 7");
    EXPECT_EQ(scanned(*make("percent"), "x"), "(refused) text start");
    EXPECT_EQ(scanned(*make("float"), "x"), "(refused) text start") << "the format's 0 is not taken";
}

TEST(CStringFormatAdapter, KeepsUnitTextsBeyondAscii) {
    EXPECT_EQ(printed(*make("test.degrees"), Variant(90)), "90 \xC2\xB0");
}

// Printing hands 2 × value − 1 to the inner formatter, so 0.5 becomes 0 and prints "0%". Scanning
// goes the other way with (value + 1) / 2.
TEST(BipolarFormatter, ShowsZeroToOneAsMinusOneToOne) {
    ObjectRef<IFormatter> percent = make("System.Percent");
    ObjectRef<IFormatter> bipolar;
    bipolar = makeRef<BipolarFormatter>(percent);
    EXPECT_TRUE(bipolar->isNormalized());
    // The wrapper has no name of its own and does not pass on that of the inner formatter.
    EXPECT_EQ(bipolar->getName(), nullptr);

    struct PrintCase {
        double value;
        const char* expected;
    };
    for (const PrintCase& c : {PrintCase{0, "-100%"}, PrintCase{0.5, "0%"}, PrintCase{1, "100%"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(printed(*bipolar, Variant(c.value)), c.expected);
    }
    struct ScanCase {
        const char* text;
        const char* expected;
    };
    // The text 50 scans to 0.5 and then (0.5 + 1) / 2 = 0.75. Results outside 0 to 1 are held to
    // the nearer end: 300 gives (3 + 1) / 2 = 2, which becomes 1.
    for (const ScanCase& c :
         {ScanCase{"300", "double 1"}, ScanCase{"-300", "double 0"}, ScanCase{"0", "double 0.5"},
          ScanCase{"50", "double 0.75"}, ScanCase{"abc", "(refused) text start"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scanned(*bipolar, c.text), c.expected);
    }
}

TEST(BipolarFormatter, HoldsItsInnerFormatterUntilItGoes) {
    ObjectRef<IFormatter> inner = make("System.Int");
    auto* bipolar = new BipolarFormatter(inner);
    // retain returns the new count, so a retain followed by a release serves to read it.
    EXPECT_EQ(inner->retain(), 3) << "the test, the bipolar formatter and this call";
    inner->release();
    // Gives up the reference that came with new, which destroys the wrapper and with it its hold
    // on the inner formatter. The count read next is then the test's own reference plus the call.
    bipolar->release();
    EXPECT_EQ(inner->retain(), 2);
    inner->release();

    // Without an inner formatter, the wrapper refuses both directions instead of using the null
    // reference.
    ObjectRef<IFormatter> empty;
    empty = makeRef<BipolarFormatter>(nullptr);
    EXPECT_EQ(printed(*empty, Variant(0.5)), "(refused)");
    EXPECT_EQ(scanned(*empty, "1"), "(refused) text start");
}

TEST(VersionNumber, ReadsThePartsTheTextGives) {
    struct Case {
        const char* text;
        VersionNumber expected; // starting from 0.0.7.9
    };
    // Reading stops at the first part that is not a number, so "1.x.3" never reaches the 3, and
    // the space before the dot in " 4 . 5" ends it after the 4. A number too large for its field
    // also ends the reading. Parts after the fourth are ignored.
    const Case cases[] = {
        {"2.5", {2, 5, 7, 9}},    {"1.2.3.4", {1, 2, 3, 4}}, {"1.2.3.4.5", {1, 2, 3, 4}},
        {"", {0, 0, 7, 9}},       {"3", {3, 0, 7, 9}},       {"1.x.3", {1, 0, 7, 9}},
        {" 4 . 5", {4, 0, 7, 9}}, {"-1.2", {-1, 2, 7, 9}},   {"99999999999.1", {0, 0, 7, 9}},
        {"v2.5", {0, 0, 7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The nonzero revision and build show that parts which the text does not give keep their
        // earlier values.
        VersionNumber version{0, 0, 7, 9};
        // The returned reference is the version passed in, which allows calls to be chained.
        EXPECT_EQ(&VersionNumber::fromString(version, String(c.text)), &version);
        EXPECT_EQ(version.major, c.expected.major);
        EXPECT_EQ(version.minor, c.expected.minor);
        EXPECT_EQ(version.revision, c.expected.revision);
        EXPECT_EQ(version.build, c.expected.build);
    }
}

} // namespace
} // namespace tz
