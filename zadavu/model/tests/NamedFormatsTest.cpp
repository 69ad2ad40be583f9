/*
 * Checks the named parameter formats through the shared registry: printing a value, scanning text
 * back, and the order of registration. Printing and scanning each have a table of rows run by one
 * parameterized body, which finds the format by name and hands it a FormatRequest carrying the
 * buffer, its size and the value. The request is used in both directions: print writes to its
 * text, scan writes to its value. The last test compares positions in the registry.
 */
#include "zadavu/model/NamedFormats.h"

#include "audio/displays/formats/ValueFormats.h"
#include "platform/base/testing/TestNames.h"
#include "zadavu/model/testing/ZadavuFormatsStarted.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace tz {
namespace {

// Gives null for a name that has no format; the last test expects just that for bpm.value, so the
// parameterized bodies assert the pointer before they use it.
const CStringFormatter* find(const char* name) { return ParamFormatRegistry::instance().getFormat(name); }

struct PrintCase {
    const char* what;
    const char* name;
    float value;
    const char* text;
};

class NamedFormatPrint : public ::testing::TestWithParam<PrintCase> {};

TEST_P(NamedFormatPrint, WritesTheText) {
    const PrintCase& c = GetParam();
    const CStringFormatter* format = find(c.name);
    ASSERT_NE(format, nullptr) << c.name;
    char buffer[64];
    // With no zero byte in the buffer beforehand, the comparison below can pass only if print
    // writes the terminating zero itself.
    std::memset(buffer, '#', sizeof(buffer));
    FormatRequest request;
    request.text = buffer;
    request.size = sizeof(buffer);
    request.value = c.value;
    EXPECT_TRUE(format->print(request));
    EXPECT_STREQ(buffer, c.text);
}

// The switch formats take anything but zero as on, so 0.5 and -1 print "On" while -0.0 equals zero
// and prints "Off". Temperatures are cut toward zero: 98.6 gives 98 and -3.7 gives -3. For ch_name
// only a true zero is "Off"; 0.5 is cut to 0 afterwards and prints "Ch 0".
INSTANTIATE_TEST_SUITE_P(
    NamedFormats, NamedFormatPrint,
    ::testing::Values(
        PrintCase{"onoff half", "onoff", 0.5f, "On"}, PrintCase{"onoff minus one", "onoff", -1, "On"},
        PrintCase{"onoff zero", "onoff", 0, "Off"}, PrintCase{"onoff minus zero", "onoff", -0.0f, "Off"},
        PrintCase{"yesno one", "yesno", 1, "Yes"}, PrintCase{"yesno zero", "yesno", 0, "No"},
        PrintCase{"lowhigh one", "lowhigh", 1, "High"}, PrintCase{"lowhigh zero", "lowhigh", 0, "Low"},
        PrintCase{"fahrenheit", "fahrenheit", 98.6f, "98 F"},
        PrintCase{"celsius negative", "celsius", -3.7f, "-3 C"},
        PrintCase{"ch_name zero", "ch_name", 0, "Off"}, PrintCase{"ch_name 3.7", "ch_name", 3.7f, "Ch 3"},
        PrintCase{"ch_name 12", "ch_name", 12, "Ch 12"},
        PrintCase{"ch_name below one", "ch_name", 0.5f, "Ch 0"},
        PrintCase{"ch_name negative", "ch_name", -2.5f, "Ch -2"},
        PrintCase{"ch_name huge is held", "ch_name", 1e20f, "Ch 2147483647"},
        PrintCase{"ch_name not a number", "ch_name", std::numeric_limits<float>::quiet_NaN(), "Ch 0"}),
    test::CaseName());

TEST(NamedFormats, PrintCutsToTheBuffer) {
    // Three bytes hold two characters and the zero, so "Ch 7" becomes "Ch" and "High" becomes
    // "Hi". A cut text still counts as printed.
    char buffer[3];
    FormatRequest request;
    request.text = buffer;
    request.size = sizeof(buffer);
    request.value = 7;
    ASSERT_TRUE(find("ch_name")->print(request));
    EXPECT_STREQ(buffer, "Ch");
    request.value = 1;
    ASSERT_TRUE(find("lowhigh")->print(request));
    EXPECT_STREQ(buffer, "Hi");
}

struct ScanCase {
    const char* what;
    const char* name;
    const char* text;
    bool scanned;
    // Compared only when scanned is true; the 0 in refused rows is a filler.
    float value;
};

class NamedFormatScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(NamedFormatScan, ReadsTheTextOrRefusesIt) {
    const ScanCase& c = GetParam();
    const CStringFormatter* format = find(c.name);
    ASSERT_NE(format, nullptr) << c.name;
    // The request takes a writable pointer, so the constant text is copied first.
    std::string text = c.text;
    FormatRequest request;
    request.text = text.data();
    request.size = -1;
    // No row expects 42, so a scan that reports success without storing a value fails.
    request.value = 42;
    EXPECT_EQ(format->scan(request), c.scanned);
    if (c.scanned) {
        EXPECT_EQ(request.value, c.value);
    }
}

// Words match whole and in any letter case, and only those of the format itself: onoff refuses
// "Yes" and "Online". It takes the digits 0 and 1 but neither "2" nor " 1". ch_name refuses even
// the texts it prints.
INSTANTIATE_TEST_SUITE_P(
    NamedFormats, NamedFormatScan,
    ::testing::Values(
        ScanCase{"onoff On", "onoff", "On", true, 1}, ScanCase{"onoff ON", "onoff", "ON", true, 1},
        ScanCase{"onoff on", "onoff", "on", true, 1}, ScanCase{"onoff one", "onoff", "1", true, 1},
        ScanCase{"onoff Off", "onoff", "Off", true, 0}, ScanCase{"onoff oFF", "onoff", "oFF", true, 0},
        ScanCase{"onoff zero", "onoff", "0", true, 0},
        ScanCase{"onoff refuses Yes", "onoff", "Yes", false, 0},
        ScanCase{"onoff refuses two", "onoff", "2", false, 0},
        ScanCase{"onoff refuses one with blank", "onoff", " 1", false, 0},
        ScanCase{"onoff refuses a longer word", "onoff", "Online", false, 0},
        ScanCase{"onoff refuses empty", "onoff", "", false, 0},
        ScanCase{"yesno yes", "yesno", "yes", true, 1}, ScanCase{"yesno NO", "yesno", "NO", true, 0},
        ScanCase{"lowhigh high", "lowhigh", "hIgH", true, 1},
        ScanCase{"lowhigh low", "lowhigh", "low", true, 0}, ScanCase{"celsius", "celsius", "21 C", true, 21},
        ScanCase{"ch_name never scans its text", "ch_name", "Ch 3", false, 0},
        ScanCase{"ch_name never scans a number", "ch_name", "3", false, 0},
        ScanCase{"ch_name never scans Off", "ch_name", "Off", false, 0}),
    test::CaseName());

TEST(NamedFormats, AreRegisteredAfterTheAudioUnitFormatsInTableOrder) {
    std::int32_t count = 0;
    const char* const* names = getNamedFormatNames(count);
    // Asserted, because the loop below indexes the six expected names by this count.
    ASSERT_EQ(count, 6);
    const char* const expected[] = {"onoff", "yesno", "lowhigh", "fahrenheit", "celsius", "ch_name"};
    ParamFormatRegistry& registry = ParamFormatRegistry::instance();
    std::int32_t previous = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        EXPECT_STREQ(names[i], expected[i]);
        // A name absent from the registry stays at -1, which is never above previous, so it fails
        // the order check too.
        std::int32_t position = -1;
        for (std::int32_t j = 0; j < registry.countFormats(); ++j)
            if (std::strcmp(registry.getName(j), names[i]) == 0) position = j;
        EXPECT_GT(position, previous) << names[i];
        previous = position;
    }
    // The audio units' names come first.
    std::int32_t unitCount = 0;
    const char* const* unitNames = getValueFormatNames(unitCount);
    std::int32_t lastUnit = -1;
    for (std::int32_t j = 0; j < registry.countFormats(); ++j)
        if (std::strcmp(registry.getName(j), unitNames[unitCount - 1]) == 0) lastUnit = j;
    // Without this, a missing unit name would leave -1 and let the final comparison pass at any
    // position.
    ASSERT_GE(lastUnit, 0);
    std::int32_t firstNamed = -1;
    for (std::int32_t j = 0; j < registry.countFormats() && firstNamed < 0; ++j)
        if (std::strcmp(registry.getName(j), "onoff") == 0) firstNamed = j;
    EXPECT_GT(firstNamed, lastUnit);
    // Units the models name without a format stay unformatted.
    EXPECT_EQ(find("bpm.value"), nullptr);
}

} // namespace
} // namespace tz
