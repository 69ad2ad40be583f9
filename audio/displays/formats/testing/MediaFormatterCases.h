// Table cases for the media formatter tests: a formatter made by name prints a value or scans a text.
#pragma once

#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace tz::test {

/** A value handed to print: a double, an integer or no number at all. */
struct PrintValue {
    enum Kind { kDouble, kInteger, kNoNumber };
    Kind kind = kDouble;
    double real = 0;
    std::int64_t whole = 0;

    static PrintValue number(double x) { return {kDouble, x, 0}; }
    static PrintValue integer(std::int64_t x) { return {kInteger, 0, x}; }
    static PrintValue none() { return {kNoNumber, 0, 0}; }

    // A kNoNumber value becomes a string Variant, so the formatter meets a value that holds no
    // number at all, which is not the same input as a zero.
    Variant make() const {
        switch (kind) {
        case kInteger:
            return Variant(whole);
        case kNoNumber:
            return Variant("text");
        default:
            return Variant(real);
        }
    }
};

struct MediaPrintCase {
    const char* what;
    const char* name;
    PrintValue value;
    const char* expected; // UTF-8
};

/** What a scan should give: refused, a double or an integer. */
struct ScanResult {
    enum Kind { kRefused, kDouble, kInteger };
    Kind kind = kRefused;
    double real = 0;
    std::int64_t whole = 0;
    double tolerance = 1e-9;

    static ScanResult refused() { return {}; }
    // The tolerance is absolute. A row whose expected number is itself rounded passes a wider one,
    // such as 1e-5 for 0.501187.
    static ScanResult number(double x, double tolerance = 1e-9) { return {kDouble, x, 0, tolerance}; }
    // The zero tolerance plays no part, because checkScan compares integers exactly.
    static ScanResult integer(std::int64_t x) { return {kInteger, 0, x, 0}; }
};

struct MediaScanCase {
    const char* what;
    const char* name;
    const char* text; // UTF-8
    ScanResult expected;
};

// Takes over the reference that createFormatter hands out, so the returned ObjectRef releases the
// formatter. The result is null for a name that cannot be made, and callers test it before use.
inline ObjectRef<IFormatter> makeFormatter(const char* name) {
    return adoptRef(FormatterRegistry::instance().createFormatter(name));
}

inline void checkPrint(const MediaPrintCase& c) {
    ObjectRef<IFormatter> formatter = makeFormatter(c.name);
    ASSERT_TRUE(formatter) << c.name;
    // Filled beforehand, so a print that returns true without writing fails even in a row that
    // expects an empty text.
    String text("untouched");
    EXPECT_TRUE(formatter->print(text, c.value.make()));
    EXPECT_EQ(text.toUTF8(), c.expected);
}

inline void checkScan(const MediaScanCase& c) {
    ObjectRef<IFormatter> formatter = makeFormatter(c.name);
    ASSERT_TRUE(formatter) << c.name;
    // Starts as a string because no row expects one: a string afterwards means untouched, a float
    // or an int means that the scan stored a result.
    Variant value("untouched");
    const bool ok = formatter->scan(value, String::fromUTF8(c.text));
    switch (c.expected.kind) {
    case ScanResult::kRefused:
        EXPECT_FALSE(ok);
        EXPECT_TRUE(value.isString()) << "a refused scan changed the value";
        break;
    case ScanResult::kDouble:
        // The type is checked before the number, so a formatter that stores an integer where the
        // row expects a double fails even if the two are equal.
        ASSERT_TRUE(ok);
        ASSERT_TRUE(value.isFloat());
        EXPECT_TRUE(std::isfinite(value.asDouble()));
        EXPECT_NEAR(value.asDouble(), c.expected.real, c.expected.tolerance);
        break;
    case ScanResult::kInteger:
        ASSERT_TRUE(ok);
        ASSERT_TRUE(value.isInt());
        EXPECT_EQ(value.asInt64(), c.expected.whole);
        break;
    }
}

} // namespace tz::test
