/*
 * Drives a TimeSnapper through its base, mode, flags, providers, commands, settings and script
 * calls, and compares the resulting times. Snapping looks for a line of the current base; magnetic
 * mode also weighs the providers' proposals, and a post-processing provider may then change the
 * outcome. The returned flag tells whether the time was snapped. The fixture gives every test a
 * fresh context, time line and snapper. Musical values count quarters, so bar lines lie at 0, 4, 8
 * and so on, and the zoom decides how many pixels separate them.
 */
#include "music/views/snap/TimeSnapper.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "music/model/time/BoxedMediaTime.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/snap/QuantizeGrid.h"
#include "music/views/snap/SnapTimeProvider.h"
#include "music/views/timeline/TimeLine.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/Menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tz {
namespace {

/** Proposes one musical time. */
class FixedProvider : public SnapTimeProvider {
public:
    FixedProvider(double ppq) : SnapTimeProvider("fixed", String("Fixed"), "Snap Fixed"), ppq(ppq) {
        enabled = true;
    }
    // Answers with the same time whatever it is asked, in the context of the incoming time. A
    // non-null filter is recorded in asked, which lets a test tell that the snapper passed one
    // along.
    bool getSnapTime(MediaTime& result, const MediaTime& time, SnapFilter* filter) override {
        asked = filter != nullptr;
        result.setContext(time.getContext());
        result.setFormat(kMediaTimeMusical);
        result.setValue(ppq);
        return true;
    }
    double ppq;
    bool asked = false;
};

// Hands out one grid with its default settings. The grid is a member, so the returned pointer is
// valid only while the source lives.
class GridSource : public Implements<Object, QuantizeProvider> {
public:
    QuantizeGrid* getQuantizeGrid() override { return &grid; }
    QuantizeGrid grid;
};

class TimeSnapperTest : public ::testing::Test {
protected:
    MediaTime quarters(double value) const { return MediaTime(context.get(), kMediaTimeMusical, value); }
    /** As stored settings give it (a base outside the menu included). */
    void setBase(std::int32_t base) {
        // The current switch state goes in beside the base, so a preceding setSnapEnabled survives
        // the load.
        Attributes stored;
        stored.setAttribute("snapBase", Variant(base));
        stored.setAttribute("snapEnabled", Variant(snapper->isSnapEnabled() ? 1 : 0));
        snapper->load(Storage(stored));
    }

    ObjectRef<MediaTimeContext> context = makeRef<MediaTimeContext>();      // 4/4 at 120 bpm
    ObjectRef<TimeLine> line = makeRef<TimeLine>(context.get(), 300, 0.01); // a quarter is 50 pixels
    ObjectRef<TimeSnapper> snapper = makeRef<TimeSnapper>();
};

// One row of the table. Both times are in quarters; where the answer is false they are equal,
// since a refused snap must leave the time alone.
struct SnapCase {
    const char* what;
    std::int32_t base;
    std::int32_t mode;
    std::uint32_t flags;
    bool enabled;
    double timePerPixel;
    double from;
    double to;
    bool answer;
};

class SnapTimeTable : public TimeSnapperTest, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(SnapTimeTable, SnapsByBaseModeAndFlags) {
    const SnapCase& c = GetParam();
    auto source = makeRef<GridSource>();
    snapper->setQuantizeProvider(source->asUnknown());
    snapper->setSnapEnabled(c.enabled);
    setBase(c.base);
    line->setZoom(c.timePerPixel);
    MediaTime time = quarters(c.from);
    EXPECT_EQ(snapper->snapTime(time, *line, c.mode, c.flags), c.answer);
    EXPECT_DOUBLE_EQ(time.getValue(), c.to);
    // Detached by hand because source is released at the end of this body, while the fixture's
    // snapper lives on a little longer.
    snapper->setQuantizeProvider(nullptr);
}

constexpr std::uint32_t kForce = TimeSnapper::kForceSnap, kNever = TimeSnapper::kNeverSnap,
                        kInvert = TimeSnapper::kInvertEnabled;

INSTANTIATE_TEST_SUITE_P(
    Musical, SnapTimeTable,
    ::testing::Values(SnapCase{"off", 1, 0, 0, false, 0.01, 5, 5, false},
                      SnapCase{"off inverted", 1, 0, kInvert, false, 0.01, 5, 4, true},
                      SnapCase{"forced over never", 1, 0, kForce | kNever, false, 0.01, 5, 4, true},
                      SnapCase{"never", 1, 0, kNever, true, 0.01, 5, 5, false},
                      SnapCase{"bar lower", 1, 1, 0, true, 0.01, 7.9, 4, true},
                      SnapCase{"bar upper", 1, 2, 0, true, 0.01, 4.1, 8, true},
                      SnapCase{"bar lower on the upper line", 1, 1, 0, true, 0.01, 8, 8, true},
                      SnapCase{"bar midway goes up", 1, 0, 0, true, 0.01, 6, 8, true},
                      SnapCase{"adaptive bars when zoomed out", 0, 0, 0, true, 0.1, 5, 4, true},
                      SnapCase{"adaptive falls back to quantize", 0, 0, 0, true, 0.01, 5.3, 5, true},
                      SnapCase{"quantize", 2, 0, 0, true, 0.01, 5.6, 6, true},
                      SnapCase{"quantize lower", 2, 1, 0, true, 0.01, 5.6, 5, true},
                      SnapCase{"no grid base", 4, 0, 0, true, 0.01, 5.3, 5.3, false},
                      SnapCase{"stored base out of range", 9, 0, 0, true, 0.01, 5.3, 0, true}),
    test::CaseName());

TEST_F(TimeSnapperTest, QuantizeWithoutGridAnswersFalse) {
    snapper->setSnapEnabled(true);
    setBase(TimeSnapper::kQuantize);
    MediaTime time = quarters(5.3);
    EXPECT_FALSE(snapper->snapTime(time, *line, TimeSnapper::kNearest, 0));
    EXPECT_EQ(time.getValue(), 5.3);
}

TEST_F(TimeSnapperTest, SecondsAndFramesFollowTheirOwnGrids) {
    snapper->setSnapEnabled(true);
    snapper->setFormat(kMediaTimeSeconds);
    line->setZoom(1 / 24.0); // 1 s is 24 pixels, 5 s 120
    MediaTime time(context.get(), kMediaTimeSeconds, 0);
    // At 24 pixels a second the step is a whole second; at 100 pixels a second it drops to a
    // tenth, 10 pixels wide.
    EXPECT_EQ(snapper->getGridStep(time, *line, kMediaTimeSeconds), 1);
    line->setZoom(0.01);
    EXPECT_DOUBLE_EQ(snapper->getGridStep(time, *line, kMediaTimeSeconds), 0.1);
    time.setValue(1.234);
    snapper->snapTime(time, *line, TimeSnapper::kNearest, 0);
    EXPECT_DOUBLE_EQ(time.getValue(), 1.2);
    const double justBelow = 1.3 - 1e-13;
    time.setValue(justBelow);
    snapper->snapTime(time, *line, TimeSnapper::kNearest, 0);
    EXPECT_NEAR(time.getValue(), 1.3, 1e-12) << "within 1e-12 of a line: that line, not the next";

    // A frame lasts 1/25 = 0.04 s, so 1.03 is 25.75 frames and rounds to frame 26, which is 1.04
    // s.
    setBase(TimeSnapper::kFrames); // 25 frames per second
    time.setValue(1.03);
    snapper->snapTime(time, *line, TimeSnapper::kNearest, 0);
    EXPECT_DOUBLE_EQ(time.getValue(), 1.04);
}

TEST_F(TimeSnapperTest, MagneticTakesTheNearestWithinReachAndTheGridWinsTies) {
    snapper->setSnapEnabled(true);
    setBase(TimeSnapper::kBar);
    struct Case {
        double provider;
        double from;
        double to;
        bool answer;
    };
    // The bar line at 4 is 0.25 quarter or 12.5 pixels from 4.25, which is within reach. From 5 it
    // is 50 pixels away and the proposal at 20 is 750, so neither takes hold.
    const Case cases[] = {{4.45, 4.25, 4.45, true}, // 0.2 beat beats the bar line 0.25 away
                          {4.5, 4.25, 4, true},     // equally far: the grid line
                          {20, 5, 5, false}};       // the bar line is 50 pixels away
    for (const Case& c : cases) {
        auto provider = makeRef<FixedProvider>(c.provider);
        snapper->addProvider(provider.get());
        // addProvider takes over a reference instead of adding one. Without this retain the
        // ObjectRef and the snapper would both release the same one.
        provider->retain(); // the snapper's reference
        MediaTime time = quarters(c.from);
        EXPECT_EQ(snapper->snapTime(time, *line, TimeSnapper::kMagnetic, 0), c.answer) << c.provider;
        EXPECT_DOUBLE_EQ(time.getValue(), c.to) << c.provider;
        EXPECT_TRUE(provider->asked);
        // Providers stay with the snapper across rounds. Left enabled, the first one's 4.45 would
        // beat the bar line in the second round and spoil the tie under test.
        provider->enabled = false;
    }
    auto late = makeRef<FixedProvider>(4.3);
    late->retain();
    snapper->addProvider(late.get());
    MediaTime time = quarters(4.25);
    // The provider at 4.3 is just 0.05 away and would win over the bar line at 0.25, so the result
    // 4 shows that it was left out.
    EXPECT_TRUE(snapper->snapTime(time, *line, TimeSnapper::kMagnetic, TimeSnapper::kGridOnly));
    EXPECT_DOUBLE_EQ(time.getValue(), 4) << "grid only asks no provider";
}

TEST_F(TimeSnapperTest, APostProcessingProviderAdjustsTheResultLast) {
    snapper->setSnapEnabled(true);
    setBase(TimeSnapper::kBar);
    auto adjust = makeRef<FixedProvider>(4.5);
    adjust->postProcess = true;
    adjust->retain(); // the snapper's reference
    snapper->addProvider(adjust.get());
    MediaTime time = quarters(5);
    // The bar line is 50 pixels from 5, too far for magnetic mode, so the grid alone would answer
    // false. True and 4.5 come from the adjustment.
    EXPECT_TRUE(snapper->snapTime(time, *line, TimeSnapper::kMagnetic, 0)) << "the adjustment moved it";
    EXPECT_DOUBLE_EQ(time.getValue(), 4.5) << "not a candidate, but the final word";
    EXPECT_TRUE(adjust->asked);
    adjust->enabled = false;
    time.setValue(5);
    EXPECT_TRUE(snapper->snapTime(time, *line, TimeSnapper::kNearest, 0));
    EXPECT_DOUBLE_EQ(time.getValue(), 4) << "a disabled one ends the adjustment";
}

TEST_F(TimeSnapperTest, SnapToBarAbsorbsSmallDeviationsFirst) {
    struct Case {
        double from;
        std::int32_t mode;
        double to;
    };
    const Case cases[] = {{7.99995, 0, 8}, {6.3, 1, 4}, {4.1, 2, 8}, {4.0005, 2, 4}, {5, 0, 4}, {7, 0, 8}};
    for (const Case& c : cases) {
        MediaTime time = quarters(c.from);
        EXPECT_TRUE(TimeSnapper::snapToBar(time, c.mode));
        EXPECT_DOUBLE_EQ(time.getValue(), c.to) << c.from << " mode " << c.mode;
    }
}

TEST_F(TimeSnapperTest, ProviderCommandsFollowTheirDependencies) {
    SnapTimeProvider* grid = snapper->findProvider("gridSnapper");
    SnapTimeProvider* relative = snapper->findProvider("relativeSnapper");
    ASSERT_TRUE(grid && relative);
    EXPECT_EQ(snapper->getProvider(0), grid) << "priority -90 before -100";
    auto on = makeRef<Attributes>();
    on->setAttribute("State", Variant(1));
    auto off = makeRef<Attributes>();
    off->setAttribute("State", Variant(0));

    // Switched on directly, without a command, so that turning the grid off has a dependent to
    // take down.
    relative->enabled = true;
    EXPECT_TRUE(snapper->interpretCommand({"Edit", "Snap To Grid", false, off->asUnknown()}));
    EXPECT_FALSE(grid->enabled);
    EXPECT_FALSE(relative->enabled) << "what requires the grid goes off with it";
    EXPECT_TRUE(snapper->interpretCommand({"Edit", "Snap Relative Grid", false, on->asUnknown()}));
    EXPECT_TRUE(relative->enabled);
    EXPECT_TRUE(grid->enabled) << "the required provider comes on too";

    // The third field marks a mere check of the command: it answers true and leaves the switch
    // alone. The same command without it toggles.
    EXPECT_TRUE(snapper->interpretCommand({"Edit", "Toggle Snap", true, nullptr}));
    EXPECT_FALSE(snapper->isSnapEnabled()) << "a check changes nothing";
    EXPECT_TRUE(snapper->interpretCommand({"Edit", "Toggle Snap", false, nullptr}));
    EXPECT_TRUE(snapper->isSnapEnabled());
    EXPECT_TRUE(snapper->checkCommandCategory({"Edit", "", false, nullptr}));
    EXPECT_FALSE(snapper->checkCommandCategory({"View", "", false, nullptr}));
    EXPECT_FALSE(snapper->interpretCommand({"Edit", "Unknown", false, nullptr}));
}

TEST_F(TimeSnapperTest, TheBaseMenuGainsOneCheckedItemPerProvider) {
    auto menu = adoptRef(ZorvCreateMenu());
    auto* base = unknown_cast<MenuParam>(snapper->findParameterByTag(TimeSnapper::kSnapBaseTag));
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->countEntries(), 4);
    base->extendMenu(menu.get(), "snapBase");
    // A separator and the two built-in providers; the check marks follow their enabled states.
    ASSERT_EQ(menu->countItems(), 3);
    EXPECT_EQ(menu->getItem(0)->getKind(), IMenuItem::kSeparator);
    EXPECT_STREQ(menu->getItem(1)->getTitle(), "Snap To Grid");
    EXPECT_STREQ(menu->getItem(1)->getName(), "Snap To Grid");
    EXPECT_TRUE(menu->getItem(1)->isChecked());
    EXPECT_STREQ(menu->getItem(2)->getName(), "Snap Relative Grid");
    EXPECT_FALSE(menu->getItem(2)->isChecked());
}

TEST_F(TimeSnapperTest, SettingsRoundTripAndParameterChangesDirtyTheDocument) {
    test::ScopedObserver documents(lookupNamedSubject(TimeLine::kDocumentChannel, true));
    // The observer has to exist before this change. The switch and the base send one message each,
    // hence the two counted below.
    snapper->setSnapEnabled(true);
    snapper->findParameterByTag(TimeSnapper::kSnapBaseTag)->setValue(Variant(1), true);
    EXPECT_EQ(documents.messages().size(), 2u);
    Attributes saved;
    ASSERT_TRUE(snapper->save(Storage(saved)));
    Variant value;
    ASSERT_TRUE(saved.getAttribute(value, "snapBase"));
    EXPECT_EQ(value.asInt(), 1);
    ASSERT_TRUE(saved.getAttribute(value, "gridSnapper.enabled"));

    auto other = makeRef<TimeSnapper>();
    other->load(Storage(saved));
    EXPECT_TRUE(other->isSnapEnabled());
    EXPECT_EQ(other->getSnapBase(), 1);

    Attributes none;
    other->load(Storage(none));
    EXPECT_TRUE(other->isSnapEnabled()) << "kept without a key";
    EXPECT_EQ(other->getSnapBase(), 0) << "back to Adaptive";
    // The parameter must agree with getSnapBase, or the menu would go on showing base 1.
    EXPECT_EQ(other->findParameterByTag(TimeSnapper::kSnapBaseTag)->getValue().asInt(), 0);
}

TEST_F(TimeSnapperTest, QuantizeChangesAskToApplyOnlyOnTheQuantizeBase) {
    auto source = makeRef<GridSource>();
    snapper->setQuantizeProvider(source->asUnknown());
    test::ScopedObserver observer(snapper->asUnknown());
    Message changed(SnapProviderName::kQuantizeChanged, Variant(1));
    // The base is still Adaptive here, which does not pass the grid change on.
    source->signal(changed);
    EXPECT_TRUE(observer.messages().empty());
    // Setting the base sends nothing to the snapper's own observers, or the count below would be
    // above one.
    snapper->findParameterByTag(TimeSnapper::kSnapBaseTag)->setValue(Variant(2), true);
    source->signal(changed);
    ASSERT_EQ(observer.messages().size(), 1u);
    EXPECT_EQ(observer.messages()[0], "applyQuantize");
    snapper->setQuantizeProvider(nullptr);
}

TEST_F(TimeSnapperTest, ScriptsSnapAndWrongArgumentsEndWithoutResult) {
    snapper->setSnapEnabled(true);
    setBase(TimeSnapper::kBar);
    auto boxed = makeRef<BoxedMediaTime>(quarters(6.3));
    Variant time;
    time.setObject(boxed.get());
    Variant lineValue;
    lineValue.setObject(line.get());
    Variant result;
    // The arguments are the boxed time, the mode as a word and the time line. The snapped time is
    // written back into the box, while result carries just the flag.
    Message snap("snapTime", time, Variant("lower"), lineValue);
    ASSERT_TRUE(snapper->invokeMethod(result, snap));
    EXPECT_TRUE(result.asBool());
    EXPECT_DOUBLE_EQ(boxed->getTime().getValue(), 4);
    Message toBar("snapToBar", time, Variant("upper"));
    boxed->setTime(quarters(4.1));
    ASSERT_TRUE(snapper->invokeMethod(result, toBar));
    EXPECT_DOUBLE_EQ(boxed->getTime().getValue(), 8);

    // Emptied first because earlier calls used the same variant. A call with missing or wrong
    // arguments still counts as handled, so the empty result is the sole sign that nothing was
    // done.
    result.clear();
    Message noLine("snapTime", time, Variant("lower"));
    EXPECT_TRUE(snapper->invokeMethod(result, noLine));
    EXPECT_TRUE(result.isEmpty());
    Message noTime("snapToBar", Variant(3));
    EXPECT_TRUE(snapper->invokeMethod(result, noTime));
    EXPECT_TRUE(result.isEmpty());
}

TEST_F(TimeSnapperTest, ACloneHasItsOwnProvidersAndParameters) {
    snapper->setSnapEnabled(true);
    // Without a copy of its own a provider clones into a plain object, which the copy cannot ask.
    snapper->addProvider(new FixedProvider(4));
    ObjectRef<TimeSnapper> copy = adoptRef(static_cast<TimeSnapper*>(snapper->clone()));
    // The original holds three, the two built-in ones and the fixed one, which the copy drops.
    ASSERT_EQ(copy->countProviders(), 2);
    EXPECT_STREQ(copy->getProvider(0)->getName().str(), SnapProviderName::kGrid);
    EXPECT_STREQ(copy->getProvider(1)->getName().str(), SnapProviderName::kRelative);
    EXPECT_NE(copy->findProvider(SnapProviderName::kGrid), snapper->findProvider(SnapProviderName::kGrid));
    EXPECT_TRUE(copy->isSnapEnabled());
    EXPECT_NE(copy->findParameterByTag(TimeSnapper::kSnapEnabledTag),
              snapper->findParameterByTag(TimeSnapper::kSnapEnabledTag));
    Object* made = ClassList::instance().createObject("TimeSnapper");
    ASSERT_NE(made, nullptr);
    // createObject hands over a plain owned pointer, so the test releases it itself.
    made->release();
}

} // namespace
} // namespace tz
