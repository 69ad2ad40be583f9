/*
 * Builds an arrangement over a settings store and checks how its parts stay in step. The time
 * line, the data model's source and the time state share one time context, and the time format
 * parameter drives the ruler and the snapper together. Zoom and format pass from one run to the
 * next through the settings: initialize reads them and terminate writes them. The remaining tests
 * cover the number at the end of a section command and which commands count as handled.
 */
#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"
#include "app/show/TransportTimeState.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/Settings.h"
#include "framework/application/parameters/IParameter.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/snap/TimeSnapper.h"
#include "music/views/timeline/TimeLine.h"
#include "music/views/timeline/TimeRuler.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tz {
namespace {

// The settings are declared first and so outlive the arrangement, which is given a plain pointer
// to them. The destructor body runs before either member goes, so posted messages are delivered
// while the arrangement exists.
struct ArrangementFixture {
    ObjectRef<Settings> settings = makeRef<Settings>(String("test"));
    ObjectRef<ArrangementComponent> arrangement = makeRef<ArrangementComponent>(nullptr, settings.get());
    ~ArrangementFixture() { ZorvGetSignalHandler().pump(); }
    IParameter& timeFormat() {
        return *arrangement->findParameterByTag(ArrangementComponent::kTimeFormatTag);
    }
};

TEST(ArrangementComponent, MembersAsBuilt) {
    ArrangementFixture fixture;
    ArrangementComponent& arrangement = *fixture.arrangement;
    EXPECT_EQ(arrangement.getName().toUTF8(), "Arrangement");
    // 0.29296875 is 300 / 1024 and has an exact binary form, so plain equality is enough. This is
    // the zoom before initialize, which replaces it.
    EXPECT_EQ(arrangement.getTimeLine().getTimePerPixel(), 0.29296875);
    EXPECT_EQ(arrangement.getTimeLine().getRangeEnd(), 300);
    // Addresses are compared: a second context with equal contents would pass at first and then
    // drift apart when the tempo or position data changes.
    EXPECT_EQ(arrangement.getTimeLine().getContext(), &arrangement.getTimeState().getContext());
    ASSERT_NE(arrangement.getDataModel().getSource(), nullptr);
    EXPECT_EQ(&arrangement.getDataModel().getSource()->getTimeContext(),
              &arrangement.getTimeState().getContext());
    EXPECT_STREQ(fixture.timeFormat().getName().str(), "timeFormat");
    EXPECT_TRUE(fixture.timeFormat().hasFlag(IParameter::kStorable));
}

// The parameter's value is a choice, not the format itself: 1 gives format 2 and 0 gives format 0.
// The ruler and the snapper must agree after each change.
TEST(ArrangementComponent, TimeFormatDrivesRulerAndSnapperOnce) {
    ArrangementFixture fixture;
    ArrangementComponent& arrangement = *fixture.arrangement;
    TimeRuler& ruler = *arrangement.getTimeLine().getRuler(0);
    // Construction may already have updated the ticks, so the test compares against this count and
    // not against zero.
    const std::int32_t before = ruler.getTickUpdateCount();
    fixture.timeFormat().setValue(Variant(1), true);
    fixture.timeFormat().setValue(Variant(1), true);
    // The repeated value and this direct call both report a format already in use. The ticks must
    // not be worked out again, hence before + 1 below.
    arrangement.paramChanged(&fixture.timeFormat());
    EXPECT_EQ(ruler.getFormat(), 2);
    EXPECT_EQ(arrangement.getSnapper().getFormat(), 2);
    EXPECT_EQ(ruler.getTickUpdateCount(), before + 1);
    fixture.timeFormat().setValue(Variant(0), true);
    EXPECT_EQ(ruler.getFormat(), 0);
    EXPECT_EQ(arrangement.getSnapper().getFormat(), 0);
}

struct ZoomCase {
    const char* what;
    Variant stored; // empty: none stored
    double zoom;
};

class ArrangementZoomTest : public ::testing::TestWithParam<ZoomCase> {};

// The zoom comes from the "Arrangement" attributes under "timeLineZoomFactor". An unusable value
// gives 0.02, which differs from the zoom at construction, so the test can tell that initialize
// has set it.
TEST_P(ArrangementZoomTest, InitializeReadsTheStoredZoom) {
    const ZoomCase& c = GetParam();
    ArrangementFixture fixture;
    if (!c.stored.isEmpty())
        fixture.settings->getAttributes(String("Arrangement")).setAttribute("timeLineZoomFactor", c.stored);
    fixture.arrangement->initialize(nullptr);
    EXPECT_EQ(fixture.arrangement->getTimeLine().getTimePerPixel(), c.zoom);
    fixture.arrangement->terminate();
}

// An integer is as good as a double. Text, NaN, infinity, zero and negative numbers fall back to
// 0.02, since a time per pixel must be finite and above zero.
INSTANTIATE_TEST_SUITE_P(
    Settings, ArrangementZoomTest,
    ::testing::Values(ZoomCase{"missing", Variant(), 0.02}, ZoomCase{"double", Variant(0.5), 0.5},
                      ZoomCase{"integer", Variant(1), 1}, ZoomCase{"text", Variant("fast"), 0.02},
                      ZoomCase{"not a number", Variant(std::numeric_limits<double>::quiet_NaN()), 0.02},
                      ZoomCase{"infinite", Variant(std::numeric_limits<double>::infinity()), 0.02},
                      ZoomCase{"zero", Variant(0.0), 0.02}, ZoomCase{"negative", Variant(-3.0), 0.02}),
    test::CaseName());

// The first arrangement is released at the end of the inner block, so the second can know the
// values only through the settings.
TEST(ArrangementComponent, TerminateKeepsFormatAndZoomForTheNextRun) {
    ObjectRef<Settings> settings = makeRef<Settings>(String("test"));
    {
        auto first = makeRef<ArrangementComponent>(nullptr, settings.get());
        first->initialize(nullptr);
        first->findParameterByTag(ArrangementComponent::kTimeFormatTag)->setValue(Variant(1), true);
        // 0.125 is a power of two and survives storing exactly, which allows the equality check
        // below.
        first->getTimeLine().setZoom(0.125);
        first->terminate();
    }
    Variant zoom;
    ASSERT_TRUE(settings->getAttributes(String("Arrangement")).getAttribute(zoom, "timeLineZoomFactor"));
    EXPECT_TRUE(zoom.isFloat());
    auto second = makeRef<ArrangementComponent>(nullptr, settings.get());
    second->initialize(nullptr);
    EXPECT_EQ(second->getTimeLine().getTimePerPixel(), 0.125);
    EXPECT_EQ(second->findParameterByTag(ArrangementComponent::kTimeFormatTag)->getValue().asInt(), 1);
    // The restored choice has to reach the ruler too: value 1 in the parameter, format 2 in the
    // ruler.
    EXPECT_EQ(second->getTimeLine().getRuler(0)->getFormat(), 2);
    second->terminate();
    ZorvGetSignalHandler().pump();
}

struct NumberCase {
    const char* what;
    const char* suffix;
    std::int64_t number;
};

class SectionNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SectionNumberTest, ReadsLeadingDigits) {
    EXPECT_EQ(ArrangementComponent::parseSectionNumber(GetParam().suffix), GetParam().number);
}

// Reading stops at the first character that is no digit, so "12ab" gives 12. A number too large
// for 64 bits gives 0 rather than the nearest limit, while the largest one that fits is kept.
INSTANTIATE_TEST_SUITE_P(Suffixes, SectionNumberTest,
                         ::testing::Values(NumberCase{"one", "1", 1}, NumberCase{"trailing text", "12ab", 12},
                                           NumberCase{"negative", "-2", -2}, NumberCase{"no digits", "x", 0},
                                           NumberCase{"empty", "", 0},
                                           NumberCase{"25 digits overflow", "1234567890123456789012345", 0},
                                           NumberCase{"largest", "9223372036854775807", INT64_MAX}),
                         test::CaseName());

// The category and the name are checked in separate calls. A locate command counts as handled once
// its prefix matches, even when there is no section to go to; the text after the blank is the
// section's number.
TEST(ArrangementComponent, CommandsOfTheArranger) {
    ArrangementFixture fixture;
    ArrangementComponent& arrangement = *fixture.arrangement;
    CommandRequest request;
    request.category = "Arranger";
    EXPECT_TRUE(arrangement.checkCommandCategory(request));
    request.name = "Locate Arranger Section 2";
    request.checkOnly = true;
    EXPECT_TRUE(arrangement.interpretCommand(request)) << "check-only counts as handled";
    request.checkOnly = false;
    EXPECT_TRUE(arrangement.interpretCommand(request)) << "handled without sections or a client root";
    request.name = "Locate Arranger Section";
    EXPECT_FALSE(arrangement.interpretCommand(request)) << "the prefix needs its blank";
    request.name = "Goto Section";
    EXPECT_FALSE(arrangement.interpretCommand(request));
}

} // namespace
} // namespace tz
