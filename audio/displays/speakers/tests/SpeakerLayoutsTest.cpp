// Speaker layouts: format names and masks, the two channel orders, the mono speaker and directions.
#include "audio/displays/speakers/SpeakerLayouts.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/text/TranslatedString.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

// Checks the layout tables and lookups against literal masks, labels and angles, so that a shifted
// row or a changed search order shows up as a wrong value. The cases centre on 0x63F, where bit
// order and table order differ, and on the mask 0x1, which has its own speaker and direction.
// Inputs without a match are tested beside the valid ones. This helper turns library strings into
// std::string for comparison and readable failures.
std::string text(const String& string) { return string.toUTF8(); }

// Must stay the same literal as the conversion factor in the code under test, because the angles
// are compared for exact equality.
constexpr float kRad = 0.017453292f;

// The lower-case "stereo" next to "Stereo" fixes that matching is case-sensitive.
TEST(SpeakerFormats, NamesGiveTheirMasksAndUnknownNamesTheEmptyMask) {
    struct Case {
        const char* name;
        SpeakerMask mask;
    };
    const Case cases[] = {{"", 0},       {"Surround", 0},          {"5.1", 0x3F}, {"7.1.6", 0xED63F},
                          {"Mono", 0x1}, {"9.1.6 (ITU)", 0xED6FF}, {"stereo", 0}, {"Stereo", 0x3}};
    for (const Case& c : cases)
        EXPECT_EQ(findSpeakerFormat(String::fromUTF8(c.name)), c.mask) << c.name;
}

// Going from name to mask and back works only while no two formats share a name or a mask, since
// both searches stop at the first match. The title must equal its key, so a loaded translation
// that changes the text would fail this test.
TEST(SpeakerFormats, EveryTableNameRoundTripsToItsTitle) {
    const SpeakerFormatInfo* formats = speakerFormatTable();
    for (std::int32_t i = 0; i < kSpeakerFormatCount; ++i) {
        EXPECT_EQ(findSpeakerFormat(String::fromUTF8(formats[i].name)), formats[i].mask) << formats[i].name;
        EXPECT_EQ(text(getSpeakerFormatTitle(formats[i].mask)), formats[i].name);
    }
    EXPECT_EQ(text(getSpeakerFormatTitle(0)), "");
    // L and C both exist, but no format consists of just these two.
    EXPECT_EQ(text(getSpeakerFormatTitle(0x5)), "");
}

// The orders agree on the first four channels and then swap the pairs: index 4 is Lrs (0x10) by
// bit and Ls (0x200) by table row.
TEST(SpeakerOrder, BitOrderAndTableOrderDifferOnSevenOne) {
    const char* bitOrder[] = {"L", "R", "C", "LFE", "Lrs", "Rrs", "Ls", "Rs"};
    const char* tableOrder[] = {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs"};
    for (std::int32_t i = 0; i < 8; ++i) {
        EXPECT_STREQ(findSpeaker(0x63F, speakerBitAtIndex(0x63F, i))->label, bitOrder[i]) << i;
        EXPECT_STREQ(findSpeaker(0x63F, speakerAtIndex(0x63F, i))->label, tableOrder[i]) << i;
        EXPECT_EQ(findSpeakerIndex(0x63F, speakerBitAtIndex(0x63F, i)), i);
    }
    EXPECT_EQ(speakerBitAtIndex(0x63F, 4), 0x10u);
    EXPECT_EQ(speakerAtIndex(0x63F, 4), 0x200u);
    // Eight bits are set, so index 8 is the first one past the end in both orders.
    EXPECT_EQ(speakerBitAtIndex(0x63F, 8), 0u);
    EXPECT_EQ(speakerAtIndex(0x63F, 8), 0u);
    EXPECT_EQ(speakerAtIndex(0x63F, -1), 0u);
    EXPECT_EQ(findSpeakerIndex(0x63F, 0x40), -1);
    EXPECT_EQ(countSpeakers(0x63F), 8);
    EXPECT_EQ(countSpeakers(0), 0);
}

TEST(SpeakerOrder, TableHoldsEveryBitUpToRwOnce) {
    const SpeakerInfo* speakers = speakerTable();
    SpeakerMask all = 0;
    for (std::int32_t i = 0; i < kSpeakerCount; ++i) {
        // Tested before the bit is added, so a repeated bit fails at its own row.
        EXPECT_EQ(all & speakers[i].bit, 0u);
        all |= speakers[i].bit;
    }
    // The low 22 bits, as many as there are speakers, with no gap.
    EXPECT_EQ(all, 0x3FFFFFu);
    // Bits above Rw have no speaker: a mask of them has no channel in table order.
    EXPECT_EQ(speakerAtIndex(0xFFC00000u, 0), 0u);
    // Bit order needs no table, so it still finds the lowest bit of such a mask.
    EXPECT_EQ(speakerBitAtIndex(0xFFC00000u, 0), 0x400000u);
}

TEST(SpeakerNames, MonoStandsInForLeftOnlyInTheMaskOne) {
    const SpeakerInfo* mono = findSpeaker(0x1, 0x1);
    ASSERT_NE(mono, nullptr);
    EXPECT_STREQ(mono->label, "M");
    EXPECT_EQ(text(mono->title->get()), "Mono");
    EXPECT_STREQ(findSpeaker(0x3, 0x1)->label, "L");
    EXPECT_EQ(text(findSpeaker(0x3, 0x1)->title->get()), "Left");
    EXPECT_STREQ(findSpeaker(0x1, 0x1)->title->getTableID(), "Media");
    EXPECT_EQ(findSpeaker(0x400000, 0x400000), nullptr);
    EXPECT_EQ(findSpeaker(0x3, 0), nullptr);
}

// Covers listed masks, masks without overrides, and 0x2D63F with 0x1000, where the mask has
// overrides but not for that speaker. Two cases ask for a speaker outside the mask and expect its
// default.
TEST(SpeakerDirections, FormatOverridesComeBeforeDefaults) {
    struct Case {
        SpeakerMask mask;
        SpeakerMask bit;
        float azimuthDegrees;
        float elevationDegrees;
    };
    const Case cases[] = {
        {0x1, 0x1, 0, 0},      {0x3, 0x1, -30, 0},      {0x63F, 0x1, -45, 0},       {0x63F, 0x10, -135, 0},
        {0x3F, 0x10, -110, 0}, {0xED63F, 0x20, 135, 0}, {0x2D63F, 0x1000, -45, 45}, {0x3F, 0x800, 0, 90},
        {0x33, 0x2, 45, 0},    {0x3, 0x10000, 180, 45},
    };
    for (const Case& c : cases) {
        // 99 is no expected result, so an output left unwritten is noticed.
        float azimuth = 99, elevation = 99;
        ASSERT_TRUE(getSpeakerAngles(c.mask, c.bit, azimuth, elevation))
            << std::hex << c.mask << " " << c.bit;
        EXPECT_EQ(azimuth, c.azimuthDegrees * kRad) << std::hex << c.mask << " " << c.bit;
        EXPECT_EQ(elevation, c.elevationDegrees * kRad);
    }
    // Two different non-zero values reveal any write, even of zeros, on the failing path.
    float azimuth = 7, elevation = 8;
    EXPECT_FALSE(getSpeakerAngles(0x400000, 0x400000, azimuth, elevation));
    EXPECT_EQ(azimuth, 7);
    EXPECT_EQ(elevation, 8);
}

TEST(SpeakerPairs, LfeAndPairs) {
    EXPECT_TRUE(speakerMaskHasLfe(0x3F));
    // 0x37 is 0x3F without bit 0x8.
    EXPECT_FALSE(speakerMaskHasLfe(0x37));
    for (SpeakerMask bit : {0x1u, 0x2u, 0x10u, 0x20u, 0x40u, 0x80u, 0x200u, 0x400u, 0x1000u, 0x4000u, 0x8000u,
                            0x20000u, 0x40000u, 0x80000u, 0x100000u, 0x200000u})
        EXPECT_TRUE(isPairedSpeaker(bit)) << std::hex << bit;
    // The six speakers without a partner, then a bit without a speaker, then zero; with the
    // sixteen above, all 22 speakers are covered.
    for (SpeakerMask bit : {0x4u, 0x8u, 0x100u, 0x800u, 0x2000u, 0x10000u, 0x400000u, 0u})
        EXPECT_FALSE(isPairedSpeaker(bit)) << std::hex << bit;
}

} // namespace
} // namespace tz
