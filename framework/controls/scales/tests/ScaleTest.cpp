/*
 * Checks how a Scale maps values to pixels, scrolls, zooms, keeps its parameters in step, clones
 * and stores its state. Zoom counts values per pixel, so the content takes count / zoom pixels,
 * and the largest scroll is that length less the view size, but at least 0. A normal scale keeps
 * its offset between minus that maximum and 0, a reversed one between 0 and the maximum. Outside
 * the factory test, scales come from makeScale, are driven through their public operations and
 * read back through getters. ObservedScale counts the change signals where a test depends on them.
 */
#include "framework/controls/scales/Scale.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/ScrollParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A scale of count values with the given view size, zoom and offset, set through its operations. */
ObjectRef<Scale> makeScale(std::int32_t count, bool reversed = false, std::int32_t viewSize = 1,
                           double zoom = 1.0, std::int32_t offset = 0) {
    // The offset is held to a maximum that depends on view size and zoom, and to a side of zero
    // that depends on the direction, so it is set last. The zoom follows the view size because a
    // view larger than the content can replace it: 200 pixels for 100 values make it 0.5.
    auto scale = makeRef<Scale>(count);
    scale->setReversed(reversed);
    // With the range off, the limits are 0.01 at the low end and count / view size at the high
    // end, for example 100 / 50 = 2.
    scale->setZoomRange(-1, -1, false);
    scale->setViewSize(viewSize);
    scale->setZoom(zoom);
    scale->setOffset(offset);
    return scale;
}

/** Records the scale's change signals with the scroll parameter's value at that moment. */
class ChangeLog : public Object {
public:
    // The value is read while the signal is being delivered, so an entry shows whether the
    // parameter was updated before or after it.
    void notify(ISubject*, IMessage& message) override {
        std::string entry = message.getID().str();
        if (watched) entry += " scroll=" + test::valueText(watched->getValue());
        entries.push_back(entry);
    }
    // Borrowed, not owned. While it is null, an entry holds the message identifier alone.
    IParameter* watched = nullptr;
    std::vector<std::string> entries;
};

// Registers the log as observer for the length of a test. The destructor body runs before the
// members are destroyed, so scale and log both still exist when the log is removed.
struct ObservedScale {
    explicit ObservedScale(ObjectRef<Scale> s) : scale(std::move(s)) {
        addObserver(scale->asUnknown(), &log);
    }
    ~ObservedScale() { removeObserver(scale->asUnknown(), &log); }
    // A copy would carry a log that was never registered, and its destructor would try to remove
    // it.
    ObservedScale(const ObservedScale&) = delete;
    ObservedScale& operator=(const ObservedScale&) = delete;
    std::size_t changes() const { return log.entries.size(); }

    ObjectRef<Scale> scale;
    ChangeLog log;
};

TEST(ScaleTest, DefaultsOfTheFactoryAndTheConstruction) {
    // createInstance hands over a reference, which adoptRef takes without adding another.
    ObjectRef<IScriptable> made = adoptRef(Scale::typeInfo.createInstance());
    ASSERT_NE(made, nullptr);
    auto* scale = unknown_cast<Scale>(made.get());
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->countValues(), 100);
    EXPECT_EQ(scale->getZoom(), 1.0);
    EXPECT_EQ(scale->getViewSize(), 1);
    EXPECT_EQ(scale->getOffset(), 0);
    EXPECT_EQ(scale->getOrientation(), 0);
    EXPECT_FALSE(scale->isReversed());
    // 100 values at zoom 1 take 100 pixels, and a view of 1 pixel leaves 99 of them to scroll.
    EXPECT_EQ(scale->getTotalPixels(), 100);
    EXPECT_EQ(scale->getMaxScroll(), 99);
    EXPECT_EQ(scale->getZoomLow(), 0.01);
    EXPECT_EQ(scale->createFormatter(), nullptr);

    ObjectRef<IScale> face = adoptRef(tz::queryInterface<IScale>(made.get()));
    // Base classes may lie at different addresses within the object, so the expected pointer is
    // cast to the same interface.
    EXPECT_EQ(face.get(), static_cast<IScale*>(scale));
    ObjectRef<IParamListener> listener = adoptRef(tz::queryInterface<IParamListener>(made.get()));
    EXPECT_EQ(listener.get(), static_cast<IParamListener*>(scale));
}

// One row type for both directions: input is a value and expected a pixel in the first table, the
// other way round in the second.
struct MappingCase {
    const char* what;
    std::int32_t count;
    bool reversed;
    double zoom;
    std::int32_t viewSize;
    std::int32_t offset;
    std::int32_t input;
    std::int32_t expected;
};

class ScaleValueToPixelTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(ScaleValueToPixelTest, MapsAndClamps) {
    const MappingCase& c = GetParam();
    auto scale = makeScale(c.count, c.reversed, c.viewSize, c.zoom, c.offset);
    // An offset that does not fit would be pulled back, and the row would then test another offset
    // than it states.
    ASSERT_EQ(scale->getOffset(), c.offset);
    EXPECT_EQ(scale->valueToPixel(c.input), c.expected);
}

// A normal scale gives value / zoom, rounded, plus the offset: 5 / 2 = 2.5 becomes 3. A reversed
// one counts from the last value: 127 - 100 - 20 = 7. The upper clamp is count, not count - 1, so
// the edge behind the last value can be reached. That is why 500 gives 100, and 400 gives -1 on
// the reversed scale.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleValueToPixelTest,
    ::testing::Values(MappingCase{"normal first", 100, false, 1.0, 10, 0, 0, 0},
                      MappingCase{"normal zoomed in", 100, false, 0.25, 10, 0, 3, 12},
                      MappingCase{"normal zoomed out rounds half away", 100, false, 2.0, 10, 0, 5, 3},
                      MappingCase{"normal scrolled", 100, false, 1.0, 10, -20, 30, 10},
                      MappingCase{"normal end is count", 100, false, 1.0, 10, 0, 500, 100},
                      MappingCase{"normal below zero", 100, false, 1.0, 10, 0, -7, 0},
                      MappingCase{"reversed last value at pixel 0", 128, true, 1.0, 10, 0, 127, 0},
                      MappingCase{"reversed first value", 128, true, 1.0, 10, 0, 0, 127},
                      MappingCase{"reversed scrolled", 128, true, 1.0, 10, 20, 100, 7},
                      MappingCase{"reversed past the end", 128, true, 1.0, 10, 0, 400, -1}),
    test::CaseName());

class ScalePixelToValueTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(ScalePixelToValueTest, MapsAndStaysInTheRun) {
    const MappingCase& c = GetParam();
    auto scale = makeScale(c.count, c.reversed, c.viewSize, c.zoom, c.offset);
    ASSERT_EQ(scale->getOffset(), c.offset);
    EXPECT_EQ(scale->pixelToValue(c.input), c.expected);
}

// The result must be an existing value, so it stops at count - 1: pixel 1000 gives 99. Fractions
// are cut, 9 * 0.5 = 4.5 to 4. The offset is taken out first, 5 + 20 = 25, or reversed 127 - (7 +
// 20) = 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScalePixelToValueTest,
    ::testing::Values(MappingCase{"reversed pixel 0", 128, true, 1.0, 10, 0, 0, 127},
                      MappingCase{"reversed pixel 127", 128, true, 1.0, 10, 0, 127, 0},
                      MappingCase{"reversed beyond the end", 128, true, 1.0, 10, 0, 900, 0},
                      MappingCase{"reversed before the start", 128, true, 1.0, 10, 0, -50, 127},
                      MappingCase{"normal zoomed", 100, false, 0.5, 10, 0, 9, 4},
                      MappingCase{"normal scrolled", 100, false, 1.0, 10, -20, 5, 25},
                      MappingCase{"normal beyond the end", 100, false, 1.0, 10, 0, 1000, 99},
                      MappingCase{"reversed scrolled", 128, true, 1.0, 10, 20, 7, 100}),
    test::CaseName());

TEST(ScaleTest, PixelRangeCoversTheValuesBothEndsIncluded) {
    std::int32_t start = 0, end = 0;
    // Value 3 at zoom 0.5 covers pixels 6 and 7, and the end is the edge behind it, (3 + 1) / 0.5
    // = 8.
    makeScale(100, false, 10, 0.5)->getPixelRange(2, 3, start, end);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 8);
    // Reversed, the range runs backwards. Value 10 sits at pixel 117 and its outer edge, 118, is
    // the start; value 12 at pixel 115 is the end.
    makeScale(128, true, 10, 1.0)->getPixelRange(10, 12, start, end);
    EXPECT_EQ(start, 118);
    EXPECT_EQ(end, 115);
}

struct OffsetCase {
    const char* what;
    bool reversed;
    std::int32_t requested;
    std::int32_t expected;
};

class ScaleSetOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(ScaleSetOffsetTest, KeepsTheOffsetOnTheScalesSide) {
    auto scale = makeScale(100, GetParam().reversed);
    ASSERT_EQ(scale->getMaxScroll(), 99);
    scale->setOffset(GetParam().requested);
    EXPECT_EQ(scale->getOffset(), GetParam().expected);
}

// A request on the wrong side of zero gives 0 and is not mirrored: 150 on a normal scale does not
// become -99.
INSTANTIATE_TEST_SUITE_P(Cases, ScaleSetOffsetTest,
                         ::testing::Values(OffsetCase{"normal positive yields zero", false, 150, 0},
                                           OffsetCase{"normal negative held to max", false, -150, -99},
                                           OffsetCase{"normal inside", false, -40, -40},
                                           OffsetCase{"reversed positive held to max", true, 150, 99},
                                           OffsetCase{"reversed negative yields zero", true, -5, 0},
                                           OffsetCase{"reversed inside", true, 40, 40}),
                         test::CaseName());

TEST(ScaleTest, SetOffsetSignalsOnlyAChange) {
    ObservedScale observed(makeScale(100, false, 10));
    observed.scale->setOffset(0);
    EXPECT_EQ(observed.changes(), 0u);
    observed.scale->setOffset(-5);
    EXPECT_EQ(observed.changes(), 1u);
    observed.scale->setOffset(-5);
    EXPECT_EQ(observed.changes(), 1u);
}

struct ViewSizeCase {
    const char* what;
    bool reversed;
    bool useZoomRange;
    std::int32_t startViewSize;
    std::int32_t startOffset;
    std::int32_t newSize;
    std::int32_t expectedOffset;
    double expectedZoom;
    std::int32_t expectedViewSize;
};

class ScaleSetViewSizeTest : public ::testing::TestWithParam<ViewSizeCase> {};

TEST_P(ScaleSetViewSizeTest, HoldsTheOffsetAndStretchesTheZoom) {
    const ViewSizeCase& c = GetParam();
    auto scale = makeScale(100, c.reversed, c.startViewSize, 1.0, c.startOffset);
    // Set after makeScale, which switches the range off. With it on, setViewSize keeps the zoom
    // instead of stretching the content.
    if (c.useZoomRange) scale->setZoomRange(0.1, 4.0, true);
    ASSERT_EQ(scale->getOffset(), c.startOffset);
    scale->setViewSize(c.newSize);
    EXPECT_EQ(scale->getViewSize(), c.expectedViewSize);
    EXPECT_EQ(scale->getOffset(), c.expectedOffset);
    EXPECT_DOUBLE_EQ(scale->getZoom(), c.expectedZoom);
    EXPECT_LE(std::abs(scale->getOffset()), scale->getMaxScroll());
}

// Growing the view from 10 to 50 pixels cuts the scrolling room from 90 to 50, so an offset of 90
// is held to 50 while 30 still fits. A view larger than the 100 pixels of content changes the zoom
// to count / view size, such as 100 / 150, and the offset returns to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleSetViewSizeTest,
    ::testing::Values(
        ViewSizeCase{"larger than content at zero stretches", false, false, 10, 0, 200, 0, 0.5, 200},
        ViewSizeCase{"larger than content with zoom range keeps zoom", false, true, 10, 0, 200, 0, 1.0, 200},
        ViewSizeCase{"smaller view changes nothing else", false, false, 10, 0, 5, 0, 1.0, 5},
        ViewSizeCase{"below one counts as one", false, false, 10, 0, -3, 0, 1.0, 1},
        ViewSizeCase{"reversed scrolled is held", true, false, 10, 90, 50, 50, 1.0, 50},
        ViewSizeCase{"normal scrolled is held", false, false, 10, -90, 50, -50, 1.0, 50},
        ViewSizeCase{"normal scrolled past the content stretches", false, false, 10, -90, 150, 0, 100.0 / 150,
                     150},
        ViewSizeCase{"normal scrolled that still fits", false, false, 10, -30, 50, -30, 1.0, 50}),
    test::CaseName());

TEST(ScaleTest, SetViewSizeWithTheSameSizeDoesNothing) {
    ObservedScale observed(makeScale(100, false, 10));
    observed.scale->setViewSize(10);
    EXPECT_EQ(observed.changes(), 0u);
}

TEST(ScaleTest, SetZoomHoldsTheOffsetAndSignalsOnlyAChange) {
    // Offset -80 fits the room of 90 at zoom 1. Doubling the zoom has to pull it in as well, and
    // both changes together must send one signal.
    ObservedScale observed(makeScale(100, false, 10, 1.0, -80));
    observed.scale->setZoom(1.0);
    EXPECT_EQ(observed.changes(), 0u) << "the current zoom with an offset that still fits";
    observed.scale->setZoom(2.0); // 50 pixels: room for 40
    EXPECT_EQ(observed.changes(), 1u);
    EXPECT_EQ(observed.scale->getOffset(), -40);
    // Zero would make count / zoom a division by zero, and NaN fails each ordered comparison,
    // including one against a limit.
    observed.scale->setZoom(0.0);
    observed.scale->setZoom(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(observed.scale->getZoom(), 2.0) << "a zoom that maps nothing is ignored";
    EXPECT_EQ(observed.changes(), 1u);
}

// In both directions value 50 lands on pixel 4: 50 - 46 = 4 and 99 - 50 - 45 = 4. Pixel 5
// therefore shows a neighbour, 51 on the normal scale and 49 on the reversed one.
TEST(ScaleTest, CenterOnPutsTheValueInTheMiddle) {
    auto normal = makeScale(100, false, 10);
    normal->centerOn(50);
    EXPECT_EQ(normal->getOffset(), -46);
    EXPECT_EQ(normal->pixelToValue(5), 51);
    auto reversed = makeScale(100, true, 10);
    reversed->centerOn(50);
    EXPECT_EQ(reversed->getOffset(), 45);
    EXPECT_EQ(reversed->pixelToValue(5), 49);
}

struct ZoomAroundCase {
    const char* what;
    bool reversed;
    std::int32_t viewSize;
    double steps;
    double expectedZoom;
};

class ScaleZoomAroundTest : public ::testing::TestWithParam<ZoomAroundCase> {};

TEST_P(ScaleZoomAroundTest, StepsTenPercentWithinTheBoundsAroundTheAnchor) {
    const ZoomAroundCase& c = GetParam();
    auto scale = makeScale(100, c.reversed, c.viewSize, 1.0);
    scale->setOffset(c.reversed ? 20 : -20);
    const std::int32_t anchor = c.viewSize / 2;
    const std::int32_t valueAtAnchor = scale->pixelToValue(anchor);
    // The gesture carries the offset and zoom from its start. They are read here because
    // zoomAround changes both.
    const ScaleZoomGesture gesture{anchor, scale.get(), scale->getOffset(), scale->getZoom()};
    scale->zoomAround(gesture, c.steps);
    EXPECT_DOUBLE_EQ(scale->getZoom(), c.expectedZoom);
    // Without scrolling room no anchor can be kept: in the row with view 80, zoom 1.25 makes the
    // content exactly 80 pixels. Elsewhere the tolerance of one value covers rounding to whole
    // pixels.
    if (scale->getMaxScroll() > 0) {
        EXPECT_NEAR(scale->pixelToValue(anchor), valueAtAnchor, 1);
    }
}

// From zoom 1 a step takes 0.1, and positive steps zoom in. The upper bound is count / view size,
// so a view of 80 stops at 1.25 instead of 1.5. The 9.995 steps would give 0.0005 and stop at
// 0.01.
INSTANTIATE_TEST_SUITE_P(Cases, ScaleZoomAroundTest,
                         ::testing::Values(ZoomAroundCase{"five steps in halves", false, 20, 5, 0.5},
                                           ZoomAroundCase{"five steps out", false, 20, -5, 1.5},
                                           ZoomAroundCase{"one step", true, 20, 1, 0.9},
                                           ZoomAroundCase{"out held to the whole run", false, 80, -5, 1.25},
                                           ZoomAroundCase{"in held to zoom low", true, 20, 9.995, 0.01}),
                         test::CaseName());

TEST(ScaleTest, ZoomParameterIsMadeOnceAsDescribed) {
    auto scale = makeScale(100, false, 50);
    IParameter* zoom = scale->getZoomParam();
    ASSERT_NE(zoom, nullptr);
    // Two objects for one zoom could drift apart, so a repeated call must return the first
    // parameter.
    EXPECT_EQ(scale->getZoomParam(), zoom);
    EXPECT_EQ(zoom->getName(), MutableCString("scaleZoom"));
    EXPECT_EQ(zoom->getType(), IParameter::kFloatType);
    EXPECT_EQ(zoom->getMin().asDouble(), 0.0);
    EXPECT_EQ(zoom->getMax().asDouble(), 1.0);
    EXPECT_EQ(zoom->getDefault().asDouble(), 0.0);
    EXPECT_EQ(zoom->getPrecision(), 100);
    EXPECT_EQ(zoom->getTag(), static_cast<std::int32_t>(fourCC("Zoom")));
    EXPECT_EQ(zoom->getController(), static_cast<IParamListener*>(scale.get()));
    EXPECT_NE(unknown_cast<ConcaveCurve>(zoom->getCurve()), nullptr);
    // zoomHigh 100 / 50 = 2: zoom 1 lies at (1 - 0.01) / (2 - 0.01).
    EXPECT_FLOAT_EQ(zoom->getValue().asFloat(), static_cast<float>(0.99 / 1.99));
}

TEST(ScaleTest, ScrollParameterIsMadeOnceAsDescribed) {
    // In a view of 20 the 100 pixels of content leave 80 to scroll, and the page size is the
    // visible share, 20 / 100 = 0.2.
    auto scale = makeScale(100, true, 20, 1.0, 30);
    IParameter* scroll = scale->getScrollParam();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scale->getScrollParam(), scroll);
    EXPECT_EQ(scroll->getName(), MutableCString("scaleScroll"));
    EXPECT_EQ(scroll->getType(), IParameter::kScrollType);
    EXPECT_EQ(scroll->getTag(), static_cast<std::int32_t>(fourCC("Scrl")));
    EXPECT_EQ(scroll->getMax().asInt(), 80);
    EXPECT_EQ(scroll->getValue().asInt(), 30);
    ObjectRef<IScrollParameter> face = adoptRef(tz::queryInterface<IScrollParameter>(scroll));
    ASSERT_NE(face, nullptr);
    EXPECT_FLOAT_EQ(face->getPageSize(), 0.2f);
}

// The signal goes out before the parameters are brought up to date, so the first entry still reads
// 0 for the move to -30. The later two read 30 because neither the zoom nor the view size moves
// the offset here.
TEST(ScaleTest, ParametersFollowTheScaleAfterItsChangeIsSignalled) {
    ObservedScale observed(makeScale(100, false, 20));
    IParameter* scroll = observed.scale->getScrollParam();
    IParameter* zoom = observed.scale->getZoomParam();
    observed.log.watched = scroll;
    observed.scale->setOffset(-30);
    EXPECT_EQ(scroll->getValue().asInt(), 30) << "the parameter holds the non-negative amount";
    observed.scale->setZoom(0.5);
    // The upper limit is 100 / 20 = 5, so zoom 0.5 lies at (0.5 - 0.01) / (5 - 0.01). The content
    // is now 200 pixels, with 180 to scroll, and 190 once the view is 10.
    EXPECT_FLOAT_EQ(zoom->getValue().asFloat(), static_cast<float>(0.49 / 4.99));
    EXPECT_EQ(scroll->getMax().asInt(), 180);
    observed.scale->setViewSize(10);
    EXPECT_EQ(scroll->getMax().asInt(), 190);
    EXPECT_EQ(observed.log.entries,
              (std::vector<std::string>{"changed scroll=0", "changed scroll=30", "changed scroll=30"}));
}

TEST(ScaleTest, MovingTheScrollParameterScrollsTheScale) {
    auto normal = makeScale(100, false, 20);
    normal->getScrollParam()->setValue(Variant(25), true);
    EXPECT_EQ(normal->getOffset(), -25);
    auto reversed = makeScale(100, true, 20);
    reversed->getScrollParam()->setValue(Variant(25), true);
    EXPECT_EQ(reversed->getOffset(), 25);
}

TEST(ScaleTest, MovingTheZoomParameterKeepsTheMiddleValueInTheMiddle) {
    for (const bool isReversed : {false, true}) {
        SCOPED_TRACE(isReversed ? "reversed" : "normal");
        auto scale = makeScale(200, isReversed, 40, 1.0);
        scale->setOffset(isReversed ? 60 : -60);
        // Pixel 20 is the middle of the view of 40, the point around which the parameter zooms.
        const std::int32_t middle = scale->pixelToValue(20);
        scale->getZoomParam()->setValue(Variant(0.1), true);
        const double low = scale->getZoomLow();
        // The parameter works in float, so 0.1 is narrowed first to match in double. With the high
        // limit at 200 / 40 = 5 the zoom comes to about 0.509.
        EXPECT_DOUBLE_EQ(scale->getZoom(), low + static_cast<float>(0.1) * (scale->getZoomHigh() - low));
        EXPECT_NEAR(scale->pixelToValue(20), middle, 1);
    }
}

TEST(ScaleTest, DestroyedScaleLeavesItsParametersWithoutController) {
    auto scale = makeScale(100, false, 20);
    // These references keep the parameters alive after the scale. It has to clear their controller
    // pointers when it goes, or the setValue below would call into a destroyed object.
    ObjectRef<IParameter> zoom(scale->getZoomParam());
    ObjectRef<IParameter> scroll(scale->getScrollParam());
    scale = nullptr;
    EXPECT_EQ(zoom->getController(), nullptr);
    EXPECT_EQ(scroll->getController(), nullptr);
    scroll->setValue(Variant(5), true); // reaches no one
}

TEST(ScaleTest, CloneCopiesTheFieldsButNotTheParameters) {
    auto scale = makeScale(128, true, 30, 0.5, 40);
    scale->setOrientation(1);
    IParameter* zoom = scale->getZoomParam();
    ObjectRef<Object> copy = adoptRef(scale->clone());
    auto* cloned = unknown_cast<Scale>(copy->asUnknown());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->countValues(), 128);
    EXPECT_TRUE(cloned->isReversed());
    EXPECT_EQ(cloned->getOrientation(), 1);
    EXPECT_EQ(cloned->getViewSize(), 30);
    EXPECT_EQ(cloned->getZoom(), 0.5);
    EXPECT_EQ(cloned->getOffset(), 40);
    // The copy makes a parameter of its own, so destroying the copy must not detach the
    // original's.
    EXPECT_NE(cloned->getZoomParam(), zoom);
    // cloned is a plain pointer to this object and must not be used after this.
    copy = nullptr;
    EXPECT_EQ(zoom->getController(), static_cast<IParamListener*>(scale.get()));
}

TEST(ScaleTest, StoredStateRoundTrips) {
    for (const bool isReversed : {false, true}) {
        SCOPED_TRACE(isReversed ? "reversed" : "normal");
        auto scale = makeScale(100, isReversed, 20, 0.5);
        scale->setOffset(isReversed ? 45 : -45);
        auto stored = makeRef<Attributes>();
        scale->storeState(*stored);
        Variant zoomFactor, normalizedOffset;
        ASSERT_TRUE(stored->getAttribute(zoomFactor, "zoomFactor"));
        ASSERT_TRUE(stored->getAttribute(normalizedOffset, "normalizedOffset"));
        EXPECT_TRUE(zoomFactor.isFloat());
        // Zoom 0.5 makes 200 pixels, 180 of them beyond the view, and 45 / 180 = 0.25. The
        // fraction keeps the sign of the offset.
        EXPECT_FLOAT_EQ(normalizedOffset.asFloat(), isReversed ? 0.25f : -0.25f);

        // Count, direction and view size must match the stored scale, because the fractions give
        // the old zoom and offset only against the same limits.
        auto restored = makeScale(100, isReversed, 20);
        restored->restoreState(*stored);
        EXPECT_NEAR(restored->getZoom(), 0.5, 1e-6);
        EXPECT_EQ(restored->getOffset(), isReversed ? 45 : -45);
    }
}

TEST(ScaleTest, StoreWithoutScrollingRoomWritesZeroOffset) {
    // With 100 values in a view of 200 there is nothing to scroll, and dividing the offset by that
    // zero room would give NaN.
    auto scale = makeScale(100, false, 200);
    auto stored = makeRef<Attributes>();
    scale->storeState(*stored);
    Variant value;
    ASSERT_TRUE(stored->getAttribute(value, "normalizedOffset"));
    EXPECT_EQ(value.asDouble(), 0.0);
}

// fill writes the stored attributes of a case. What it leaves out must stay as it was on the
// scale.
struct RestoreCase {
    const char* what;
    std::function<void(Attributes&)> fill;
    double expectedZoom;
    std::int32_t expectedOffset;
};

class ScaleRestoreStateTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(ScaleRestoreStateTest, TakesOnlyUsableValues) {
    // Starts at zoom 1 and offset 10 of at most 80, so an ignored value shows as 1.0 and 10 in the
    // table.
    auto scale = makeScale(100, true, 20, 1.0, 10);
    auto stored = makeRef<Attributes>();
    GetParam().fill(*stored);
    scale->restoreState(*stored);
    EXPECT_NEAR(scale->getZoom(), GetParam().expectedZoom, 1e-6);
    EXPECT_EQ(scale->getOffset(), GetParam().expectedOffset);
    EXPECT_TRUE(std::isfinite(scale->getZoom()));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Fractions are clamped before use: an offset of 1.5 counts as 1 and gives 80. A zoom factor runs
// from 0.01 at 0 to 100 / 20 = 5 at 1, so 7 gives 5, where nothing is left to scroll. NaN and
// infinity are skipped, not clamped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleRestoreStateTest,
    ::testing::Values(
        RestoreCase{"nothing stored", [](Attributes&) {}, 1.0, 10},
        RestoreCase{"offset beyond one scrolls to the end",
                    [](Attributes& a) { Attributes::setFloatValue(a, "normalizedOffset", 1.5); }, 1.0, 80},
        RestoreCase{"integer offset", [](Attributes& a) { a.setAttribute("normalizedOffset", Variant(1)); },
                    1.0, 80},
        RestoreCase{"text offset reads zero",
                    [](Attributes& a) { a.setAttribute("normalizedOffset", Variant("half")); }, 1.0, 0},
        RestoreCase{"offset not a number is ignored",
                    [](Attributes& a) { Attributes::setFloatValue(a, "normalizedOffset", kNaN); }, 1.0, 10},
        RestoreCase{"zoom infinite is ignored",
                    [](Attributes& a) { Attributes::setFloatValue(a, "zoomFactor", kInfinity); }, 1.0, 10},
        RestoreCase{"zoom beyond one is the whole run",
                    [](Attributes& a) { Attributes::setFloatValue(a, "zoomFactor", 7.0); }, 5.0, 0},
        RestoreCase{"zoom below zero is zoom low",
                    [](Attributes& a) { Attributes::setFloatValue(a, "zoomFactor", -3.0); }, 0.01, 10},
        RestoreCase{"zoom then offset",
                    [](Attributes& a) {
                        // The zoom has to be applied first, whatever the order here. At 0.01 the
                        // content is 10000 pixels, 9980 beyond the view, and half of that is 4990;
                        // the old zoom would give half of 80.
                        Attributes::setFloatValue(a, "zoomFactor", 0.0);
                        Attributes::setFloatValue(a, "normalizedOffset", 0.5);
                    },
                    0.01, 4990}),
    test::CaseName());

TEST(ScaleTest, AScaleOfNoValuesNeverDividesByZero) {
    // With count 0 the high zoom limit, count / view size, is 0 and the last value, count - 1, is
    // -1. Neither may reach a result: the zoom stays above 0 and both mappings give 0.
    auto scale = makeScale(0, false, 1);
    // Stretching the content to fill the view would compute 0 / 300 and leave a zoom of 0.
    scale->setViewSize(300);
    EXPECT_GT(scale->getZoom(), 0.0);
    EXPECT_EQ(scale->getTotalPixels(), 0);
    EXPECT_EQ(scale->getMaxScroll(), 0);
    EXPECT_TRUE(std::isfinite(scale->getNormalizedZoom()));
    EXPECT_EQ(scale->pixelToValue(10), 0);
    EXPECT_EQ(scale->valueToPixel(10), 0);
    const ScaleZoomGesture gesture{5, scale.get(), 0, scale->getZoom()};
    scale->zoomAround(gesture, 5);
    EXPECT_TRUE(std::isfinite(scale->getZoom()));
    EXPECT_GT(scale->getZoom(), 0.0);
    EXPECT_TRUE(std::isfinite(scale->getZoomParam()->getValue().asDouble()));
    scale->getZoomParam()->setValue(Variant(0.5), true);
    EXPECT_GT(scale->getZoom(), 0.0);
    auto stored = makeRef<Attributes>();
    scale->storeState(*stored);
    scale->restoreState(*stored);
    EXPECT_EQ(scale->getOffset(), 0);
}

} // namespace
} // namespace tz
