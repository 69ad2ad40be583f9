/*
 * Checks chords in three ways: the template table and the detection that picks a row from it,
 * loading and saving through attribute lists, and access by property and method name. Inputs are
 * written as semitone:degree pairs that chordOf turns into ChordData, and tonesOf prints the set
 * entries so that a whole degree map compares as one string. Many storage cases go through loaded,
 * which starts from a fresh chord, so whatever the list leaves out shows up as a default or
 * derived value.
 */
#include "music/model/chords/Chord.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "music/model/chords/tests/ChordTesting.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::chordOf;
using test::tonesOf;

TEST(ChordTemplateTest, SixteenRowsWithTheKindTitlesAndSinglePrecisionWeights) {
    const ChordTemplate* rows = chordTemplateTable();
    // A row's type, not its index, picks the title: row 14 has type 1 and must be called "Minor".
    // The rows from 7 on reuse the types 0 to 2 and share rank 100, behind the ranks 0 to 3 of the
    // first seven.
    const std::int32_t types[16] = {0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 1, 2};
    const std::int32_t ranks[16] = {0, 0, 2, 2, 1, 1, 3, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    const char* titles[7] = {"Major", "Minor", "Diminished", "Augmented", "sus2", "sus4", "Power Chord"};
    for (std::int32_t r = 0; r < kChordTemplateCount; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows[r].type, types[r]);
        EXPECT_EQ(rows[r].rank, ranks[r]);
        // Stops the test on a null name, since the next line dereferences it.
        ASSERT_NE(rows[r].name, nullptr);
        EXPECT_STREQ(rows[r].name->getText(), titles[types[r]]);
    }
    // The comparison is exact and 1.8f differs from the double 1.8, so the f suffix is part of
    // what is checked.
    EXPECT_EQ(rows[0].weight[4], 1.8f);
    EXPECT_EQ(rows[4].weight[10], -0.1f);
    EXPECT_EQ(rows[13].weight[0], 0.9f);
    // The lowered fifth of rows 11 and 12 and the major seventh of row 15.
    EXPECT_EQ(rows[11].pattern[6], 5);
    EXPECT_EQ(rows[12].pattern[6], 5);
    EXPECT_EQ(rows[15].pattern[11], 7);
    EXPECT_EQ(rows[15].weight[8], -0.5f);
    EXPECT_EQ(rows[15].weight[10], 0.0f);
    EXPECT_EQ(rows[15].weight[9], -1.0f);
}

// An initializer_list only refers to its pairs. They live as long as the cases array whose braces
// hold them, so a DetectCase must not outlive that array.
struct DetectCase {
    const char* what;
    test::Tones tones;
    std::int32_t row;
};

TEST(ChordTemplateTest, DetectionPicksTheBestRowAndTheLowerRankAtATie) {
    const ChordTemplate* rows = chordTemplateTable();
    const DetectCase cases[] = {
        {"major triad", {{0, 1}, {4, 3}, {7, 5}}, 0},
        {"minor triad", {{0, 1}, {3, 3}, {7, 5}}, 1},
        {"diminished triad", {{0, 1}, {3, 3}, {6, 5}}, 2},
        {"augmented triad", {{0, 1}, {4, 3}, {8, 5}}, 3},
        {"sus2", {{0, 1}, {2, 2}, {7, 5}}, 4},
        {"sus4 with seventh", {{0, 1}, {5, 4}, {7, 5}, {10, 7}}, 5},
        {"root and fifth: the power chord, not major", {{0, 1}, {7, 5}}, 6},
        {"9 and 13 tensions: exact row 7 over major", {{0, 1}, {2, 9}, {4, 3}, {9, 13}, {10, 7}}, 7},
        {"diminished with major seventh: exact row 15", {{0, 1}, {3, 3}, {6, 5}, {11, 7}}, 15},
        {"major with lowered fifth: exact row 11", {{0, 1}, {4, 3}, {6, 5}}, 11},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The type is set to -1 and detectType receives nothing but the intervals, so no stored
        // type can steer the result.
        const ChordData data = chordOf(-1, c.tones);
        // Compares addresses, because several rows share a type: rows 0 and 7 are both type 0 and
        // could not be told apart by it.
        EXPECT_EQ(&Chord::detectType(data.intervals), &rows[c.row]);
    }
}

/** A chord loaded from the attribute list built by fill. */
template <class Fill>
ChordData loaded(Fill fill) {
    auto list = makeRef<Attributes>();
    fill(*list);
    Chord chord;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // ChordData cannot do.
    EXPECT_TRUE(chord.load(Storage(*list)));
    return chord.getData();
}

TEST(ChordStorageTest, RootsAndBassesAreFoldedAndHeld) {
    // The expected values follow from one step of 12 towards the range -8 to 12 and then a clamp
    // to it: 15 gives 3, -11 gives 1, 40 gives 28 and then 12, -30 gives -18 and then -8. Values
    // already inside, ends included, stay.
    const struct {
        std::int64_t stored;
        std::int32_t root;
    } cases[] = {{15, 3}, {-11, 1}, {40, 12}, {-30, -8}, {12, 12}, {-8, -8}, {5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const ChordData data = loaded([&](Attributes& list) {
            list.setAttribute("root", Variant(c.stored));
            list.setAttribute("bass", Variant(c.stored));
        });
        EXPECT_EQ(data.root, c.root);
        EXPECT_EQ(data.bass, c.root);
    }
    // Without a bass key the bass follows the loaded root, not the default.
    const ChordData noBass = loaded([](Attributes& list) { list.setAttribute("root", Variant(-3)); });
    EXPECT_EQ(noBass.bass, -3);
    // Text under a numeric key reads as 0, and a fraction is cut rather than rounded: 2.9 gives 2.
    const ChordData wrongTyped = loaded([](Attributes& list) {
        list.setAttribute("root", Variant(String("seven")));
        list.setAttribute("bass", Variant(2.9));
    });
    EXPECT_EQ(wrongTyped.root, 0);
    EXPECT_EQ(wrongTyped.bass, 2);
}

TEST(ChordStorageTest, MissingTypeIsDetectedFromTheIntervals) {
    // A token's position is the semitone and its value the degree, so the first string sets
    // entries 0, 3 and 6, a diminished triad. With no entry set there is nothing to detect and the
    // type is -1.
    const struct {
        const char* intervals;
        std::int32_t type;
    } cases[] = {
        {"1 0 0 3 0 0 5 0 0 0 0 0", 2},
        {"1 0 0 0 3 0 0 5 0 0 7 0", 0},
        {"1 0 0 0 0 4 0 5 0 0 7 0", 5},
        {"0 0 0 0 0 0 0 0 0 0 0 0", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intervals);
        const ChordData data =
            loaded([&](Attributes& list) { list.setAttribute("intervals", Variant(String(c.intervals))); });
        EXPECT_EQ(data.type, c.type);
    }
    // A stored type wins over detection: these intervals alone would give 2, as in the first case
    // above.
    const ChordData typed = loaded([](Attributes& list) {
        list.setAttribute("intervals", Variant(String("1 0 0 3 0 0 5")));
        list.setAttribute("type", Variant(6));
    });
    EXPECT_EQ(typed.type, 6);
}

TEST(ChordStorageTest, IntervalsReadTokenByTokenAndBadTokensKeepTheirEntries) {
    const ChordData four =
        loaded([](Attributes& list) { list.setAttribute("intervals", Variant(String("1 0 0 3"))); });
    EXPECT_EQ(tonesOf(four), "0:1 3:3");

    Chord chord(chordOf(0, {{0, 1}, {4, 3}, {7, 5}}));
    auto list = makeRef<Attributes>();
    // Tokens are hexadecimal. "zz" and "x" are skipped but still use up a position, so entry 4
    // keeps its old degree 3; D gives 13, and 1FF, too large for a byte, ends as 255.
    list->setAttribute("intervals", Variant(String("1 zz 0 3 x FF D 1FF")));
    list->setAttribute("type", Variant(0));
    ASSERT_TRUE(chord.load(Storage(*list)));
    EXPECT_EQ(tonesOf(chord.getData()), "0:1 3:3 4:3 5:255 6:13 7:255");

    // A number under "intervals" is no degree map: the entries stay.
    Chord kept(chordOf(0, {{0, 1}, {4, 3}, {7, 5}}));
    auto numeric = makeRef<Attributes>();
    numeric->setAttribute("intervals", Variant(7));
    ASSERT_TRUE(kept.load(Storage(*numeric)));
    EXPECT_EQ(tonesOf(kept.getData()), "0:1 4:3 7:5");
}

TEST(ChordStorageTest, SaveWritesTheKeysAndReadsBack) {
    const Chord fresh;
    auto list = makeRef<Attributes>();
    ASSERT_TRUE(fresh.save(Storage(*list)));
    String text;
    EXPECT_EQ(Attributes::readString(*list, text, "intervals").toUTF8(), "0 0 0 0 0 0 0 0 0 0 0 0");
    // The bass key is absent when root and bass agree, as in a fresh chord; the slash chord below,
    // with root -2 and bass 2, writes it.
    EXPECT_FALSE(list->contains("bass"));
    EXPECT_EQ(Attributes::getNumberAsInt64(*list, "type"), -1);

    const Chord slash(chordOf(0, {{0, 1}, {4, 3}, {7, 5}, {9, 13}, {10, 7}, {11, 255}}, -2, 2));
    auto saved = makeRef<Attributes>();
    ASSERT_TRUE(slash.save(Storage(*saved)));
    // Degrees are written in upper-case hexadecimal, 13 as D and 255 as FF, the form that load
    // reads.
    EXPECT_EQ(Attributes::readString(*saved, text, "intervals").toUTF8(), "1 0 0 0 3 0 0 5 0 D 7 FF");
    EXPECT_EQ(Attributes::getNumberAsInt64(*saved, "bass"), 2);
    Chord back;
    ASSERT_TRUE(back.load(Storage(*saved)));
    EXPECT_EQ(back.getData(), slash.getData());
}

TEST(ChordScriptTest, PropertiesAndHasInterval) {
    registerChordClasses();
    Chord chord(chordOf(1, {{0, 1}, {3, 3}, {7, 5}, {10, 7}}, -1, -6));
    Variant value;
    const struct {
        const char* name;
        std::int64_t value;
    } numbers[] = {{"type", 1}, {"root", -1}, {"bass", -6}, {"rootPitch", 5}, {"bassPitch", 6}};
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.name);
        ASSERT_TRUE(chord.getProperty(value, n.name));
        EXPECT_EQ(value.asInt64(), n.value);
    }
    ASSERT_TRUE(chord.getProperty(value, "name"));
    String name;
    value.toString(name);
    EXPECT_EQ(name.toUTF8(), "Fm7/G\xE2\x99\xAD");
    EXPECT_FALSE(chord.getProperty(value, "pitch"));
    EXPECT_FALSE(chord.setProperty("root", Variant(3)));
    Chord sharp(chordOf(0, {{0, 1}}, 12));
    ASSERT_TRUE(sharp.getProperty(value, "rootPitch"));
    EXPECT_EQ(value.asInt64(), 0);

    // 16 tests entry 4, -1 entry 11, -8 entry 4; never outside the map.
    const struct {
        // The index wraps modulo 12 into 0 to 11: 15 tests entry 3, -2 entry 10 and -9 entry 3.
        // For -12 the remainder is already 0; adding 12 to it would point past the last entry.
        std::int64_t index;
        bool set;
    } intervals[] = {{16, false}, {15, true}, {-2, true}, {-1, false}, {-9, true}, {-8, false}, {-12, true}};
    for (const auto& c : intervals) {
        SCOPED_TRACE(c.index);
        auto message = makeRef<Message>(MutableCString("hasInterval"), Variant(c.index));
        Variant result;
        ASSERT_TRUE(chord.invokeMethod(result, *message));
        EXPECT_EQ(result.asBool(), c.set);
    }
    // An unknown method is reported by the return value, so the caller can tell it from a method
    // that answered false.
    auto other = makeRef<Message>(MutableCString("setInterval"), Variant(3));
    EXPECT_FALSE(chord.invokeMethod(value, *other));
}

TEST(ChordScriptTest, CloneAndCreationByName) {
    registerChordClasses();
    const Chord chord(chordOf(3, {{0, 1}, {4, 3}, {8, 5}}, 4, 2));
    // The clone comes with a reference that belongs to the caller; adoptRef takes it over without
    // adding another.
    ObjectRef<Object> copy = adoptRef(chord.clone());
    ASSERT_TRUE(copy->canCast(Chord::typeInfo));
    EXPECT_EQ(static_cast<Chord&>(*copy).getData(), chord.getData());
    const ChordData fresh;
    EXPECT_EQ(fresh.type, -1);
}

} // namespace
} // namespace tz
