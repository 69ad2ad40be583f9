/*
 * Checks chord naming and name reading against tables of expected results, then the class
 * registration. Chords are built from a type, semitone and degree pairs, a root and a bass, where
 * root and bass count fifths from C (G is 1, F is -1). The naming tests go from plain names
 * through partial names and out-of-range roots to names in a key and at a time. The reading tests
 * compare each field, feed printed names back in, and try broken text. Expected names are compared
 * as UTF-8.
 */
#include "music/model/chords/ChordFormatter.h"

#include "foundation/objects/core/ClassDescription.h"
#include "music/model/chords/tests/ChordTesting.h"
#include "music/model/time/MediaTime.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace tz {
namespace {

using test::chordOf;
using test::tonesOf;

constexpr const char* kDeg = "\xC2\xB0";   // °
constexpr const char* kHalf = "\xC3\xB8";  // ø
constexpr const char* kDelta = "\xCE\x94"; // Δ
// Printed names use the musical sharp and flat signs, not "#" and "b"; the parser is tested with
// both forms.
constexpr const char* kSharp = "\xE2\x99\xAF";
constexpr const char* kFlat = "\xE2\x99\xAD";

// Calls the formatter directly with the type as given, so unlike print() it does not detect a
// missing one.
std::string named(const ChordData& data, std::int32_t flags, std::int32_t style) {
    String text;
    ChordFormatter::formatChord(text, Chord(data), flags, style);
    return text.toUTF8();
}

struct NameCase {
    ChordData chord;
    std::string names[4]; // styles 1 to 4
};

// Covers each chord type from -1 to 6 on root C, with the style differences in quality and major
// seventh texts.
TEST(ChordNameTest, TheNameTableInFourStyles) {
    using std::string;
    const string dim = kDeg, half = kHalf, delta = kDelta;
    // The degree decides how a semitone is named. Semitone 9 gives "C6" as degree 6, a diminished
    // seventh as degree 7 and "C13" as degree 13. Likewise semitone 2 as degree 9 makes "C9"
    // beside a seventh but "C add9" without one, and as degree 2 it makes "C2", or "Csus2" when
    // the third is absent.
    const NameCase cases[] = {
        {chordOf(0, {{0, 1}, {4, 3}, {7, 5}}), {"C", "C", "C", "C"}},
        {chordOf(1, {{0, 1}, {3, 3}, {7, 5}}), {"Cm", "Cmi", "Cm", "C-"}},
        {chordOf(2, {{0, 1}, {3, 3}, {6, 5}}), {"C" + dim, "C dim", "C" + dim, "C" + dim}},
        {chordOf(2, {{0, 1}, {3, 3}, {6, 5}, {9, 7}}),
         {"C" + dim + "7", "C dim7", "C" + dim + "7", "C" + dim + "7"}},
        {chordOf(2, {{0, 1}, {3, 3}, {6, 5}, {10, 7}}), {"C" + half, "C hdim", "C" + half, "C" + half}},
        {chordOf(3, {{0, 1}, {4, 3}, {8, 5}, {10, 7}}), {"C+7", "C aug7", "C+7", "C+7"}},
        {chordOf(0, {{0, 1}, {4, 3}, {7, 5}, {10, 7}}), {"C7", "C7", "C7", "C7"}},
        {chordOf(0, {{0, 1}, {4, 3}, {7, 5}, {11, 7}}), {"Cmaj7", "CMA7", "CM7", "C" + delta + "7"}},
        {chordOf(1, {{0, 1}, {3, 3}, {7, 5}, {11, 7}}), {"Cm maj7", "Cmi MA7", "Cm M7", "C- " + delta + "7"}},
        {chordOf(0, {{0, 1}, {2, 9}, {4, 3}, {7, 5}, {10, 7}}), {"C9", "C9", "C9", "C9"}},
        {chordOf(0, {{0, 1}, {2, 9}, {4, 3}, {7, 5}, {11, 7}}), {"Cmaj9", "CMA9", "CM9", "C" + delta + "9"}},
        {chordOf(0, {{0, 1}, {2, 9}, {4, 3}, {5, 11}, {7, 5}, {10, 7}}), {"C11", "C11", "C11", "C11"}},
        {chordOf(0, {{0, 1}, {2, 9}, {4, 3}, {7, 5}, {9, 13}, {10, 7}}), {"C13", "C13", "C13", "C13"}},
        {chordOf(0, {{0, 1}, {1, 9}, {4, 3}, {7, 5}, {10, 7}}), {"C7 b9", "C7 b9", "C7 b9", "C7 b9"}},
        {chordOf(0, {{0, 1}, {4, 3}, {6, 5}, {10, 7}}), {"C7 b5", "C7 b5", "C7 b5", "C7 b5"}},
        {chordOf(0, {{0, 1}, {2, 9}, {4, 3}, {7, 5}}), {"C add9", "C add9", "C add9", "C add9"}},
        {chordOf(0, {{0, 1}, {4, 3}, {7, 5}, {9, 6}}), {"C6", "C6", "C6", "C6"}},
        {chordOf(0, {{0, 1}, {2, 9}, {4, 3}, {7, 5}, {9, 6}}), {"C6 add9", "C6 add9", "C6 add9", "C6 add9"}},
        {chordOf(0, {{0, 1}, {2, 2}, {4, 3}, {7, 5}}), {"C2", "C2", "C2", "C2"}},
        {chordOf(5, {{0, 1}, {5, 4}, {7, 5}}), {"Csus4", "Csus4", "Csus", "Csus"}},
        {chordOf(5, {{0, 1}, {5, 4}, {7, 5}, {10, 7}}), {"C7 sus4", "C7 sus4", "C7 sus", "C7 sus"}},
        {chordOf(4, {{0, 1}, {2, 2}, {7, 5}}), {"Csus2", "Csus2", "Csus2", "Csus2"}},
        {chordOf(6, {{0, 1}, {7, 5}}), {"C5", "C5", "C5", "C5"}},
        {chordOf(0, {{0, 1}, {4, 3}, {7, 5}}, 0, 4), {"C/E", "C/E", "C/E", "C/E"}},
        {chordOf(-1, {{0, 1}, {4, 3}, {7, 5}}), {"-", "-", "-", "-"}},
        {chordOf(0, {}), {"-", "-", "-", "-"}},
    };
    for (const NameCase& c : cases) {
        for (std::int32_t style = 1; style <= 4; ++style) {
            SCOPED_TRACE(c.names[0] + " style " + std::to_string(style));
            // Styles count from 1, the array from 0.
            EXPECT_EQ(named(c.chord, ChordFormatter::kFullName, style), c.names[style - 1]);
        }
    }
}

// The tags enclose sevenths and alterations but not the "m" of a minor chord, and a plain triad
// gets no empty pair of tags.
TEST(ChordNameTest, SuperscriptLowerCaseAndPartialNames) {
    const std::int32_t sup = ChordFormatter::kFullName | ChordFormatter::kSuperscript;
    EXPECT_EQ(named(chordOf(0, {{0, 1}, {4, 3}, {7, 5}, {10, 7}}), sup, 1), "C[sup]7[/sup]");
    EXPECT_EQ(named(chordOf(1, {{0, 1}, {3, 3}, {7, 5}, {11, 7}}), sup, 1), "Cm[sup]maj7[/sup]");
    EXPECT_EQ(named(chordOf(0, {{0, 1}, {4, 3}, {7, 5}}), sup, 1), "C");
    EXPECT_EQ(named(chordOf(0, {{0, 1}, {4, 3}, {6, 5}, {10, 7}}), sup, 1), "C[sup]7 b5[/sup]");
    // A lower case root replaces the "m", so Cm7 becomes "c7", while the diminished sign stays
    // after a lower case "b".
    const std::int32_t lower = ChordFormatter::kFullName | ChordFormatter::kLowerCaseMinor;
    EXPECT_EQ(named(chordOf(1, {{0, 1}, {3, 3}, {7, 5}, {10, 7}}), lower, 1), "c7");
    EXPECT_EQ(named(chordOf(2, {{0, 1}, {3, 3}, {6, 5}}, 5, 5), lower, 1), std::string("b") + kDeg);
    // Each part can be asked for alone: the root without its differing bass, or the bass with its
    // slash and nothing before it.
    EXPECT_EQ(named(chordOf(0, {{0, 1}, {4, 3}, {7, 5}}, 1, 5), ChordFormatter::kShowRoot, 1), "G");
    EXPECT_EQ(named(chordOf(1, {{0, 1}, {3, 3}, {7, 5}, {10, 7}}, 3, 0), ChordFormatter::kShowBass, 1), "/C");
    // An unknown style has no quality texts and no marker.
    EXPECT_EQ(named(chordOf(1, {{0, 1}, {3, 3}, {7, 5}}), ChordFormatter::kFullName, 9), "C");
}

// A position outside -8..12 is moved by 12 once and then held to the range. 15 becomes 3 (A) and
// -11 becomes 1 (G), but 40 becomes 28, still too high, and is held at 12 (B sharp). -30 becomes
// -18 and is held at -8 (F flat). The integer limits check that the step towards the range does
// not overflow.
TEST(ChordNameTest, HostileRootsAndBassesAreFoldedBeforeNaming) {
    const struct {
        std::int32_t root;
        std::string name;
    } cases[] = {
        {15, "A"},
        {-11, "G"},
        {13, "G"},
        {-9, "A"},
        {40, std::string("B") + kSharp},
        {-30, std::string("F") + kFlat},
        {INT_MAX, std::string("B") + kSharp},
        {INT_MIN, std::string("F") + kFlat},
    };
    ChordFormatter formatter;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        String text;
        // An equal root and bass must print without a slash even after folding.
        ASSERT_TRUE(formatter.print(text, chordOf(0, {{0, 1}, {4, 3}, {7, 5}}, c.root, c.root)));
        EXPECT_EQ(text.toUTF8(), c.name);
        // Here only the bass is out of range, so its folded name has to appear after the slash.
        ASSERT_TRUE(formatter.print(text, chordOf(0, {{0, 1}, {4, 3}, {7, 5}}, 0, c.root)));
        EXPECT_EQ(text.toUTF8(), "C/" + c.name);
        // A default MediaTime has no context, so this path has to end in the same letter name.
        ASSERT_TRUE(formatter.printInContext(text, chordOf(0, {{0, 1}, {4, 3}, {7, 5}}, c.root, c.root),
                                             MediaTime(), false));
        EXPECT_EQ(text.toUTF8(), c.name);
    }
}

// print() works out the type from the tones when it is -1: semitones 0, 3, 7 and 10 on root 3 give
// "Am7". Without tones there is nothing to detect and the name stays "-". formatChord() in the
// table above prints "-" for type -1 even when tones are present.
TEST(ChordNameTest, PrintDetectsAMissingType) {
    ChordFormatter formatter;
    String text;
    ASSERT_TRUE(formatter.print(text, chordOf(-1, {{0, 1}, {3, 3}, {7, 5}, {10, 7}}, 3, 3)));
    EXPECT_EQ(text.toUTF8(), "Am7");
    ASSERT_TRUE(formatter.print(text, chordOf(-1, {})));
    EXPECT_EQ(text.toUTF8(), "-");
}

KeySignature cMajor() {
    KeySignature key;
    key.setScale(KeySignature::kMajor);
    return key;
}

// Degrees and numerals count from the key's root. Numerals show minor and diminished by lower
// case, so A minor is "vi" without an "m", whereas the number form keeps it as "6m". A root
// outside the scale gets an accidental, as B flat does in C major, and the bass is numbered the
// same way as the root.
TEST(ChordNameTest, NamesInAKeyByLetterDegreeAndNumeral) {
    const struct {
        ChordData chord;
        std::int32_t mode;
        std::string name;
    } cases[] = {
        {chordOf(0, {{0, 1}, {4, 3}, {7, 5}, {10, 7}}, 1, 1), 1, "G7"},
        {chordOf(0, {{0, 1}, {4, 3}, {7, 5}, {10, 7}}, 1, 1), 2, "5 7"},
        {chordOf(0, {{0, 1}, {4, 3}, {7, 5}, {10, 7}}, 1, 1), 3, "V7"},
        {chordOf(1, {{0, 1}, {3, 3}, {7, 5}}, 3, 3), 3, "vi"},
        {chordOf(1, {{0, 1}, {3, 3}, {7, 5}}, 3, 3), 2, "6m"},
        {chordOf(2, {{0, 1}, {3, 3}, {6, 5}}, 5, 5), 3, std::string("vii") + kDeg},
        {chordOf(0, {{0, 1}, {4, 3}, {7, 5}}, 0, 4), 3, "I/III"},
        {chordOf(0, {{0, 1}, {4, 3}, {7, 5}}, 0, 4), 1, "C/E"},
        {chordOf(0, {{0, 1}, {4, 3}, {7, 5}}, -2, -2), 3, std::string(kFlat) + "VII"},
        {chordOf(-1, {}), 3, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        String text;
        ChordFormatter::formatInKey(text, Chord(c.chord), cMajor(), false, 1, c.mode);
        EXPECT_EQ(text.toUTF8(), c.name);
    }
    String text;
    // Without tags a space keeps degree and seventh apart ("5 7"); with superscript the tags
    // separate them and the space goes.
    ChordFormatter::formatInKey(text, Chord(chordOf(0, {{0, 1}, {4, 3}, {7, 5}, {10, 7}}, 1, 1)), cMajor(),
                                true, 1, 2);
    EXPECT_EQ(text.toUTF8(), "5[sup]7[/sup]");
}

TEST(ChordNameTest, NamesInContextFollowTheKeyAndTheSettings) {
    auto context = makeRef<MediaTimeContext>();
    // A reference into the context's own data, so the segment added below is seen by the formatter
    // through the context.
    KeySignatureMap& keys = *context->getData().keySignatureMap;
    KeySignatureSegment second;
    second.start = 8;
    second.key.root = 1; // G major from quarter 8 on
    std::memcpy(second.key.intervals, keyModeTable()[1].steps, 12);
    ASSERT_TRUE(keys.addSegment(second));
    // Name mode 3 asks for numerals and chord format 3 for style 3, which writes a major seventh
    // as "M7".
    context->setChordDisplayMode(3);
    context->setChordNameFormat(3);
    ChordFormatter formatter;
    // The seventh lies at semitone 11, so despite the variable's name this is G major seventh.
    const ChordData g7 = chordOf(0, {{0, 1}, {4, 3}, {7, 5}, {11, 7}}, 1, 1);
    const struct {
        double at;
        std::string name;
    } cases[] = {{0, "VM7"}, {7.99, "VM7"}, {8, "IM7"}, {20, "IM7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        String text;
        ASSERT_TRUE(
            formatter.printInContext(text, g7, MediaTime(context.get(), kMediaTimeMusical, c.at), false));
        EXPECT_EQ(text.toUTF8(), c.name);
    }
    // The context's transposition moves the key, not the chord: G in A♭... G major + 1 is A♭ major.
    context->setTransposition(1);
    String text;
    // Quarter 9 lies in the G major segment, now shifted to A flat major, whose seventh degree is
    // G.
    ASSERT_TRUE(formatter.printInContext(text, g7, MediaTime(context.get(), kMediaTimeMusical, 9), false));
    EXPECT_EQ(text.toUTF8(), "VIIM7");
    // Without a context none of the settings above apply, which gives letters and style 1.
    ASSERT_TRUE(formatter.printInContext(text, g7, MediaTime(), false));
    EXPECT_EQ(text.toUTF8(), "Gmaj7");
}

// One typed name and the fields it has to give; the tones are semitone:degree pairs in rising
// order, empty for none.
struct ParseCase {
    const char* text;
    std::int32_t type;
    std::int32_t root;
    std::int32_t bass;
    const char* tones;
};

// Small differences in spelling change the result. "Cb5" is a fifth on C flat (root -7), while the
// space in "C b5" makes it C with a flat five. "C6/9" keeps C as the bass because no note name
// follows the slash. "Cm7b5" stays type 1 although its tones equal those of the half-diminished
// chord, which reads as type 2. In "bbm/db" the first "b" is the note and the second its flat.
TEST(ChordParseTest, TypedNamesReadBack) {
    // Some literals are split after an escape because a hex escape takes every hex digit that
    // follows: a "7" written directly after \xB0 would become part of that escape.
    const ParseCase cases[] = {
        {"Am7", 1, 3, 3, "0:1 3:3 7:5 10:7"},
        {"Cmaj7", 0, 0, 0, "0:1 4:3 7:5 11:7"},
        {"C\xC2\xB0"
         "7",
         2, 0, 0, "0:1 3:3 6:5 9:7"},
        {"C\xC3\xB8"
         "7",
         2, 0, 0, "0:1 3:3 6:5 10:7"},
        {"C9", 0, 0, 0, "0:1 2:9 4:3 7:5 10:7"},
        {"Cmaj9", 0, 0, 0, "0:1 2:9 4:3 7:5 11:7"},
        {"C11", 0, 0, 0, "0:1 2:9 4:3 5:11 7:5 10:7"},
        {"C13", 0, 0, 0, "0:1 2:9 4:3 7:5 9:13 10:7"},
        {"Cadd9", 0, 0, 0, "0:1 2:9 4:3 7:5"},
        {"C7b9", 0, 0, 0, "0:1 1:9 4:3 7:5 10:7"},
        {"C7sus4", 5, 0, 0, "0:1 5:4 7:5 10:7"},
        {"C7no3", 6, 0, 0, "0:1 7:5 10:7"},
        {"Cm7b5", 1, 0, 0, "0:1 3:3 6:5 10:7"},
        {"F#/A\xE2\x99\xAF", 0, 6, 10, "0:1 4:3 7:5"},
        {"H7", -1, 0, 0, ""},
        {"C6/9", 0, 0, 0, "0:1 4:3 7:5 9:6"},
        {"C b5", 0, 0, 0, "0:1 4:3 6:5"},
        {"Cb5", 6, -7, -7, "0:1 7:5"},
        {"C\xE2\x80\x93"
         "7",
         1, 0, 0, "0:1 3:3 7:5 10:7"},
        {"C-7", 0, 0, 0, "0:1 4:3 7:5"},
        {"Cmi7", 1, 0, 0, "0:1 3:3 7:5"},
        {"C[sup]7[/sup]", 0, 0, 0, "0:1 4:3 7:5 10:7"},
        {"Cm[sup]maj7[/sup]", 1, 0, 0, "0:1 3:3 7:5 11:7"},
        {"Csus2", 4, 0, 0, "0:1 2:2 7:5"},
        {"E\xE2\x99\xAD"
         "aug",
         3, -3, -3, "0:1 4:3 8:5"},
        {"bbm/db", 1, -2, -5, "0:1 3:3 7:5"},
    };
    ChordFormatter formatter;
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from unrelated values in each field, so that any field parse() leaves unwritten
        // fails the comparison, also for "H7", which has no root.
        ChordData data = chordOf(5, {{3, 3}}, 9, 9);
        ASSERT_TRUE(formatter.parse(data, String::fromUTF8(c.text)));
        EXPECT_EQ(data.type, c.type);
        EXPECT_EQ(data.root, c.root);
        EXPECT_EQ(data.bass, c.bass);
        EXPECT_EQ(tonesOf(data), c.tones);
    }
}

// Printing in style 1 and reading back must give an equal chord, with and without tags. The reader
// therefore has to pass over the [sup] markup and accept the space in names such as "C7 b9" and "C
// add9".
TEST(ChordParseTest, NamesWrittenInStyleOneReadBackToTheSameChord) {
    const ChordData chords[] = {
        chordOf(0, {{0, 1}, {4, 3}, {7, 5}, {10, 7}}),
        chordOf(0, {{0, 1}, {4, 3}, {7, 5}, {11, 7}}),
        chordOf(1, {{0, 1}, {3, 3}, {7, 5}, {11, 7}}),
        chordOf(0, {{0, 1}, {2, 9}, {4, 3}, {7, 5}, {10, 7}}),
        chordOf(0, {{0, 1}, {1, 9}, {4, 3}, {7, 5}, {10, 7}}),
        chordOf(2, {{0, 1}, {3, 3}, {6, 5}, {9, 7}}),
        chordOf(5, {{0, 1}, {5, 4}, {7, 5}, {10, 7}}),
        chordOf(0, {{0, 1}, {4, 3}, {7, 5}}, 0, 4),
        chordOf(0, {{0, 1}, {2, 9}, {4, 3}, {7, 5}}),
    };
    ChordFormatter formatter;
    for (const ChordData& chord : chords) {
        for (const bool sup : {false, true}) {
            String text;
            ChordFormatter::formatChord(
                text, Chord(chord), ChordFormatter::kFullName | (sup ? ChordFormatter::kSuperscript : 0), 1);
            SCOPED_TRACE(text.toUTF8());
            ChordData back;
            ASSERT_TRUE(formatter.parse(back, text));
            EXPECT_EQ(back, chord);
        }
    }
}

// Names that break off inside a tag, an added tone, a suspension or a bass must still return true,
// with a root that can be named. "Cbbbb" piles up flats, each worth seven fifths, yet the root may
// not fall below -8.
TEST(ChordParseTest, AnyTextReadsWithoutReadingPastIt) {
    // Thousands of repeated sevenths followed by a slash with no bass check that long input is
    // read to its end.
    const std::string longName = "C" + std::string(5000, '7') + "/";
    // The emoji lies beyond the 16-bit range, so it takes two elements of the scanner's UTF-16
    // text.
    const char* texts[] = {"",
                           " ",
                           "[",
                           "C[",
                           "C[sup",
                           "Cadd",
                           "Cadd add add",
                           "C/",
                           "C#b",
                           "b",
                           "#",
                           "\xE2\x99\xAD",
                           "\xF0\x9F\x8E\xB8",
                           "C\xF0\x9F\x8E\xB8\x37", // "7" after the emoji
                           "Cmaj",
                           "C1",
                           "C19",
                           "C0",
                           "Cmin",
                           "Cbbbb",
                           "C7 [",
                           "Csus sus sus",
                           "C/[",
                           "x/C"};
    ChordFormatter formatter;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ChordData data;
        EXPECT_TRUE(formatter.parse(data, String::fromUTF8(text)));
        EXPECT_GE(data.root, -8);
        EXPECT_LE(data.root, 12);
    }
    ChordData data;
    EXPECT_TRUE(formatter.parse(data, String::fromUTF8(longName)));
    EXPECT_EQ(data.root, 0);
    // The same variable still holds the chord of the long name, so equality with a default
    // ChordData proves that it was overwritten. "x/C" shows that a readable bass does not count
    // when the root fails.
    for (const char* noRoot : {"", "[C", "H", "x/C", "\xE2\x99\xAD"}) {
        SCOPED_TRACE(noRoot);
        ASSERT_TRUE(formatter.parse(data, String::fromUTF8(noRoot)));
        EXPECT_EQ(data, ChordData{});
    }
}

// Registration has to run before the lookups by name, since the class list creates objects from
// the registered names.
TEST(ChordFormatterClassTest, FoundByNameInTheMediaNamespace) {
    registerChordClasses();
    EXPECT_EQ(ChordFormatter::typeInfo.getClassNamespace(), std::string("Media"));
    EXPECT_EQ(ChordFormatter::typeInfo.getClassID(), ChordFormatter::classUID);
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("ChordFormatter"));
    ASSERT_NE(made, nullptr);
    ObjectRef<IChordFormatter> formatter;
    // The interface is queried from the created object, and adopt() takes over the reference the
    // query returns instead of adding another.
    formatter.adopt(tz::queryInterface<IChordFormatter>(made->asUnknown()));
    ASSERT_NE(formatter, nullptr);
    String text;
    // Root 2 is D, and the call goes through the interface alone.
    ASSERT_TRUE(formatter->print(text, chordOf(1, {{0, 1}, {3, 3}, {7, 5}}, 2)));
    EXPECT_EQ(text.toUTF8(), "Dm");
    // The same registration call also has to make Chord available by name.
    ObjectRef<Object> chord = adoptRef(ClassList::instance().createObject("Chord"));
    ASSERT_NE(chord, nullptr);
    EXPECT_TRUE(chord->canCast(Chord::typeInfo));
}

} // namespace
} // namespace tz
