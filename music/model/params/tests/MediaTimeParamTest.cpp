// Time parameters: value, range, text and the context's changes; fields, separators and display kinds;
// edits field by field with carries, bands, zones and bar offsets; field steps and increments; lengths
// with their text styles; the format and frame-type menus.
#include "music/model/params/MediaTimeParam.h"
#include "music/model/params/MediaTimeFormatParam.h"

#include "foundation/objects/core/String.h"
#include "foundation/storage/settings/Configuration.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/model/time/testing/ContextTesting.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

using Events = std::vector<std::string>;
using Fields = std::array<std::int32_t, 5>;
constexpr std::int32_t S = kMediaTimeSeconds, N = kMediaTimeSamples, M = kMediaTimeMusical,
                       F = kMediaTimeFrames;
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

using test::setSignatures;

// The signal handler is not reset between tests: the parameters subscribe while the fixture is made, and
// the configuration values follow the registry through their own subscriptions.
class MediaTimeParamTest : public testing::Test {
protected:
    ObjectRef<MediaTimeContext> context = makeRef<MediaTimeContext>(); // 120 bpm, 44.1 kHz, 25 fps

    /** A parameter of the format at value, connected to a recording controller. */
    ObjectRef<MediaTimeParam> param(std::int32_t format, double value) {
        auto made = makeRef<MediaTimeParam>("time", context.get());
        made->setFormat(format);
        made->setTime(MediaTime(context.get(), format, value), false);
        made->connect(controller.get(), 1);
        return made;
    }

    ObjectRef<test::RecordingController> controller = makeRef<test::RecordingController>();
};

// --- Value, range and the context -----------------------------------------------------------------------

TEST_F(MediaTimeParamTest, ANewParameterAndItsRange) {
    auto p = makeRef<MediaTimeParam>("time");
    EXPECT_EQ(p->getType(), IParameter::kMediaTimeType);
    EXPECT_EQ(p->getType(), 8);
    EXPECT_TRUE(p->getValue().isFloat());
    EXPECT_EQ(p->getValue().asDouble(), 0);
    EXPECT_TRUE(p->getMin().isInt());
    EXPECT_EQ(p->getMin().asInt(), 0);
    EXPECT_EQ(p->getMax().asDouble(), 1.0);
    EXPECT_EQ(p->getStepUnit(), MediaTimeParam::kStepBar);
    EXPECT_EQ(p->getTimeFlags(), 0u);
    p->setMax(Variant(7200));
    p->setMin(Variant(5));
    EXPECT_TRUE(p->getMax().isFloat());
    EXPECT_EQ(p->getMax().asDouble(), 7200.0);
    EXPECT_EQ(p->getMin().asInt(), 0);
    auto fields = adoptRef(queryInterface<IMediaTimeFields>(p->asUnknown()));
    auto face = adoptRef(queryInterface<IParameter>(p->asUnknown()));
    EXPECT_TRUE(fields);
    EXPECT_TRUE(face);

    // Without a context nothing converts: the value, steps and text stay.
    p->setValue(Variant(3.0), true);
    p->increment();
    p->fromString(String("00:00:05.000"), true);
    String text("kept");
    p->getString(text);
    EXPECT_EQ(text.toUTF8(), "kept");
    EXPECT_EQ(p->getValue().asDouble(), 0);
}

TEST_F(MediaTimeParamTest, SetValueTakesSecondsIntoTheFormatUnclampedAndTellsOnlyOnChange) {
    auto p = param(M, 0);
    test::ScopedObserver observer(p->asUnknown());
    p->setValue(Variant(2.0), true);
    EXPECT_EQ(p->getTime().getValue(), 4); // quarters at 120 bpm
    EXPECT_EQ(p->getValue().asDouble(), 2.0);
    p->setValue(Variant(2), true);
    p->setValue(Variant("3"), true);
    p->setValue(Variant(-1.5), false);
    EXPECT_EQ(p->getTime().getValue(), -3);
    EXPECT_EQ(controller->events, (Events{"update 2"}));
    EXPECT_EQ(observer.messages(), (Events{"changed", "changed"}));
}

TEST_F(MediaTimeParamTest, FormatChangesConvertAndTheContextsChangesAreForwarded) {
    auto p = param(S, 3);
    test::ScopedObserver observer(p->asUnknown());
    p->setFormat(M);
    p->setFormat(M);
    EXPECT_EQ(p->getTime().getValue(), 6);
    EXPECT_EQ(observer.messages(), (Events{"changed"}));
    context->signalChanged();
    EXPECT_EQ(observer.messages(), (Events{"changed", "changed"}));

    ObjectRef<Object> copy;
    copy.adopt(p->clone());
    auto* clone = unknown_cast<MediaTimeParam>(copy->asUnknown());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getTime().getValue(), 6);
    EXPECT_EQ(clone->getTimeContext(), context.get());
    test::ScopedObserver cloneObserver(clone->asUnknown());
    context->signalChanged();
    EXPECT_TRUE(cloneObserver.messages().empty()); // a clone shares the context without observing it

    auto other = makeRef<MediaTimeContext>();
    p->setTimeContext(other.get());
    context->signalChanged();
    EXPECT_EQ(observer.messages().size(), 3u);
    other->signalChanged();
    EXPECT_EQ(observer.messages().size(), 4u);
}

TEST_F(MediaTimeParamTest, TextThroughTheContextWithTheDisplayOffsetForPositionsOnly) {
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 1000, String("A")));
    context->getData().timeOffset = 3;
    auto p = param(S, 3725.5);
    String text;
    p->getString(text);
    EXPECT_EQ(text.toUTF8(), "01:02:05.500");
    p->toString(text, Variant(2.0));
    EXPECT_EQ(text.toUTF8(), "00:00:02.000");

    Registry::instance().setValue("Media.TimeOffsetDisplayed", "Seconds", Variant(1));
    p->getString(text);
    EXPECT_EQ(text.toUTF8(), "01:02:08.500");
    p->fromString(String("00:00:10.000"), true);
    EXPECT_EQ(p->getTime().getValue(), 7);
    p->fromString(String("nonsense"), true);
    EXPECT_EQ(p->getTime().getValue(), 7);
    EXPECT_EQ(controller->events, (Events{"update 7"}));

    auto length = makeRef<MediaTimeLengthParam>("length", p.get());
    length->setTime(MediaTime(context.get(), S, 2), false);
    length->getString(text);
    EXPECT_EQ(text.toUTF8(), "00:00:02.000");
    Fields fields{};
    std::int32_t sign = 0;
    length->getFields(fields.data(), sign);
    EXPECT_EQ(fields[2], 2);
    Registry::instance().setValue("Media.TimeOffsetDisplayed", "Seconds", Variant(0));
}

// --- Fields ---------------------------------------------------------------------------------------------

struct FieldsCase {
    const char* what;
    std::int32_t format;
    std::int32_t frameType;
    double value;
    Fields fields;
    std::int32_t sign;
    std::int32_t result;
    const char* separators;
    std::int32_t separatorResult;
    std::int32_t displayKind;
    std::int32_t count;
};

class ParamFieldsTest : public MediaTimeParamTest, public testing::WithParamInterface<FieldsCase> {};

TEST_P(ParamFieldsTest, FieldsSeparatorsAndKind) {
    const auto& c = GetParam();
    context->getData().frameType = c.frameType;
    auto p = param(c.format, c.value);
    Fields fields{};
    std::int32_t sign = 0;
    EXPECT_EQ(p->getFields(fields.data(), sign), c.result);
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(sign, c.sign);
    char separators[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(p->getSeparators(separators), c.separatorResult);
    EXPECT_EQ(std::string(separators, 4), std::string(c.separators, 4));
    EXPECT_EQ(p->getDisplayKind(), c.displayKind);
    EXPECT_EQ(p->countFields(), c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ParamFieldsTest,
    testing::Values(
        FieldsCase{"seconds", S, 1, 3725.4567, {1, 2, 5, 457, 0}, 1, 4, "::.\0", 4, 0, 4},
        FieldsCase{"seconds fold into their band", S, 1, 360005, {0, 0, 5, 0, 0}, 1, 4, "::.\0", 4, 0, 4},
        FieldsCase{"negative seconds", S, 1, -1.5, {0, 0, 1, 500, 0}, -1, 4, "::.\0", 4, 0, 4},
        FieldsCase{"samples", N, 1, 2.5, {3, 0, 0, 0, 0}, 1, 1, "\0\0\0\0", 1, 1, 1},
        FieldsCase{"musical", M, 1, 5.5, {2, 2, 3, 0, 0}, 1, 4, "...\0", 4, 2, 4},
        FieldsCase{"drop frame time code", F, 5, 1800, {0, 1, 0, 2, 0}, 1, 4, "::;.", 4, 8, 4},
        FieldsCase{"thirty drop frame time code", F, 3, 1800, {0, 1, 0, 2, 0}, 1, 4, "::;.", 4, 6, 4},
        FieldsCase{"non drop time code", F, 4, 30, {0, 0, 1, 0, 0}, 1, 4, ":::.", 4, 7, 4},
        FieldsCase{"sixty drop frame counts plainly", F, 12, 60, {0, 0, 1, 0, 0}, 1, 4, ":::.", 4, 15, 4}),
    test::CaseName());

TEST_F(MediaTimeParamTest, ModesFollowTheFlags) {
    context->getData().frameType = 2;
    auto p = param(F, 5.97);
    std::int32_t widths[5] = {};
    p->setShowTenths(true);
    EXPECT_EQ(p->getDisplayMode(), kFieldModeTenths);
    EXPECT_EQ(p->countFields(), 5);
    EXPECT_EQ(p->getFieldLayout(widths), 5);
    Fields fields{};
    std::int32_t sign = 0;
    p->getFields(fields.data(), sign);
    EXPECT_EQ(fields, (Fields{0, 0, 0, 6, 0}));
    p->setShortForm(true);
    EXPECT_EQ(p->getDisplayMode(), kFieldModeShort);
    EXPECT_EQ(p->countFields(), 3);
    p->setFormat(M);
    EXPECT_EQ(p->getFieldLayout(widths), 2);
    EXPECT_EQ(widths[0], 4);
}

struct SetFieldsCase {
    const char* what;
    std::int32_t format;
    double current;
    std::vector<double> zones; // zone starts
    std::int32_t barOffset;
    Fields fields;
    std::int32_t count;
    std::int32_t sign;
    double expected;
};

class ParamSetFieldsTest : public MediaTimeParamTest, public testing::WithParamInterface<SetFieldsCase> {};

TEST_P(ParamSetFieldsTest, StoredTime) {
    const auto& c = GetParam();
    for (const double start : c.zones)
        ASSERT_TRUE(context->getData().timeZoneMap->addZone(start, start + 1000, String("zone")));
    context->getData().barOffset = c.barOffset;
    auto p = param(c.format, c.current);
    p->setFields(c.fields.data(), c.count, c.sign);
    EXPECT_DOUBLE_EQ(p->getTime().getValue(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ParamSetFieldsTest,
    testing::Values(
        SetFieldsCase{"beats carry into the next bar", M, 0, {}, 0, {3, 5, 1, 0, 0}, 4, 1, 12},
        SetFieldsCase{"eight beats carry to beat 0 raised to 1", M, 0, {}, 0, {3, 8, 1, 0, 0}, 4, 1, 16},
        SetFieldsCase{"sixteenths carry into the beat", M, 0, {}, 0, {1, 1, 6, 0, 0}, 4, 1, 1.25},
        SetFieldsCase{"bars held to 9999", M, 0, {}, 0, {20000, 1, 1, 0, 0}, 4, 1, 9998 * 4},
        SetFieldsCase{"a short count leaves the others 0", M, 0, {}, 0, {3, 2, 3, 50, 0}, 2, 1, 9},
        SetFieldsCase{"seconds stay in their band", S, 360005, {}, 0, {0, 0, 10, 0, 0}, 4, 1, 360010},
        SetFieldsCase{"negative seconds in a later band become its start",
                      S,
                      360005,
                      {},
                      0,
                      {0, 0, 10, 0, 0},
                      4,
                      -1,
                      360000},
        SetFieldsCase{
            "negative seconds are held at the start of the zone", S, 5, {}, 0, {0, 0, 5, 0, 0}, 4, -1, 0},
        SetFieldsCase{"held to the zone of the current time",
                      S,
                      360005,
                      {0, 360000},
                      0,
                      {0, 0, 10, 0, 0},
                      4,
                      1,
                      360010},
        SetFieldsCase{"every field clamped from any value",
                      S,
                      5,
                      {},
                      0,
                      {kMax32, kMin32, kMax32, kMin32, kMax32},
                      9,
                      1,
                      99 * 3600 + 59},
        SetFieldsCase{"a negative count reads no field", S, 5, {}, 0, {1, 2, 3, 4, 5}, -3, 1, 0},
        SetFieldsCase{"samples", N, 5, {}, 0, {44100, 0, 0, 0, 0}, 1, 1, 44100},
        SetFieldsCase{"first zone without a bar offset round trips", M, 0, {0}, 0, {2, 1, 1, 0, 0}, 4, 1, 4},
        // With a bar offset the displayed bar comes back with the offset added twice and taken off once.
        SetFieldsCase{
            "first zone with a bar offset moves by the offset", M, 0, {0}, 5, {7, 1, 1, 0, 0}, 4, 1, 24},
        // In a zone that starts at bar 5 (8 s) bar 6 shows as 2; typed back it becomes bar -2, which the
        // zone holds at its start.
        SetFieldsCase{
            "a later zone sends a typed bar to the zone start", M, 20, {0, 8}, 0, {2, 1, 1, 0, 0}, 4, 1, 16}),
    test::CaseName());

TEST_F(MediaTimeParamTest, BarsOfALaterZoneCountFromItsStart) {
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 1000, String("A")));
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(8, 1000, String("B")));
    auto p = param(M, 20);
    Fields fields{};
    std::int32_t sign = 0;
    p->getFields(fields.data(), sign);
    EXPECT_EQ(fields, (Fields{2, 1, 1, 0, 0})); // bar 6 of the song
    EXPECT_EQ(sign, 1);
}

TEST_F(MediaTimeParamTest, FieldEditsReachTheController) {
    auto p = param(S, 1);
    test::ScopedObserver observer(p->asUnknown());
    const Fields fields{0, 0, 2, 0, 0};
    EXPECT_EQ(p->setFields(fields.data(), 4, 1), 4);
    EXPECT_EQ(p->setFields(fields.data(), 4, 1), 4);
    EXPECT_EQ(controller->events, (Events{"update 2"}));
    EXPECT_EQ(observer.messages(), (Events{"changed"}));
}

struct StepCase {
    const char* what;
    std::int32_t format;
    std::int32_t frameType;
    std::vector<std::vector<double>> signatures;
    double value;
    std::int32_t field;
    std::int32_t steps;
    double expected;
};

class ParamStepFieldTest : public MediaTimeParamTest, public testing::WithParamInterface<StepCase> {};

TEST_P(ParamStepFieldTest, Value) {
    const auto& c = GetParam();
    context->getData().frameType = c.frameType;
    if (!c.signatures.empty()) setSignatures(*context, c.signatures);
    auto p = param(c.format, c.value);
    p->stepField(c.field, c.steps);
    EXPECT_NEAR(p->getTime().getValue(), c.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ParamStepFieldTest,
    testing::Values(
        StepCase{"frames by seconds", F, 2, {}, 10, 2, 3, 100},
        StepCase{"drop frame minutes", F, 5, {}, 0, 1, 1, 1800},
        StepCase{"drop frame hours", F, 5, {}, 0, 0, 1, 107892},
        StepCase{"frames by frames back", F, 1, {}, 10, 3, -4, 6},
        StepCase{"milliseconds", S, 1, {}, 1, 3, 5, 1.005}, StepCase{"hours", S, 1, {}, 1, 0, 2, 7201},
        StepCase{"seconds back stop at the zone start", S, 1, {}, 2, 2, -5, 0},
        StepCase{"samples", N, 1, {}, 7, 0, -2, 5}, StepCase{"samples have one field", N, 1, {}, 7, 1, 3, 7},
        StepCase{"bars", M, 1, {}, 1, 0, 2, 9},
        StepCase{"beats in six eight", M, 1, {{0, 6, 8}}, 1, 1, 3, 2.5},
        StepCase{"bars across a signature change", M, 1, {{0, 4, 4}, {4, 3, 4}}, 0, 0, 2, 7},
        StepCase{"ticks", M, 1, {}, 0, 3, 4, 0.01}, StepCase{"an unknown field", M, 1, {}, 1, 4, 3, 1},
        StepCase{"no steps", S, 1, {}, 1, 2, 0, 1},
        StepCase{"the lowest count does nothing", S, 1, {}, 1, 2, kMin32, 1},
        StepCase{"the highest count back stops at zero", S, 1, {}, 100, 3, -kMax32, 0},
        StepCase{"the highest count forward", S, 1, {}, 0, 3, kMax32, kMax32 * 0.001}),
    test::CaseName());

struct IncrementCase {
    const char* what;
    std::int32_t format;
    std::int32_t unit;
    double value;
    bool up;
    double expected;
};

class ParamIncrementTest : public MediaTimeParamTest, public testing::WithParamInterface<IncrementCase> {};

TEST_P(ParamIncrementTest, Value) {
    const auto& c = GetParam();
    auto p = param(c.format, c.value);
    p->setStepUnit(c.unit);
    if (c.up)
        p->increment();
    else
        p->decrement();
    EXPECT_NEAR(p->getTime().getValue(), c.expected, 1e-9);
    EXPECT_EQ(controller->events.size(), c.expected != c.value ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, ParamIncrementTest,
                         testing::Values(IncrementCase{"bar up from inside a bar", M, 0, 5.5, true, 8},
                                         IncrementCase{"bar up from just before a bar line", M, 0, 7.6, true,
                                                       12},
                                         IncrementCase{"bar down from inside a bar", M, 0, 5.5, false, 0},
                                         IncrementCase{"bar down stays at zero", M, 0, 0.2, false, 0},
                                         IncrementCase{"bar up on seconds", S, 0, 1, true, 2},
                                         IncrementCase{"second up", S, 1, 1.25, true, 2.25},
                                         IncrementCase{"second down stops at zero", S, 1, 0.4, false, 0},
                                         IncrementCase{"second down on musical", M, 1, 6, false, 4},
                                         IncrementCase{"frame up", F, 2, 10, true, 11},
                                         IncrementCase{"frame down below zero", F, 2, 0, false, -1},
                                         IncrementCase{"frame up on seconds", S, 2, 1, true, 1.04}),
                         test::CaseName());

// --- Lengths --------------------------------------------------------------------------------------------

class LengthParamTest : public MediaTimeParamTest {
protected:
    ObjectRef<MediaTimeParam> start = param(M, 4);
    ObjectRef<MediaTimeLengthParam> length = [this] {
        auto made = makeRef<MediaTimeLengthParam>("length", start.get());
        made->setFormat(M);
        made->connect(controller.get(), 2);
        return made;
    }();

    std::string text() const {
        String out;
        length->getString(out);
        return out.toUTF8();
    }
};

struct LengthTextCase {
    const char* what;
    std::int32_t style;
    Fields fields;
    std::int32_t sign;
    const char* text;
};

class LengthTextTest : public LengthParamTest, public testing::WithParamInterface<LengthTextCase> {};

TEST_P(LengthTextTest, Text) {
    const auto& c = GetParam();
    length->setLengthTextStyle(c.style);
    length->setFields(c.fields.data(), 4, c.sign);
    EXPECT_EQ(text(), c.text);
}

// The compact style leaves out beats and sixteenths of 1, not 0: a length of exactly two bars reads 2.0.0.
INSTANTIATE_TEST_SUITE_P(
    Rows, LengthTextTest,
    testing::Values(LengthTextCase{"padded", 0, {1, 2, 0, 0, 0}, 1, "0001.02.00.00"},
                    LengthTextCase{"plain bar", 1, {12, 2, 3, 4, 0}, 1, "12.02.03.04"},
                    LengthTextCase{"compact bar beat and sixteenth", 2, {1, 2, 0, 0, 0}, 1, "1.2.0"},
                    LengthTextCase{"compact of exactly two bars", 2, {2, 0, 0, 0, 0}, 1, "2.0.0"},
                    LengthTextCase{"compact leaves out ones", 2, {2, 1, 1, 0, 0}, 1, "2"},
                    LengthTextCase{"compact bar and beat", 2, {2, 3, 1, 0, 0}, 1, "2.3"},
                    LengthTextCase{"compact with ticks", 2, {2, 1, 1, 5, 0}, 1, "2.1.1.05"},
                    LengthTextCase{"negative padded", 0, {1, 0, 0, 0, 0}, -1, "-001.00.00.00"}),
    test::CaseName());

TEST_F(LengthParamTest, IsALengthFromTheStartsTime) {
    EXPECT_TRUE(length->isLength());
    EXPECT_EQ(length->getStartParam(), start.get());
    EXPECT_EQ(length->getTimeContext(), context.get());
    const Fields fields{1, 2, 0, 0, 0};
    EXPECT_EQ(length->setFields(fields.data(), 1, 1), 4); // all four fields are read
    EXPECT_DOUBLE_EQ(length->getTime().getValue(), 6);
    Fields back{};
    std::int32_t sign = 0;
    EXPECT_EQ(length->getFields(back.data(), sign), 4);
    EXPECT_EQ(back, (Fields{1, 2, 0, 0, 0}));
    EXPECT_EQ(sign, 1);
    length->setTime(MediaTime(context.get(), M, -4), false);
    length->getFields(back.data(), sign);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(sign, -1);
    EXPECT_EQ(controller->events, (Events{"update 3"}));
}

TEST_F(LengthParamTest, TypedLengthsCountOmittedPartsAsOneAndAreAnnounced) {
    test::ScopedObserver observer(length->asUnknown());
    length->fromString(String("3"), true);
    EXPECT_DOUBLE_EQ(length->getTime().getValue(), 13.25); // 3 bars, 1 beat, 1 sixteenth
    length->fromString(String("no number"), true);
    EXPECT_DOUBLE_EQ(length->getTime().getValue(), 13.25);
    length->fromString(String("1.2"), false);
    EXPECT_DOUBLE_EQ(length->getTime().getValue(), 6.25);
    EXPECT_EQ(observer.messages(), (Events{"changed", "changed"}));
    EXPECT_EQ(controller->events, (Events{"update 6.625"}));
}

TEST_F(LengthParamTest, FollowsItsStartAndKeepsItAliveInClones) {
    test::ScopedObserver observer(length->asUnknown());
    start->setTime(MediaTime(context.get(), M, 8), false);
    EXPECT_EQ(observer.messages(), (Events{"changed"}));
    ObjectRef<Object> copy;
    copy.adopt(length->clone());
    auto* clone = unknown_cast<MediaTimeLengthParam>(copy->asUnknown());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getStartParam(), start.get());
    MediaTimeParam* startObject = start.get();
    start.reset();
    copy.reset();
    length.reset();
    // Only the test's own reference is gone: a fresh one still reaches the start.
    EXPECT_EQ(startObject->getName(), MutableCString("time"));
}

TEST_F(LengthParamTest, OtherFormatsUseThePositionsOperations) {
    length->setFormat(S);
    length->fromString(String("00:00:03.000"), true);
    EXPECT_EQ(length->getTime().getValue(), 3);
    EXPECT_TRUE(controller->events.empty()); // read without update
    EXPECT_EQ(text(), "00:00:03.000");
}

// --- Menus ----------------------------------------------------------------------------------------------

std::vector<std::string> entryTexts(ListParam& list) {
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < list.countEntries(); ++i) {
        String text;
        list.toString(text, Variant(i));
        texts.push_back(text.toUTF8());
    }
    return texts;
}

TEST_F(MediaTimeParamTest, TheFormatMenu) {
    auto formats = makeRef<MediaTimeFormatParam>("format");
    EXPECT_EQ(entryTexts(*formats), (std::vector<std::string>{"Seconds", "Samples", "Bars", "Frames"}));
    for (std::int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(formats->getValueAt(i).asInt(), i);
    EXPECT_STREQ(formats->getMenuType(), "TreeMenu");
    auto extension = adoptRef(queryInterface<IMenuExtension>(formats->asUnknown()));
    ASSERT_TRUE(extension);
    EXPECT_EQ(extension->extendMenu(nullptr, "menu"), kResultOk); // no controller yet
    formats->connect(controller.get(), 3);
    EXPECT_EQ(extension->extendMenu(nullptr, "menu"), kResultOk);
    EXPECT_EQ(controller->events, (Events{"notify extendMenu"}));
    ObjectRef<Object> copy;
    copy.adopt(formats->clone());
    auto* clone = unknown_cast<MediaTimeFormatParam>(copy->asUnknown());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->countEntries(), 4);
}

TEST_F(MediaTimeParamTest, TheFrameTypeMenu) {
    auto types = makeRef<MediaFrameTypeParam>("frameType");
    EXPECT_EQ(entryTexts(*types),
              (std::vector<std::string>{"23.976 fps", "24 fps", "24.975 fps", "25 fps", "-", "29.97 dfps",
                                        "29.97 fps", "30 dfps", "30 fps", "-", "50 fps", "59.94 dfps",
                                        "59.94 fps", "60 dfps", "60 fps"}));
    const std::int32_t values[] = {7, 0, 8, 1, -1, 5, 4, 3, 2, -1, 9, 10, 11, 12, 13};
    for (std::int32_t i = 0; i < 15; ++i) {
        EXPECT_EQ(types->isSeparator(i), values[i] < 0) << i;
        if (values[i] >= 0) {
            EXPECT_EQ(types->getValueAt(i).asInt(), values[i]) << i;
        }
    }
    EXPECT_EQ(types->indexOfValue(Variant(6)), -1);
}

} // namespace
} // namespace tz
