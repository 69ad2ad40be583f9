/*
 * Checks how a time line turns zoom, scroll and media time into pixels and signals, together with
 * the scroll parameter and the zoom curve beside it. A change enters through setZoom, a property,
 * a parameter or the context, and the tests then read back the zoom, the parameter values and the
 * ruler. Signals are recorded by observers and counted by name, so an observer has to be in place
 * before the change it measures. Time lines come either from the class list, without a context, or
 * from a fixture that gives them a context and a range of 300 seconds.
 */
#include "music/views/timeline/TimeLine.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/application/parameters/IconMenuParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/timeline/TimeRuler.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

// Compares whole names, so a longer message name that contains id is not counted.
std::int32_t count(const std::vector<std::string>& messages, const char* id) {
    std::int32_t n = 0;
    for (const std::string& m : messages)
        n += m == id ? 1 : 0;
    return n;
}

// EXPECT_NE and not ASSERT_NE, because the fatal googletest macros need a function that returns
// void.
ObjectRef<TimeLine> madeByName() {
    Object* made = ClassList::instance().createObject("TimeLine");
    EXPECT_NE(made, nullptr);
    return adoptRef(static_cast<TimeLine*>(made));
}

// The seconds are converted at 0.01 seconds per pixel, the zoom a time line made by name starts
// with, so 1 second is pixel 100.
struct PixelCase {
    const char* what;
    double seconds;
    std::int32_t pixel;
};

class TimeToPixelTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(TimeToPixelTest, RoundsHalfAwayFromZeroAndClamps) {
    const PixelCase& c = GetParam();
    ObjectRef<TimeLine> line = madeByName();
    EXPECT_EQ(line->timeToPixel(MediaTime(nullptr, kMediaTimeSeconds, c.seconds)), c.pixel);
}

// At 0.01 seconds per pixel, -0.004 is -0.4 pixels and rounds to 0, while -0.006 is -0.6 pixels
// and rounds to -1. A finite value beyond the 32-bit range stops at the nearer end; infinity does
// not, and gives 0 just as not a number does.
INSTANTIATE_TEST_SUITE_P(
    MadeByName, TimeToPixelTest,
    ::testing::Values(PixelCase{"one second", 1, 100}, PixelCase{"a bit before zero", -0.004, 0},
                      PixelCase{"more than half a pixel before zero", -0.006, -1},
                      PixelCase{"huge", 1e300, std::numeric_limits<std::int32_t>::max()},
                      PixelCase{"huge negative", -1e300, std::numeric_limits<std::int32_t>::min()},
                      PixelCase{"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
                      PixelCase{"infinite", std::numeric_limits<double>::infinity(), 0}),
    test::CaseName());

TEST(TimeLine, MadeByNameHasNoContextSixtySecondsAndTheFourParameters) {
    ObjectRef<TimeLine> line = madeByName();
    EXPECT_EQ(line->getContext(), nullptr);
    EXPECT_EQ(line->getRangeEnd(), 60);
    EXPECT_EQ(line->getTimePerPixel(), 0.01);
    // The bound as constructed, ten times lower than the 0.000001 that the fixture's time line
    // reports once setZoom has run.
    EXPECT_DOUBLE_EQ(line->getMinTimePerPixel(), 0.0000001);
    EXPECT_EQ(line->getVisibleWidth(), 1);
    ASSERT_NE(line->getRuler(0), nullptr);
    EXPECT_EQ(line->getRuler(1), nullptr);
    EXPECT_STREQ(line->getZoomParam().getName().str(), "timeZoom");
    EXPECT_EQ(line->getZoomParam().getTag(), static_cast<std::int32_t>(0x5A6F6F6D));
    EXPECT_STREQ(line->getScrollParam().getName().str(), "timeScroll");
    EXPECT_EQ(line->getScrollParam().getDoubleMax(), 0);
    EXPECT_STREQ(line->getAutoScrollParam().getName().str(), "autoScroll");
    IconMenuParam& mode = line->getAutoScrollModeParam();
    EXPECT_STREQ(mode.getName().str(), "autoScrollMode");
    ASSERT_EQ(mode.countEntries(), 3);
    String title;
    mode.toString(title, Variant(1));
    EXPECT_EQ(title.toUTF8(), "Continuous Centered");
    EXPECT_STREQ(mode.getIconName(2), "AutoScrollLeftIcon");
}

// The zoom is 300 / 1024, which a double holds exactly, so a test can pass the same literal to
// setZoom and expect no change. No test here sets a width; it stays at 1 pixel, which makes the
// widest zoom the whole range, 300 seconds per pixel.
class ContextTimeLine : public ::testing::Test {
protected:
    ObjectRef<MediaTimeContext> context = makeRef<MediaTimeContext>();
    ObjectRef<TimeLine> line = makeRef<TimeLine>(context.get(), 300, 0.29296875);
};

TEST_F(ContextTimeLine, ZoomIsBoundedByTheRangeAndTheMinimum) {
    line->setZoom(1000);
    EXPECT_EQ(line->getTimePerPixel(), 300);
    EXPECT_EQ(line->getMinTimePerPixel(), 0.000001) << "after any update";
    line->setZoom(0);
    // The lower bound is the greater of the fixed minimum and the zoom at which the range spans
    // 2147483647 pixels. For 300 seconds the latter is about 0.00000014, so the minimum wins; that
    // turns round for ranges above roughly 2147 seconds.
    EXPECT_EQ(line->getTimePerPixel(), std::max(0.000001, 300 / 2147483647.0));
    line->setZoom(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(line->getTimePerPixel(), 0.000001) << "not a number keeps the zoom";
}

TEST_F(ContextTimeLine, TimeZoomHoldsOneMinusTheVisibleFraction) {
    for (double zoom : {0.5, 3.0, 150.0, 0.0001}) {
        line->setZoom(zoom);
        // The leading 1 is the visible width in pixels. At 3 seconds per pixel the fraction is 3 /
        // 300 = 0.01 and the parameter holds 0.99. The fraction is narrowed to float before the
        // subtraction, and since the comparison is exact, another order of rounding could fail it.
        const float fraction = static_cast<float>(1 * line->getTimePerPixel() / 300);
        EXPECT_EQ(line->getZoomParam().getNormalized(), 1.0f - fraction) << zoom;
    }
}

// The first call repeats the constructed zoom and is silent, 1 signals, the second 1 is silent,
// 1e-12 ends at 0.000001 and signals, and 1e-13 ends there too and is silent: two in all. The
// comparison is therefore made on the bounded zoom, not on the argument.
TEST_F(ContextTimeLine, ZoomSignalsChangedOnlyWhenItMoves) {
    test::ScopedObserver observer(line->asUnknown());
    line->setZoom(0.29296875);
    line->setZoom(1);
    line->setZoom(1);
    line->setZoom(1e-12); // bounded to the minimum
    line->setZoom(1e-13); // bounded to the same minimum
    EXPECT_EQ(count(observer.messages(), "changed"), 2);
}

TEST_F(ContextTimeLine, ZoomFromTheParameterSignalsOnceAndKeepsTheScrollPinned) {
    test::ScopedObserver observer(line->asUnknown());
    test::ScopedObserver documents(lookupNamedSubject(TimeLine::kDocumentChannel, true));
    line->getZoomParam().setNormalized(0.5f, true);
    EXPECT_EQ(count(observer.messages(), "changed"), 1);
    EXPECT_EQ(count(observer.messages(), "timeScrolled"), 0);
    EXPECT_TRUE(documents.messages().empty());
    // Half the range is visible at 0.5, and with a width of 1 pixel that is 150 seconds per pixel.
    EXPECT_DOUBLE_EQ(line->getTimePerPixel(), 300 * 0.5);
    EXPECT_EQ(line->getScrollTime().getValue(), 0);
}

TEST_F(ContextTimeLine, ScrollingWhileAtTheRangeStartChangesNothing) {
    test::ScopedObserver observer(line->asUnknown());
    // Both ways in, the parameter and the property, are tried; neither moves the scroll time from
    // 0 or sends a message.
    line->getScrollParam().setValue(Variant(10.0), true);
    line->setProperty("timeScroll", Variant(42.0));
    EXPECT_EQ(line->getScrollTime().getValue(), 0);
    EXPECT_TRUE(observer.messages().empty());
    Variant value;
    ASSERT_TRUE(line->getProperty(value, "timeScroll"));
    EXPECT_EQ(value.asDouble(), 0);
    ASSERT_TRUE(line->setProperty("timeZoom", Variant(2)));
    ASSERT_TRUE(line->getProperty(value, "timeZoom"));
    EXPECT_EQ(value.asDouble(), 2) << "an integer is converted";
    EXPECT_FALSE(line->getProperty(value, "other"));
}

TEST_F(ContextTimeLine, AutoScrollModeSwitchesAutoScrollOnWithOneDocumentDirty) {
    test::ScopedObserver documents(lookupNamedSubject(TimeLine::kDocumentChannel, true));
    line->getAutoScrollModeParam().setValue(Variant(1), true);
    EXPECT_EQ(line->getAutoScrollParam().getValue().asInt(), 1);
    EXPECT_EQ(count(documents.messages(), "DocumentDirty"), 1);
    // Auto scroll is on by now, so the count stays at 1: what marks the document is the switch
    // from off to on, not the choice of a mode.
    line->getAutoScrollModeParam().setValue(Variant(2), true);
    EXPECT_EQ(count(documents.messages(), "DocumentDirty"), 1) << "already on";
}

TEST_F(ContextTimeLine, AContextChangeSignalsChangedAndTheRulerFollows) {
    test::ScopedObserver observer(line->asUnknown());
    TimeRuler& ruler = *line->getRuler(0);
    // The ruler has already worked out its spacing when it was made, so only the difference
    // counts. The signal runs from the context to the time line and on to the ruler, and must
    // reach it once.
    const std::int32_t before = ruler.getTickUpdateCount();
    context->signalChanged();
    EXPECT_EQ(count(observer.messages(), "changed"), 1);
    EXPECT_EQ(ruler.getTickUpdateCount(), before + 1);
}

// Range divided by width would give an upper bound of 0 and force the zoom to 0, by which no time
// could be divided. The zoom of 5 stays instead, and 10 seconds land on pixel 2. The visible
// fraction counts as 0, so the parameter holds 1 - 0.
TEST_F(ContextTimeLine, AnEmptyRangeKeepsAVisibleFractionOfZero) {
    auto empty = makeRef<TimeLine>(context.get(), 0, 0.01);
    empty->setZoom(5);
    EXPECT_EQ(empty->getTimePerPixel(), 5) << "no upper bound that would stop every conversion";
    EXPECT_EQ(empty->getZoomParam().getNormalized(), 1.0f);
    EXPECT_EQ(empty->timeToPixel(MediaTime(context.get(), kMediaTimeSeconds, 10)), 2);
}

TEST_F(ContextTimeLine, ACloneOutlivesItsSourceWithItsOwnParametersAndRuler) {
    line->setZoom(2);
    line->getAutoScrollParam().setValue(Variant(1), false);
    ObjectRef<TimeLine> copy = adoptRef(static_cast<TimeLine*>(line->clone()));
    // This reference keeps the source's ruler alive beyond its time line, so that its weak pointer
    // can be seen to turn null.
    ObjectRef<TimeRuler> sourceRuler(line->getRuler(0));
    EXPECT_NE(&copy->getZoomParam(), &line->getZoomParam());
    EXPECT_EQ(copy->getZoomParam().getNormalized(), line->getZoomParam().getNormalized());
    EXPECT_EQ(copy->getAutoScrollParam().getValue().asInt(), 1);
    ASSERT_NE(copy->getRuler(0), nullptr);
    EXPECT_NE(copy->getRuler(0), sourceRuler.get());
    EXPECT_EQ(copy->getRuler(0)->getTimeLine(), copy.get());
    line = nullptr;

    EXPECT_EQ(sourceRuler->getTimeLine(), nullptr);
    EXPECT_EQ(sourceRuler->tickToPixel(10), -1);
    test::ScopedObserver observer(copy->asUnknown());
    copy->getZoomParam().setNormalized(0.5f, true);
    EXPECT_EQ(count(observer.messages(), "changed"), 1) << "the copy hears its own parameters";
    context->signalChanged();
    EXPECT_EQ(count(observer.messages(), "changed"), 2) << "and its context";
}

// Lowering the maximum from 100 to 50 pulls the value from 80 to 50 as well, yet sends one signal.
// With the maximum unchanged, the page size decides by crossing 1: 0.5 to 0.75 is silent, 0.75 to
// 3 signals, 3 to 2 is silent though stored, and 2 to 0.5 signals.
TEST(TimeScrollParam, SetRangeLowersTheValueAndSignalsByItsRules) {
    auto param = makeRef<TimeScrollParam>(100);
    param->setValue(Variant(80.0), false);
    test::ScopedObserver observer(param->asUnknown());
    param->setRange(50, 0.5f);
    EXPECT_EQ(param->getDoubleValue(), 50);
    EXPECT_EQ(param->getDoubleMax(), 50);
    EXPECT_EQ(count(observer.messages(), "changed"), 1);
    param->setRange(50, 0.75f);
    EXPECT_EQ(count(observer.messages(), "changed"), 1) << "same maximum, page size on the same side of 1";
    param->setRange(50, 3.0f);
    EXPECT_EQ(count(observer.messages(), "changed"), 2) << "page size crossed 1";
    param->setPageSize(2.0f);
    EXPECT_EQ(count(observer.messages(), "changed"), 2) << "both above 1";
    EXPECT_EQ(param->getPageSize(), 2.0f);
    param->setPageSize(0.5f);
    EXPECT_EQ(count(observer.messages(), "changed"), 3);
    EXPECT_TRUE(param->canScroll());
}

struct StepCase {
    const char* what;
    std::int32_t maximum;
    float pageSize;
    std::int32_t step;
};

class TimeScrollStepTest : public ::testing::TestWithParam<StepCase> {};

// The step is maximum times page size divided by 12: 1200 * 0.5 / 12 is 50, while 10 * 0.5 / 12 is
// about 0.4 and is raised to 1, as is the 0 of an empty page.
TEST_P(TimeScrollStepTest, StepsByATwelfthOfAPageAtLeastOne) {
    const StepCase& c = GetParam();
    auto param = makeRef<TimeScrollParam>(c.maximum);
    param->setRange(c.maximum, c.pageSize);
    EXPECT_EQ(param->getStep(), c.step);
    param->increment();
    EXPECT_EQ(param->getDoubleValue(), std::min(c.step, c.maximum));
    param->decrement();
    EXPECT_EQ(param->getDoubleValue(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ranges, TimeScrollStepTest,
                         ::testing::Values(StepCase{"small range", 10, 0.5f, 1},
                                           StepCase{"wide range", 1200, 0.5f, 50},
                                           StepCase{"no page", 1200, 0.0f, 1}),
                         test::CaseName());

TEST(TimeScrollParam, MadeByNameHasMaximumOneHundredAndCopiesThePageSize) {
    Object* made = ClassList::instance().createObject("TimeScrollParam");
    ASSERT_NE(made, nullptr);
    auto param = adoptRef(static_cast<TimeScrollParam*>(made));
    EXPECT_EQ(param->getDoubleMax(), 100);
    param->setPageSize(0.25f);
    auto copy = adoptRef(static_cast<TimeScrollParam*>(param->clone()));
    EXPECT_EQ(copy->getPageSize(), 0.25f);
}

TEST(ZoomCurve, BothWaysAtEveryBound) {
    struct Row {
        double value;
        double position;
    };
    // The corners of a curve made of straight pieces; value and position both rise from row to
    // row, which is what lets it be read in either direction.
    const Row rows[] = {{0, 0},      {0.025, 0.6}, {0.05, 0.8},   {0.1, 0.9},
                        {0.2, 0.95}, {0.4, 0.99},  {0.6, 0.9996}, {1, 1}};
    for (const Row& row : rows) {
        EXPECT_NEAR(ZoomCurve::valueToPosition(row.value), row.position, 1e-12) << row.value;
        // The last piece climbs from 0.6 to 1 over 0.0004 of position, so a rounding error in the
        // position grows a thousandfold in the value, and the tolerance is wider here.
        EXPECT_NEAR(ZoomCurve::positionToValue(row.position), row.value, 1e-9) << row.position;
    }
    // Points inside a piece, compared exactly. The first slope is 0.025 / 0.6; the piece from 0.99
    // to 0.9996 has slope 0.2 / 0.0096, and the offset -20.225 makes it start at 0.4.
    EXPECT_EQ(ZoomCurve::positionToValue(0.3), 0.041666666666666664 * 0.3);
    EXPECT_EQ(ZoomCurve::positionToValue(0.995), 20.833333333333332 * 0.995 - 20.225);
    auto curve = makeRef<ZoomCurve>();
    EXPECT_DOUBLE_EQ(curve->toPosition(0.025), 0.6);
    auto copy = adoptRef(curve->clone());
    EXPECT_TRUE(copy->canCast(ZoomCurve::typeInfo));
}

} // namespace
} // namespace tz
