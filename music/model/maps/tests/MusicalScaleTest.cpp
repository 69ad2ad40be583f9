/*
 * Exercises MusicalScale as a mask of semitone steps above a root: first membership, snapping and
 * degrees, then the stored form, then the script interface. Tests build a scale with scaleOf, or
 * take a new one where the chromatic default matters, and compare the result with a written-out
 * mask. ChangeCounter observes a scale to show which operations signal a change, while call and
 * IntArray play the script that sends messages and passes arrays. The mask has sixteen bits but an
 * octave only twelve steps, and several cases rest on that difference.
 */
#include "music/model/maps/MusicalScale.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ArrayBox.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/url/FileType.h"
#include "music/model/maps/KeySignature.h"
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

// Bit n stands for the step n semitones above the root, so the lowest bit is the root itself and
// the binary literal reads from right to left.
constexpr std::uint16_t kMajorMask = 0b101010110101;        // 0 2 4 5 7 9 11
constexpr std::uint16_t kNaturalMinorMask = 0b010110101101; // 0 2 3 5 7 8 10

// The mask is relative to the root, not to C: root 9 with the natural minor mask gives A, B, C, D,
// E, F and G.
ObjectRef<MusicalScale> scaleOf(std::int32_t root, std::uint16_t mask) {
    ObjectRef<MusicalScale> scale = makeRef<MusicalScale>();
    scale->setRootNote(root);
    scale->setSemitones(mask);
    return scale;
}

/** Counts the "changed" messages of the subjects it observes. */
class ChangeCounter : public Object {
public:
    std::int32_t changes = 0;
    // Other message IDs are ignored, so a count is exact only for "changed". The tests read it
    // straight after an operation, which means the signal has to arrive before that operation
    // returns.
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() == "changed") ++changes;
    }
};

/** A script array of integers. */
class IntArray : public Implements<Object, IArrayObject> {
public:
    // Elements are Variants rather than integers, which lets a test include a fraction or a string
    // and see how the scale converts it.
    std::vector<Variant> values;
    std::int32_t getArrayLength() const override { return static_cast<std::int32_t>(values.size()); }
    bool getArrayElement(Variant& out, std::int32_t index) const override {
        // Reports a bad index by returning false and leaves out untouched.
        if (index < 0 || index >= getArrayLength()) return false;
        out = values[static_cast<std::size_t>(index)];
        return true;
    }
    bool addArrayElement(const Variant& value) override {
        values.push_back(value);
        return true;
    }
    bool setArrayElement(std::int32_t, const Variant&) override { return false; }
    bool removeArrayElement(std::int32_t) override { return false; }
};

// Sends a script message with no, one or two arguments, since each count needs its own Message
// constructor call. The check that the method was accepted is an EXPECT, because gtest's ASSERT
// macros work only in functions returning void; after a failure the caller still gets the result
// variant.
Variant call(MusicalScale& scale, const char* method, const std::vector<Variant>& arguments = {}) {
    Message message{MutableCString(method)};
    if (arguments.size() == 1) {
        Message one{MutableCString(method), arguments[0]};
        Variant result;
        EXPECT_TRUE(scale.invokeMethod(result, one));
        return result;
    }
    if (arguments.size() == 2) {
        Message two{MutableCString(method), arguments[0], arguments[1]};
        Variant result;
        EXPECT_TRUE(scale.invokeMethod(result, two));
        return result;
    }
    Variant result;
    EXPECT_TRUE(scale.invokeMethod(result, message));
    return result;
}

// A new scale has all sixteen bits set, the four above the octave included. With each step
// present, snapping changes nothing and a degree equals the distance from the root, so pitch 4 has
// degree 4.
TEST(MusicalScaleTest, NewScaleIsChromatic) {
    MusicalScale scale;
    EXPECT_EQ(scale.getSemitones(), 0xFFFF);
    for (std::int32_t pitch = 0; pitch < 128; ++pitch) {
        // ASSERT ends the loop at the first wrong pitch instead of reporting up to 128 failures.
        ASSERT_TRUE(scale.contains(pitch));
        ASSERT_EQ(scale.snapPitch(pitch), pitch);
    }
    EXPECT_EQ(scale.getDegree(4), 4);
    EXPECT_FALSE(scale.isSnapToScale());
    EXPECT_FALSE(scale.isShowScale());
}

// One pitch asked of one scale. The degree counts from 0 and is -1 when the pitch has none; what
// is the text PrintTo prints for the case.
struct SnapCase {
    const char* what;
    std::int32_t root;
    std::uint16_t mask;
    std::int32_t pitch;
    std::int32_t snapped;
    std::int32_t degree;
};

class ScaleSnapTest : public testing::TestWithParam<SnapCase> {};

// Checks both answers for the same pitch, because they can differ in kind: 61 in C major snaps to
// 60 but has degree -1, as the degree is taken of the pitch given and not of the snapped one.
TEST_P(ScaleSnapTest, SnapAndDegree) {
    const ObjectRef<MusicalScale> scale = scaleOf(GetParam().root, GetParam().mask);
    EXPECT_EQ(scale->snapPitch(GetParam().pitch), GetParam().snapped);
    EXPECT_EQ(scale->getDegree(GetParam().pitch), GetParam().degree);
}

// Snapping takes the nearest member and prefers the lower at equal distance: 61 lies between 60
// and 62 and becomes 60. Candidates must stay within 0 to 127: with only C in the scale, 127 is
// nearer to 132 than to 120, yet 120 wins. The degree is the number of scale steps below the
// pitch, so G in C major has C, D, E and F below it and gets 4. For -13 the remainder by 12 is -1,
// which has no degree even in a full scale.
INSTANTIATE_TEST_SUITE_P(
    Scales, ScaleSnapTest,
    testing::Values(SnapCase{"C sharp goes down to C at equal distance", 0, kMajorMask, 61, 60, -1},
                    SnapCase{"F sharp goes down to F", 0, kMajorMask, 66, 65, -1},
                    SnapCase{"E is the third degree", 0, kMajorMask, 64, 64, 2},
                    SnapCase{"G at the top is the fifth degree", 0, kMajorMask, 127, 127, 4},
                    SnapCase{"a candidate below 0 is skipped", 2, 0b1, 1, 2, -1},
                    SnapCase{"a candidate above 127 is skipped", 0, 0b1, 127, 120, -1},
                    SnapCase{"A minor from root 9", 9, kNaturalMinorMask, 61, 60, -1},
                    SnapCase{"minus twelve is class 0", 0, 0xFFFF, -12, -12, 0},
                    SnapCase{"a negative class has no degree", 0, 0xFFFF, -13, -13, -1},
                    SnapCase{"an empty scale keeps the pitch", 0, 0, 5, 5, -1},
                    SnapCase{"an empty scale keeps a high pitch", 0, 0, 127, 127, -1},
                    SnapCase{"bits above the octave alone keep the pitch", 0, 0xF000, 60, 60, -1}),
    test::CaseName());

// Membership is decided by the distance above the root. For root 9, pitch 60 is three semitones
// above an A and bit 3 is set, while 61 is four above and bit 4 is clear.
TEST(MusicalScaleTest, MembershipWithANegativeRoot) {
    const ObjectRef<MusicalScale> aMinor = scaleOf(9, kNaturalMinorMask);
    EXPECT_TRUE(aMinor->contains(60));
    EXPECT_FALSE(aMinor->contains(61));
    EXPECT_TRUE(aMinor->contains(-3)); // the class is taken non-negative: A

    MusicalScale scale;
    // Setting the root as a property keeps the negative value, but membership treats -3 as class
    // 9. Hence 69, whose remainder by 12 is 9, is the member and 60 is not.
    scale.setProperty("rootNote", Variant(-3));
    EXPECT_EQ(scale.getRootNote(), -3);
    scale.setSemitones(0b1); // the root alone: A
    EXPECT_TRUE(scale.contains(69));
    EXPECT_FALSE(scale.contains(60));
}

// Degrees count from 0 and wrap into 0 to 11 without a negative remainder. INT_MIN leaves -8,
// which wraps to 4 and gives "V"; INT_MAX leaves 7 and gives "VIII". The two extremes also show
// that the wrapping does not overflow.
TEST(MusicalScaleTest, Numerals) {
    const std::vector<std::pair<std::int32_t, const char*>> cases = {
        {0, "I"}, {6, "VII"}, {11, "XII"}, {-1, "XII"}, {12, "I"}, {INT_MIN, "V"}, {INT_MAX, "VIII"}};
    for (const auto& [degree, numeral] : cases)
        EXPECT_EQ(MusicalScale::getDegreeNumeral(degree).toUTF8(), numeral) << degree;
}

// A key's root counts fifths from C, whereas a scale's root is a pitch class. Three fifths are 21
// semitones, remainder 9, thus A; minus two fifths are -14, which wraps to 10, thus B flat.
TEST(MusicalScaleTest, FromKey) {
    KeySignatureData aMinor;
    aMinor.root = 3;
    // Copies twelve step bytes, one for each semitone; the mask checked below is the same pattern
    // as bits.
    std::memcpy(aMinor.intervals, keyModeTable()[2].steps, 12);
    const ObjectRef<MusicalScale> minor = MusicalScale::fromKey(aMinor);
    EXPECT_EQ(minor->getRootNote(), 9);
    EXPECT_EQ(minor->getSemitones(), kNaturalMinorMask);

    // Only the root is set here. A key whose intervals were left as constructed yields the full
    // mask, not an empty scale.
    KeySignatureData bFlat;
    bFlat.root = -2;
    const ObjectRef<MusicalScale> none = MusicalScale::fromKey(bFlat);
    EXPECT_EQ(none->getRootNote(), 10);
    EXPECT_EQ(none->getSemitones(), 0xFFFF);
}

// ---- Stored form ---------------------------------------------------------------------------------------

TEST(MusicalScaleTest, SavesTwelveValues) {
    // The four high bits are set on purpose: they must not appear in the text, which has exactly
    // twelve values, 255 for a set step and 0 for a clear one. The count of one attribute shows
    // that the root and the flags are not written.
    ObjectRef<Attributes> saved = test::savedList(*scaleOf(0, kMajorMask | 0xF000));
    String text;
    EXPECT_EQ(Attributes::readString(*saved, text, "semitones").toUTF8(),
              "255,0,255,0,255,255,0,255,0,255,0,255");
    EXPECT_EQ(saved->countAttributes(), 1);
}

// Here document holds just the attributes placed inside the Record element, and mask is the whole
// result expected after loading.
struct ScaleLoadCase {
    const char* what;
    const char* document;
    std::uint16_t mask;
};

class ScaleLoadTest : public testing::TestWithParam<ScaleLoadCase> {};

TEST_P(ScaleLoadTest, Load) {
    // Starts from a full mask so that bits left over from before the load would show. A load
    // replaces the mask, and a document without "semitones" empties it.
    const ObjectRef<MusicalScale> scale = scaleOf(0, 0xFFFF);
    ASSERT_TRUE(test::loadXml(*scale, std::string("<Record ") + GetParam().document + "/>"));
    EXPECT_EQ(scale->getSemitones(), GetParam().mask);
}

// A token sets the bit of its position when it reads as a number other than zero. One that does
// not read still uses up its position: "x,1,,-1, 7" sets bits 1, 3 and 4 and leaves 0 and 2 clear.
INSTANTIATE_TEST_SUITE_P(
    Documents, ScaleLoadTest,
    testing::Values(
        ScaleLoadCase{"two tokens", "semitones=\"255,255\"", 0b11},
        ScaleLoadCase{"the major scale", "semitones=\"255,0,255,0,255,255,0,255,0,255,0,255\"", kMajorMask},
        ScaleLoadCase{"no semitones is an empty scale", "", 0},
        ScaleLoadCase{"one number", "semitones=\"255\"", 0b1},
        ScaleLoadCase{"tokens that do not read are skipped", "semitones=\"x,1,,-1, 7\"", 0b11010},
        ScaleLoadCase{"tokens past twelve are ignored", "semitones=\"0,0,0,0,0,0,0,0,0,0,0,0,1,1,1,1\"", 0},
        ScaleLoadCase{"a huge number is set", "semitones=\"99999999999999999999999,0,1\"", 0b101}),
    test::CaseName());

// The observer is added after scaleOf has set the mask, so the counter starts at 0. Loading the
// same major mask signals nothing, and the shorter list, which leaves only bit 0, signals once.
TEST(MusicalScaleTest, LoadSignalsChangedOnlyWhenTheMaskChanged) {
    const ObjectRef<MusicalScale> scale = scaleOf(0, kMajorMask);
    ChangeCounter counter;
    scale->addObserver(&counter);
    ASSERT_TRUE(test::loadXml(*scale, "<Record semitones=\"255,0,255,0,255,255,0,255,0,255,0,255\"/>"));
    EXPECT_EQ(counter.changes, 0);
    ASSERT_TRUE(test::loadXml(*scale, "<Record semitones=\"255\"/>"));
    EXPECT_EQ(counter.changes, 1);
    // The counter is destroyed before the scale, being declared later, so it is taken off while
    // both still exist.
    scale->removeObserver(&counter);
}

// Contrasts what the two kinds of copy keep. The document carries the mask alone, so the loaded
// scale has root 0, while the clone also keeps root, snap flag and name.
TEST(MusicalScaleTest, DocumentRoundTripAndClone) {
    const ObjectRef<MusicalScale> scale = scaleOf(4, kMajorMask);
    scale->setSnapToScale(true);
    scale->setName(String("E major"));
    MemoryStream stream;
    ASSERT_TRUE(scale->saveToStream(stream));
    const std::string document = test::bytesOf(stream);
    EXPECT_NE(document.find("<MusicalScale semitones=\"255,0,255,0,255,255,0,255,0,255,0,255\"/>"),
              std::string::npos)
        << document;

    MusicalScale loaded;
    // Writing left the stream's position behind the document, so it has to go back to the start
    // before the load.
    stream.seek(0, IStream::kSeekSet);
    ASSERT_TRUE(loaded.loadFromStream(stream));
    EXPECT_EQ(loaded.getSemitones(), kMajorMask);
    EXPECT_EQ(loaded.getRootNote(), 0); // not stored

    // clone returns a plain Object pointer that carries its own reference; adoptRef takes that
    // over without adding another.
    const ObjectRef<MusicalScale> clone = adoptRef(static_cast<MusicalScale*>(scale->clone()));
    EXPECT_EQ(clone->getRootNote(), 4);
    EXPECT_EQ(clone->getSemitones(), kMajorMask);
    EXPECT_TRUE(clone->isSnapToScale());
    EXPECT_EQ(clone->getName().toUTF8(), "E major");

    FileType type;
    ASSERT_TRUE(scale->getFormat(type));
    EXPECT_EQ(type.getDescription().toUTF8(), "Scale File");
    EXPECT_EQ(type.getExtension().toUTF8(), "musicalscale");
    EXPECT_EQ(type.getMimeType().toUTF8(), "application/x.orvessan-musicalscale+xml");
}

// ---- Scripts -------------------------------------------------------------------------------------------

TEST(MusicalScaleTest, ScriptPropertiesSignalAtOnce) {
    MusicalScale scale;
    ChangeCounter counter;
    scale.addObserver(&counter);
    // Values are cut to an integer, limited to the 32-bit range and reduced by a remainder that
    // keeps the sign. So 25.9 becomes 25 and then 1, and 1e30 becomes INT32_MAX and then 7.
    const std::vector<std::pair<Variant, std::int32_t>> roots = {
        {Variant(14), 2}, {Variant(-3), -3}, {Variant(25.9), 1}, {Variant(1e30), INT32_MAX % 12}};
    for (const auto& [value, root] : roots) {
        ASSERT_TRUE(scale.setProperty("rootNote", value));
        EXPECT_EQ(scale.getRootNote(), root);
    }
    // Each of the four roots differs from the one before it, so this count says nothing about
    // setting an equal value again.
    EXPECT_EQ(counter.changes, 4);
    Variant value;
    ASSERT_TRUE(scale.getProperty(value, "rootNote"));
    EXPECT_EQ(value.asInt(), INT32_MAX % 12);
    scale.setName(String("mine"));
    ASSERT_TRUE(scale.getProperty(value, "name"));
    EXPECT_EQ(value.asString().toUTF8(), "mine");
    scale.removeObserver(&counter);
}

// Covers the argument rules of the script methods, which differ from those of the C++ ones:
// snapPitch answers a pitch class and not a pitch, and interval numbers are taken modulo 32. The
// counter runs through the whole test, so each count includes the earlier changes.
TEST(MusicalScaleTest, ScriptMethods) {
    const ObjectRef<MusicalScale> scale = scaleOf(0, kMajorMask);
    ChangeCounter counter;
    scale->addObserver(&counter);

    EXPECT_EQ(call(*scale, "snapPitch", {Variant(61)}).asInt(), 0); // of the class, 61 rem 12 = 1
    EXPECT_TRUE(call(*scale, "contains", {Variant(64)}).asBool());
    EXPECT_FALSE(call(*scale, "contains", {Variant(-11)}).asBool()); // class -11 taken as 1
    EXPECT_FALSE(call(*scale, "isSnapped").asBool());
    EXPECT_TRUE(call(*scale, "hasInterval", {Variant(34)}).asBool());  // 34 mod 32 = 2
    EXPECT_FALSE(call(*scale, "hasInterval", {Variant(20)}).asBool()); // no kept bit

    call(*scale, "setInterval", {Variant(1)});
    EXPECT_TRUE(scale->contains(1));
    call(*scale, "setInterval", {Variant(1), Variant(false)});
    EXPECT_FALSE(scale->contains(1));
    call(*scale, "setInterval", {Variant(-31)}); // -31 mod 32 = 1
    EXPECT_TRUE(scale->contains(1));
    // Three calls of setInterval, three signals; the queries before them added none.
    EXPECT_EQ(counter.changes, 3);

    call(*scale, "setIntervals", {Variant(7)}); // not an array: nothing
    EXPECT_EQ(counter.changes, 3);
    ObjectRef<IntArray> array = makeRef<IntArray>();
    for (const Variant& v : {Variant(0), Variant(4.7), Variant(7), Variant(256 + 9), Variant("x")})
        array->values.push_back(v);
    Variant argument;
    argument.setObject(array.get());
    // The array replaces the mask instead of adding to it: step 2 of the major scale is gone
    // afterwards. Five elements cause a single signal.
    call(*scale, "setIntervals", {argument});
    EXPECT_EQ(scale->getSemitones(), 0b1010010001); // 0, 4, 7, 9 (256 + 9 by its low eight bits), "x" as 0
    EXPECT_EQ(counter.changes, 4);
    scale->removeObserver(&counter);

    Variant result;
    Message unknown{MutableCString("noSuchMethod")};
    EXPECT_FALSE(scale->invokeMethod(result, unknown));
}

} // namespace
} // namespace tz
