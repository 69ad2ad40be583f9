/*
 * Checks the text form of a UID in both directions, its comparison and its hash. kObjectFace is
 * the reference value: it is written out, read back, and used as the earlier content that a
 * refused read must leave in place.
 */
#include "platform/base/UID.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "platform/system/core/Identifiers.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

constexpr UID kObjectFace{0x96314A11, 0x726A, 0x4D00, 0x82, 0xA9, 0xE7, 0x10, 0xC7, 0xDF, 0xF9, 0x28};

TEST(UID, TextFormRoundTrips) {
    String text;
    kObjectFace.toString(text);
    EXPECT_EQ(text, "{96314A11-726A-4D00-82A9-E710C7DFF928}");
    EXPECT_EQ(text.length(), UID::kTextLength);
    UID back;
    EXPECT_TRUE(back.fromString(text));
    EXPECT_EQ(back, kObjectFace);

    // Random identifiers bring digit patterns the constant lacks, this time by way of
    // MutableCString.
    for (int i = 0; i < 20; ++i) {
        const UID random = ZorvCreateUID();
        MutableCString ctext;
        random.toCString(ctext);
        UID read;
        ASSERT_TRUE(read.fromCString(ctext));
        EXPECT_EQ(read, random);
    }

    kNullUID.toString(text);
    EXPECT_EQ(text, "{00000000-0000-0000-0000-000000000000}");
}

TEST(UID, ReadingAcceptsEitherCaseAndRefusesMalformedText) {
    UID uid;
    EXPECT_TRUE(uid.fromCString("{96314a11-726a-4d00-82a9-e710c7dff928}"));
    EXPECT_EQ(uid, kObjectFace);
    // Reading ends at the closing brace, so text after it does no harm.
    EXPECT_TRUE(uid.fromCString("{96314A11-726A-4D00-82A9-E710C7DFF928}trailing"));

    const char* bad[] = {"96314A11-726A-4D00-82A9-E710C7DFF928", "{96314A11-726A-4D00-82A9}",
                         "{G6314A11-726A-4D00-82A9-E710C7DFF928}", "", "{}"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // Starting from a value that is not null reveals a refused read that clears or half fills
        // its target.
        UID kept = kObjectFace;
        EXPECT_FALSE(kept.fromCString(text));
        EXPECT_EQ(kept, kObjectFace);
        EXPECT_FALSE(kept.fromString(String(text)));
        EXPECT_EQ(kept, kObjectFace);
    }
    UID kept = kObjectFace;
    EXPECT_FALSE(kept.fromCString(nullptr));
    EXPECT_EQ(kept, kObjectFace);
}

TEST(UID, EqualityAndHash) {
    UID other = kObjectFace;
    EXPECT_EQ(other, kObjectFace);
    // Flips one bit of the last byte, 0x28 to 0x29, so the comparison has to reach the end.
    other.data4[7] ^= 1;
    EXPECT_FALSE(other == kObjectFace);
    EXPECT_TRUE(kNullUID.isNull());
    EXPECT_FALSE(kObjectFace.isNull());
    const std::int32_t h = kObjectFace.getHashCode(512);
    // A hash for 512 buckets lies in 0 to 511 and can index a table directly, as ClassRegistry
    // does.
    EXPECT_GE(h, 0);
    EXPECT_LT(h, 512);
    EXPECT_EQ(h, UID(kObjectFace).getHashCode(512));
}

} // namespace
} // namespace tz
