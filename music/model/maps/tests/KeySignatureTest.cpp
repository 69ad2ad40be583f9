#include "music/model/maps/KeySignature.h"

#include "foundation/objects/attributes/AttributeHandler.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/text/TranslatedString.h"
#include "music/model/maps/tests/MapsTesting.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

constexpr std::uint8_t kMajorFlags[12] = {0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF};
constexpr std::uint8_t kMinorFlags[12] = {0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0};
constexpr std::uint8_t kDorianFlags[12] = {0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0};
constexpr std::uint8_t kNoFlags[12] = {};

KeySignatureData keyData(std::int32_t root, const std::uint8_t (&flags)[12]) {
    KeySignatureData data;
    data.root = root;
    std::memcpy(data.intervals, flags, sizeof data.intervals);
    return data;
}

std::string nameOf(const KeySignature& key, bool shortForm) {
    String text;
    key.getName(text, shortForm, false);
    return text.toUTF8();
}

// ---- Names ---------------------------------------------------------------------------------------------

struct KeyNameCase {
    const char* what;
    KeySignatureData key;
    std::int32_t kind;
    const char* shortName;
    const char* longName;
};

class KeyNameTest : public testing::TestWithParam<KeyNameCase> {};

TEST_P(KeyNameTest, ShortAndLongNames) {
    const KeySignature key(GetParam().key);
    EXPECT_EQ(key.getScale(), GetParam().kind);
    EXPECT_EQ(nameOf(key, true), GetParam().shortName);
    EXPECT_EQ(nameOf(key, false), GetParam().longName);

    KeySignatureFormatter formatter;
    String printed;
    ASSERT_TRUE(formatter.print(printed, GetParam().key));
    EXPECT_EQ(printed.toUTF8(), GetParam().longName);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyNameTest,
    testing::Values(KeyNameCase{"no flags is no key", keyData(0, kNoFlags), 0, "-", "-"},
                    KeyNameCase{"C major", keyData(0, kMajorFlags), 1, "C", "C Major"},
                    KeyNameCase{"A minor", keyData(3, kMinorFlags), 2, "Am", "A Minor"},
                    KeyNameCase{"E flat minor", keyData(-3, kMinorFlags), 2,
                                "E\xE2\x99\xAD"
                                "m",
                                "E\xE2\x99\xAD Minor"},
                    KeyNameCase{"F sharp major", keyData(6, kMajorFlags), 1, "F\xE2\x99\xAF",
                                "F\xE2\x99\xAF Major"},
                    KeyNameCase{"a custom key is its tonic", keyData(2, kDorianFlags), -1, "D", "D"},
                    KeyNameCase{"flags count as set or not", keyData(1, {1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7}),
                                1, "G", "G Major"},
                    KeyNameCase{"root 40 folds and holds to B sharp", keyData(40, kMajorFlags), 1,
                                "B\xE2\x99\xAF", "B\xE2\x99\xAF Major"},
                    KeyNameCase{"root 15 folds to A", keyData(15, kMinorFlags), 2, "Am", "A Minor"},
                    KeyNameCase{"root -11 folds to G", keyData(-11, kMajorFlags), 1, "G", "G Major"},
                    KeyNameCase{"the lowest integer holds to F flat", keyData(INT_MIN, kMajorFlags), 1,
                                "F\xE2\x99\xAD", "F\xE2\x99\xAD Major"},
                    KeyNameCase{"the highest integer holds to B sharp", keyData(INT_MAX, kDorianFlags), -1,
                                "B\xE2\x99\xAF", "B\xE2\x99\xAF"}),
    test::CaseName());

TEST(KeySignatureTest, ScaleKindTable) {
    const KeyModeInfo* table = keyModeTable();
    EXPECT_STREQ(table[0].identifier, "");
    EXPECT_EQ(table[0].title, nullptr);
    EXPECT_STREQ(table[1].identifier, "major");
    EXPECT_STREQ(table[1].title->getText(), "Major");
    EXPECT_STREQ(table[1].title->getTableID(), "KeySignature");
    EXPECT_STREQ(table[2].namePattern, "%(1)m");
    EXPECT_EQ(std::memcmp(table[2].steps, kMinorFlags, 12), 0);
    EXPECT_EQ(keyModeTable(), table); // built once
    EXPECT_EQ(classifyKeyMode(kDorianFlags), -1);
    EXPECT_EQ(classifyKeyMode(kNoFlags), 0);

    KeySignature key;
    key.setScale(KeySignature::kMinor);
    EXPECT_EQ(std::memcmp(key.getIntervals(), kMinorFlags, 12), 0);
    key.setScale(KeySignature::kCustom); // the flags stay
    EXPECT_EQ(std::memcmp(key.getIntervals(), kMinorFlags, 12), 0);
    String text;
    ASSERT_TRUE(key.toString(text));
    EXPECT_EQ(text.toUTF8(), "C");
}

// ---- Scanning ------------------------------------------------------------------------------------------

struct KeyScanCase {
    const char* what;
    const char* text;
    bool read;
    std::int32_t root = 0;
    std::int32_t kind = 0;
};

class KeyScanTest : public testing::TestWithParam<KeyScanCase> {};

TEST_P(KeyScanTest, Scan) {
    KeySignatureFormatter formatter;
    KeySignatureData key = keyData(99, kDorianFlags); // a failed scan leaves it as it is
    EXPECT_EQ(formatter.scan(key, String::fromUTF8(GetParam().text)), GetParam().read);
    if (!GetParam().read) {
        EXPECT_EQ(key, keyData(99, kDorianFlags));
        return;
    }
    EXPECT_EQ(key.root, GetParam().root);
    EXPECT_EQ(std::memcmp(key.intervals, keyModeTable()[GetParam().kind].steps, 12), 0);
}

const std::string kLongGarbage(10000, 'X');

INSTANTIATE_TEST_SUITE_P(
    Names, KeyScanTest,
    testing::Values(KeyScanCase{"F#m", "F#m", true, 6, 2},
                    KeyScanCase{"F sharp Minor spelled out", "F\xE2\x99\xAF Minor", true, 6, 2},
                    KeyScanCase{"Bb", "Bb", true, -2, 1}, KeyScanCase{"lower-case bb", "bb", true, -2, 1},
                    KeyScanCase{"lower-case c", "c", true, 0, 1},
                    KeyScanCase{"E flat sign Minor", "E\xE2\x99\xAD Minor", true, -3, 2},
                    KeyScanCase{"A minor in lower case reads the m", "A minor", true, 3, 2},
                    KeyScanCase{"Ab Major", "Ab Major", true, -4, 1},
                    KeyScanCase{"markup is skipped", "C [dim] Minor", true, 0, 2},
                    KeyScanCase{"a leading blank", " G", true, 1, 1},
                    KeyScanCase{"leading markup", "[key] D", true, 2, 1},
                    KeyScanCase{"text after the match is ignored", "Cm7 sus", true, 0, 2},
                    KeyScanCase{"B sharp", "B#", true, 12, 1}, KeyScanCase{"F flat", "Fb", true, -8, 1},
                    KeyScanCase{"empty", "", false}, KeyScanCase{"H is no letter here", "H", false},
                    KeyScanCase{"a lone sharp", "#", false},
                    KeyScanCase{"a lone flat sign", "\xE2\x99\xAD", false},
                    KeyScanCase{"a lone blank", " ", false}, KeyScanCase{"markup alone", "[C]", false},
                    KeyScanCase{"non-ASCII letter", "\xC3\xA4", false},
                    KeyScanCase{"sharp s upper-cases to two letters", "\xC3\x9F", false},
                    KeyScanCase{"a character outside the basic plane", "\xF0\x9D\x84\x9E", false},
                    KeyScanCase{"very long garbage", kLongGarbage.c_str(), false}),
    test::CaseName());

// ---- Degrees, transposition, fitting -------------------------------------------------------------------

struct DegreeCase {
    const char* what;
    KeySignatureData key;
    std::int32_t pitch;
    const char* number;
    const char* roman;
};

class KeyDegreeTest : public testing::TestWithParam<DegreeCase> {};

TEST_P(KeyDegreeTest, DegreeName) {
    const KeySignature key(GetParam().key);
    String text;
    ASSERT_TRUE(key.getDegreeName(text, GetParam().pitch, false));
    EXPECT_EQ(text.toUTF8(), GetParam().number);
    ASSERT_TRUE(key.getDegreeName(text, GetParam().pitch, true));
    EXPECT_EQ(text.toUTF8(), GetParam().roman);
}

constexpr std::uint8_t kFifthFlags[12] = {0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Labels, KeyDegreeTest,
    testing::Values(DegreeCase{"E flat in C is flat three", keyData(0, kMajorFlags), -3,
                               "\xE2\x99\xAD"
                               "3",
                               "\xE2\x99\xAD"
                               "III"},
                    DegreeCase{"the tritone is sharp four", keyData(0, kMajorFlags), 6,
                               "\xE2\x99\xAF"
                               "4",
                               "\xE2\x99\xAF"
                               "IV"},
                    DegreeCase{"G in C is five", keyData(0, kMajorFlags), 1, "5", "V"},
                    DegreeCase{"the tonic is one", keyData(3, kMinorFlags), 3, "1", "I"},
                    DegreeCase{"C in A minor is three", keyData(3, kMinorFlags), 0, "3", "III"},
                    DegreeCase{"without flags every semitone counts", keyData(0, kNoFlags), 4, "5", "V"},
                    DegreeCase{"neither the pitch nor the one above", keyData(0, kFifthFlags), -3,
                               "\xE2\x99\xAD"
                               "0",
                               "\xE2\x99\xAD"
                               "XII"},
                    DegreeCase{"a far pitch", keyData(0, kMajorFlags), INT_MAX,
                               "\xE2\x99\xAD"
                               "2",
                               "\xE2\x99\xAD"
                               "II"}),
    test::CaseName());

struct TransposeCase {
    const char* what;
    KeySignatureData key;
    std::int32_t semitones;
    std::int32_t root;
};

class KeyTransposeTest : public testing::TestWithParam<TransposeCase> {};

TEST_P(KeyTransposeTest, Transpose) {
    KeySignature key(GetParam().key);
    const std::int32_t kind = key.getScale();
    key.transpose(GetParam().semitones);
    EXPECT_EQ(key.getRoot(), GetParam().root);
    EXPECT_EQ(key.getScale(), kind);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTransposeTest,
    testing::Values(TransposeCase{"C major up one is D flat", keyData(0, kMajorFlags), 1, -5},
                    TransposeCase{"E major up two is G flat", keyData(4, kMajorFlags), 2, -6},
                    TransposeCase{"B flat major up one is B", keyData(-2, kMajorFlags), 1, 5},
                    TransposeCase{"A minor up one is A sharp", keyData(3, kMinorFlags), 1, 10},
                    TransposeCase{"D minor up one is D sharp", keyData(2, kMinorFlags), 1, 9},
                    TransposeCase{"E flat minor up two is F", keyData(-3, kMinorFlags), 2, -1},
                    TransposeCase{"F sharp major up one is G", keyData(6, kMajorFlags), 1, 1},
                    TransposeCase{"C major down one is C flat", keyData(0, kMajorFlags), -1, -7},
                    TransposeCase{"an octave keeps the key", keyData(1, kMajorFlags), 12, 1},
                    TransposeCase{"the largest step stays in range", keyData(0, kMajorFlags), INT_MAX, 1},
                    TransposeCase{"the smallest step stays in range", keyData(0, kMinorFlags), INT_MIN, 4}),
    test::CaseName());

struct FitCase {
    const char* what;
    KeySignatureData key;
    std::int32_t pitch;
    bool fits;
    std::int32_t result;
};

class KeyFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(KeyFitTest, FitPitchToKey) {
    const KeySignature key(GetParam().key);
    std::int32_t pitch = GetParam().pitch;
    EXPECT_EQ(key.fitPitchToKey(pitch), GetParam().fits);
    EXPECT_EQ(pitch, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Pitches, KeyFitTest,
    testing::Values(FitCase{"G sharp in C major is A flat", keyData(0, kMajorFlags), 8, true, -4},
                    FitCase{"D flat in C major is C sharp", keyData(0, kMajorFlags), -5, true, 7},
                    FitCase{"G sharp in A minor is A flat", keyData(3, kMinorFlags), 8, true, -4},
                    FitCase{"G flat in D major is F sharp", keyData(2, kMajorFlags), -6, true, 6},
                    FitCase{"A flat in E major is G sharp", keyData(4, kMajorFlags), -4, true, 8},
                    FitCase{"A sharp in F major is B flat", keyData(-1, kMajorFlags), 10, true, -2},
                    FitCase{"C in C sharp major is B sharp", keyData(7, kMajorFlags), 0, true, 12},
                    FitCase{"C outside D major stays", keyData(2, kMajorFlags), 0, false, 0},
                    FitCase{"a fitting letter stays", keyData(2, kMajorFlags), 6, true, 6},
                    FitCase{"a far pitch is read without overflow", keyData(2, kMajorFlags), INT_MIN + 5,
                            false, INT_MIN + 5}),
    test::CaseName());

TEST(KeySignatureTest, EqualsIsAsymmetricForCustomKeys) {
    const KeySignature major(keyData(0, kMajorFlags));
    KeySignature custom(keyData(0, kMajorFlags));
    custom.setScale(KeySignature::kCustom);
    EXPECT_TRUE(major.equals(custom));
    EXPECT_FALSE(custom.equals(major));
    EXPECT_FALSE(major.equals(KeySignature(keyData(1, kMajorFlags))));
    EXPECT_FALSE(major.equals(KeySignatureFormatter()));
}

// ---- Stored form ---------------------------------------------------------------------------------------

TEST(KeySignatureTest, SavedKeys) {
    ObjectRef<Attributes> saved = test::savedList(KeySignature(keyData(-3, kMinorFlags)));
    EXPECT_EQ(Attributes::getNumberAsInt64(*saved, "root"), -3);
    String text;
    EXPECT_EQ(Attributes::readString(*saved, text, "scale").toUTF8(), "minor");
    EXPECT_FALSE(saved->contains("intervals"));

    saved = test::savedList(KeySignature(keyData(2, kDorianFlags)));
    EXPECT_FALSE(saved->contains("scale"));
    EXPECT_EQ(Attributes::readString(*saved, text, "intervals").toUTF8(), "FF 0 FF FF 0 FF 0 FF 0 FF FF 0");

    saved = test::savedList(KeySignature());
    EXPECT_TRUE(saved->contains("scale"));
    EXPECT_EQ(Attributes::readString(*saved, text, "scale").toUTF8(), "");
}

/** Records the values a saveOutput hands over, as "name=value" texts. */
class ValueRecorder : public Implements<RefCounted, IAttributeHandler> {
public:
    std::vector<std::string> values;
    bool beginObject(const String&) override { return true; }
    bool endObject() override { return true; }
    bool beginArray(const String&) override { return true; }
    bool endArray() override { return true; }
    bool setValueByName(const char* key, const Variant& value) override {
        String text;
        value.toString(text);
        values.push_back(std::string(key) + "=" + text.toUTF8());
        return true;
    }
    bool setValue(const String& key, const Variant& value) override {
        return setValueByName(key.toUTF8().c_str(), value);
    }
};

TEST(KeySignatureTest, SavedOutputHasTheSameKeys) {
    const std::vector<std::pair<KeySignature, std::vector<std::string>>> cases = {
        {KeySignature(keyData(-3, kMinorFlags)), {"root=-3", "scale=minor"}},
        {KeySignature(keyData(2, kDorianFlags)), {"root=2", "intervals=FF 0 FF FF 0 FF 0 FF 0 FF FF 0"}},
        {KeySignature(), {"root=0", "scale="}},
    };
    for (const auto& [key, expected] : cases) {
        ObjectRef<ValueRecorder> recorder = makeRef<ValueRecorder>();
        ASSERT_TRUE(key.saveOutput(OutputStorage(*recorder)));
        EXPECT_EQ(recorder->values, expected);
    }
}

struct KeyLoadCase {
    const char* what;
    const char* document;
    std::int32_t root;
    std::int32_t kind;
    std::uint8_t intervals[12];
};

class KeyLoadTest : public testing::TestWithParam<KeyLoadCase> {};

TEST_P(KeyLoadTest, Load) {
    KeySignature key(keyData(0, kFifthFlags));
    ASSERT_TRUE(test::loadXml(key, std::string("<Record ") + GetParam().document + "/>"));
    EXPECT_EQ(key.getRoot(), GetParam().root);
    EXPECT_EQ(key.getScale(), GetParam().kind);
    EXPECT_EQ(std::memcmp(key.getIntervals(), GetParam().intervals, 12), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, KeyLoadTest,
    testing::Values(KeyLoadCase{"root 15 gives 3",
                                "root=\"15\" scale=\"minor\"",
                                3,
                                2,
                                {0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0}},
                    KeyLoadCase{"root -11 gives 1",
                                "root=\"-11\" scale=\"major\"",
                                1,
                                1,
                                {0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF}},
                    KeyLoadCase{"root 40 gives 12", "root=\"40\" scale=\"\"", 12, 0, {}},
                    KeyLoadCase{"a fractional root truncates", "root=\"-2.9\" scale=\"\"", -2, 0, {}},
                    KeyLoadCase{"a text root reads 0", "root=\"C\" scale=\"\"", 0, 0, {}},
                    KeyLoadCase{"an unknown scale name keeps the flags",
                                "root=\"2\" scale=\"Major\"",
                                2,
                                -1,
                                {0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0}},
                    KeyLoadCase{"intervals make a custom key",
                                "root=\"0\" intervals=\"FF 0 FF 0 FF FF 0 FF 0 FF 0 FF\"",
                                0,
                                -1,
                                {0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF}},
                    KeyLoadCase{"a token that does not read keeps its byte",
                                "intervals=\"zz 1 fff 7f\"",
                                0,
                                -1,
                                {0xFF, 1, 0xFF, 0x7F, 0, 0, 0, 0xFF, 0, 0, 0, 0}},
                    KeyLoadCase{"tokens past twelve are ignored",
                                "intervals=\"1 2 3 4 5 6 7 8 9 A B C D E F\"",
                                0,
                                -1,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                    KeyLoadCase{"a scale name wins over intervals",
                                "scale=\"major\" intervals=\"1 1 1\"",
                                0,
                                1,
                                {0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF}},
                    KeyLoadCase{"nothing stored", "", 0, -1, {0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0}}),
    test::CaseName());

TEST(KeySignatureTest, FormatterIsMadeByNameAndAnswersItsFace) {
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("KeySignatureFormatter"));
    ASSERT_NE(made, nullptr);
    ObjectRef<IKeySignatureFormatter> formatter;
    formatter.adopt(tz::queryInterface<IKeySignatureFormatter>(made->asUnknown()));
    ASSERT_NE(formatter, nullptr);
    KeySignatureData key;
    ASSERT_TRUE(formatter->scan(key, String("Am")));
    String text;
    ASSERT_TRUE(formatter->print(text, key));
    EXPECT_EQ(text.toUTF8(), "A Minor");
}

} // namespace
} // namespace tz
