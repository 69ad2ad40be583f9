// The meter display model: channel count and mask, meter parameters made through the plug-in manager,
// levels with pending and flush, clones, and listeners.
#include "audio/displays/meters/MeterDisplayModel.h"

#include "audio/displays/curves/testing/DisplayCurvesStarted.h"
#include "audio/displays/meters/LevelMeterDisplay.h"
#include "audio/displays/meters/LevelMeterScale.h"
#include "audio/displays/meters/MeterCurve.h"
#include "audio/displays/meters/MeterLevelParam.h"
#include "audio/displays/meters/MeterValueFormatter.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/IntParam.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

// Exercises the meter display model as its owner and its views use it. Parameters sit in rows by
// channel and are made on demand through the plug-in manager, whose FloatParam factory the fixture
// replaces to count or refuse creations. A level goes through the model into its parameter, marks
// the model as pending, and reaches listeners at the next flush. Range changes take effect on a
// stored parameter when it is installed again. Later tests cover clones, the comparison of values
// since the last look, and host levels that raise the peak hold.
std::string shown(const String& string) { return string.toUTF8(); }

// Keeps the kinds in the order received. The hook runs inside the notification, so a test can
// change the listener list while the model is walking through it. In these tests a flush sends
// kind 0 and a changed mask kind 1.
struct Recorder : IMeterListener {
    std::vector<std::int32_t> kinds;
    std::function<void()> onChange;
    virtual ~Recorder() = default;
    void meterModelChanged(std::int32_t kind) override {
        kinds.push_back(kind);
        if (onChange) onChange();
    }
};

/** Replaces the FloatParam factory by one that counts and may refuse; puts the real one back after. */
class MeterModel : public ::testing::Test {
protected:
    void SetUp() override {
        registerMeterClasses();
        // The real factory has to leave first, as the replacement is registered under the same
        // class ID.
        ZorvGetPlugInManager().unregisterFactory(FloatParam::kClassID);
        ZorvGetPlugInManager().registerFactory(FloatParam::kClassID, [this]() -> IUnknown* {
            // Counted before the refusal, so made holds attempts and not just parameters
            // delivered.
            ++made;
            if (refuse) return nullptr;
            return static_cast<IParameter*>(new FloatParam);
        });
    }
    void TearDown() override {
        // The replacement captures this fixture, so it must be gone before the fixture is
        // destroyed; otherwise the next FloatParam made by class ID would write to a dead counter.
        ZorvGetPlugInManager().unregisterFactory(FloatParam::kClassID);
        ZorvGetPlugInManager().registerFactory(
            FloatParam::kClassID, []() -> IUnknown* { return static_cast<IParameter*>(new FloatParam); });
    }

    int made = 0;
    bool refuse = false;
};

TEST_F(MeterModel, StartsWithTheDefaults) {
    MeterDisplayModel model;
    EXPECT_EQ(model.getFlags(), MeterDisplayModel::kShowLevel);
    EXPECT_EQ(model.getMinimum(), -60.0f);
    EXPECT_EQ(model.getMaximum(), 6.0f);
    EXPECT_EQ(model.getRange(), 66.0f);
    // One divided by the range of 66.
    EXPECT_EQ(model.getInverseRange(), 0.015151516f);
    EXPECT_EQ(model.getWarnLevel(), -6.0f);
    EXPECT_EQ(model.getClipLevel(), 0.0f);
    EXPECT_EQ(model.getChannelCount(), 0);
    EXPECT_EQ(model.getChannelMask(), 0u);
    EXPECT_EQ(model.getFormatter().getFloor(), -60.0f);
    // With -1 the formatter chooses the decimals by the size of the value.
    EXPECT_EQ(model.getFormatter().getDecimals(), -1);
    EXPECT_EQ(model.getController(), nullptr);
}

TEST_F(MeterModel, IsMadeByName) {
    ASSERT_NE(ClassList::instance().findByName("MeterDisplayModel"), nullptr);
    // A local that hides the fixture's counter of the same name. The caller owns the reference it
    // gets and releases it below.
    Object* made = ClassList::instance().createObject("MeterDisplayModel");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->canCast(MeterDisplayModel::typeInfo));
    made->release();
}

TEST_F(MeterModel, TheControlsAreDescribedAsUserControlsThatNothingMakesByName) {
    for (const char* name : {"LevelMeterDisplay", "LevelMeterScale"}) {
        SCOPED_TRACE(name);
        const ClassDescription* record = ClassList::instance().findByName(name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->getParent(), &UserControl::typeInfo);
        // The abstract flag goes with the null below: the record is found by name, yet creating
        // from it gives nothing.
        EXPECT_NE(record->getFlags() & ClassDescription::kAbstract, 0u);
        EXPECT_EQ(ClassList::instance().createObject(name), nullptr);
    }
    EXPECT_TRUE(LevelMeterDisplay::typeInfo.derivesFrom(UserControl::typeInfo));
    EXPECT_TRUE(LevelMeterScale::typeInfo.derivesFrom(UserControl::typeInfo));
}

TEST_F(MeterModel, CountShrinksKeepingParametersAndGrowsBackToThem) {
    MeterDisplayModel model;
    // A negative count is taken as zero.
    model.setChannelCount(-5);
    EXPECT_EQ(model.getChannelCount(), 0);
    model.setChannelCount(16);
    // getMeterObject makes a missing parameter, while peekMeterObject only looks. Setting the
    // count to 16 made none, which is why the creation count at the end is 1.
    IParameter* last = model.getMeterObject(1, 15);
    ASSERT_NE(last, nullptr);
    model.setChannelCount(2);
    EXPECT_EQ(model.getChannelCount(), 2);
    // The shrink hides the parameter but does not release it; growing back must return the same
    // pointer.
    EXPECT_EQ(model.peekMeterObject(1, 15), nullptr);
    EXPECT_EQ(model.getMeterObject(1, 15), nullptr); // outside: nothing made
    model.setChannelCount(16);
    EXPECT_EQ(model.peekMeterObject(1, 15), last);
    EXPECT_EQ(made, 1);
}

TEST_F(MeterModel, MaskRaisesTheCountNeverLowersItAndNotifiesOnlyOnChange) {
    MeterDisplayModel model;
    // Declared after the model and so destroyed before it, which is why the test takes it off the
    // list at its end.
    Recorder recorder;
    model.addListener(&recorder);
    model.setChannelCount(16);
    model.setFlag(MeterDisplayModel::kModelOrder, true);
    model.setChannelMask(0x7);
    // Three channels in the mask do not lower a count of 16, but the new mask does clear the model
    // order flag.
    EXPECT_EQ(model.getChannelCount(), 16);
    EXPECT_FALSE(model.hasFlag(MeterDisplayModel::kModelOrder));
    model.setChannelMask(0x7);
    // One entry covers everything so far: neither the count, the flag nor the repeated mask sent a
    // notification.
    EXPECT_EQ(recorder.kinds, std::vector<std::int32_t>{1});
    model.setChannelMask(0xFFFFFFFFu);
    EXPECT_EQ(model.getChannelCount(), 32);
    EXPECT_EQ(model.getStripCount(), 32);
    model.setFlag(MeterDisplayModel::kLoudness, true);
    // In loudness mode the strips no longer follow the channels, 32 of them here.
    EXPECT_EQ(model.getStripCount(), 2);
    model.removeListener(&recorder);
}

TEST_F(MeterModel, MeterObjectsGetCurveFormatterAndRange) {
    MeterDisplayModel model;
    model.setChannelCount(2);
    for (std::int32_t row = 0; row < MeterDisplayModel::kRowCount; ++row) {
        IParameter* parameter = model.getMeterObject(row, 1);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(model.getMeterObject(row, 1), parameter) << "made once";
        EXPECT_EQ(parameter->getCurve(), static_cast<IParamCurve*>(&model.getCurve()));
        // Rows 1 and 3 hold peaks and print with the model's formatter; rows 0 and 2 do not get
        // it.
        const bool holds = row == 1 || row == 3;
        EXPECT_EQ(parameter->getFormatter() == static_cast<IFormatter*>(&model.getFormatter()), holds) << row;
        EXPECT_EQ(parameter->getMin().asDouble(), -60.0);
        EXPECT_EQ(parameter->getMax().asDouble(), 6.0);
        // A new parameter starts at the minimum, not at zero.
        EXPECT_EQ(parameter->getValue().asDouble(), -60.0);
    }
    // One parameter for each of the four rows, though each was asked for twice.
    EXPECT_EQ(made, 4);
    EXPECT_EQ(model.getMeterObject(4, 0), nullptr);
    EXPECT_EQ(model.getMeterObject(-1, 0), nullptr);

    // The owner reconfigures the range and installs its parameters again.
    model.setRange(-144, 10);
    IParameter* level = model.getMeterObject(0, 1);
    // 3 lies inside both the old and the new range, so the -144 found afterwards comes from the
    // installation resetting the value and not from clamping.
    level->setValue(Variant(3.0), false);
    // This is the pointer the entry already holds. An entry that dropped its old parameter before
    // taking the new one could destroy it here.
    EXPECT_TRUE(model.setMeterObject(0, 1, level));
    EXPECT_EQ(level->getMin().asDouble(), -144.0);
    EXPECT_EQ(level->getMax().asDouble(), 10.0);
    EXPECT_EQ(level->getValue().asDouble(), -144.0);
    EXPECT_FALSE(model.setMeterObject(0, 2, level));
    // Null is a valid argument that empties the entry; false is for places outside the rows or the
    // count.
    EXPECT_TRUE(model.setMeterObject(0, 1, nullptr));
    EXPECT_EQ(model.peekMeterObject(0, 1), nullptr);
}

TEST_F(MeterModel, HostParametersKeepTheirOwnCurveAndFormatter) {
    MeterDisplayModel model;
    model.setChannelCount(1);
    auto own = makeRef<FloatParam>();
    // A curve without a model, just to be told apart from the model's own.
    auto ownCurve = makeRef<MeterCurve>(nullptr);
    own->setCurve(ownCurve.get());
    ASSERT_TRUE(model.setMeterObject(1, 0, own.get()));
    EXPECT_EQ(own->getCurve(), static_cast<IParamCurve*>(ownCurve.get()));
    // The test set a curve but no formatter, so the hold row supplies the model's formatter while
    // the curve stays.
    EXPECT_EQ(own->getFormatter(), static_cast<IFormatter*>(&model.getFormatter()));
}

TEST_F(MeterModel, RefusedCreationLeavesTheEntryEmpty) {
    MeterDisplayModel model;
    model.setChannelCount(1);
    refuse = true;
    EXPECT_EQ(model.getMeterObject(0, 0), nullptr);
    EXPECT_EQ(model.peekMeterObject(0, 0), nullptr);
    // Without a parameter there is nothing to write, so no change is reported; the two getters
    // below answer -1 for the empty entry.
    EXPECT_FALSE(model.setLevel(0, 0, -3));
    EXPECT_EQ(model.getHoldValue(0), -1.0);
    EXPECT_EQ(model.getPosition(0, 0), -1.0);
}

TEST_F(MeterModel, SetLevelConstrainsAndFlushNotifiesOnce) {
    MeterDisplayModel model;
    Recorder recorder;
    model.addListener(&recorder);
    model.setChannelCount(2);
    model.getMeterObject(0, 0);
    model.getMeterObject(1, 0);

    // The new parameter already stands at -60, so nothing changes, the pending flag stays off and
    // the flush has nothing to send.
    EXPECT_FALSE(model.setLevel(0, 0, -60)) << "the value it holds";
    EXPECT_FALSE(model.hasFlag(MeterDisplayModel::kPending));
    model.flushChanges();
    EXPECT_TRUE(recorder.kinds.empty());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        // Limited to -60 and 6, with NaN going to the minimum. The order matters: each stored
        // value differs from the one before it, so a write that was ignored would show. NaN
        // follows -3 for that reason.
        double stored;
    } cases[] = {{-12, -12}, {20, 6}, {-200, -60}, {inf, 6}, {-inf, -60}, {-3, -3}, {nan, -60}};
    for (const auto& c : cases) {
        model.setLevel(0, 0, c.in);
        EXPECT_EQ(model.peekMeterObject(0, 0)->getValue().asDouble(), c.stored) << c.in;
    }
    EXPECT_TRUE(model.setLevel(1, 0, -6));
    EXPECT_EQ(model.getHoldValue(0), -6.0);
    EXPECT_TRUE(model.hasFlag(MeterDisplayModel::kPending));
    model.flushChanges();
    // The first flush clears the pending flag, so the second sends nothing. The many levels set
    // before arrive as a single notification of kind 0.
    model.flushChanges();
    EXPECT_EQ(recorder.kinds, std::vector<std::int32_t>{0});
    // Channel 5 is outside the count of 2, and row 7 is outside the four rows; both are refused
    // without a change.
    EXPECT_FALSE(model.setLevel(0, 5, -6));
    EXPECT_FALSE(model.setLevel(7, 0, -6));
    model.removeListener(&recorder);
}

TEST_F(MeterModel, OtherParameterClassesTakeTheGenericPath) {
    MeterDisplayModel model;
    model.setChannelCount(1);
    auto whole = makeRef<IntParam>();
    ASSERT_TRUE(model.setMeterObject(0, 0, whole.get()));
    EXPECT_EQ(whole->getValue().asInt(), -60);
    EXPECT_TRUE(model.setLevel(0, 0, -12.0));
    EXPECT_EQ(whole->getValue().asInt(), -12);
    // The same level again is no change on this path either, just as with a FloatParam.
    EXPECT_FALSE(model.setLevel(0, 0, -12.0));
    EXPECT_TRUE(model.setLevel(0, 0, 100.0));
    EXPECT_EQ(whole->getValue().asInt(), 6);
    // Replacing a FloatParam by another class leaves no stale fast entry behind.
    auto real = makeRef<FloatParam>();
    ASSERT_TRUE(model.setMeterObject(0, 0, real.get()));
    ASSERT_TRUE(model.setMeterObject(0, 0, whole.get()));
    EXPECT_TRUE(model.setLevel(0, 0, -30.0));
    EXPECT_EQ(whole->getValue().asInt(), -30);
    // Still at the minimum it got when installed: the -30 went to its replacement only. The test's
    // own reference keeps it alive to be read.
    EXPECT_EQ(real->getDoubleValue(), -60.0);
}

TEST_F(MeterModel, PositionFollowsTheCurve) {
    MeterDisplayModel model;
    model.setChannelCount(1);
    model.getMeterObject(0, 0);
    model.setLevel(0, 0, -27);
    // Without the extended flag the scale is linear: (-27 + 60) / 66 = 0.5.
    EXPECT_NEAR(model.getPosition(0, 0), 0.5, 1e-6);
    model.setFlags(MeterDisplayModel::kExtendedScale);
    model.setRange(-144, 10);
    // Installing the same parameter again gives it the new range, and with it room for values
    // below -60.
    model.setMeterObject(0, 0, model.peekMeterObject(0, 0));
    model.setLevel(0, 0, -10);
    EXPECT_NEAR(model.getPosition(0, 0), 0.52, 1e-6);
    model.setLevel(0, 0, -60);
    // A linear scale would put -60 at 84 / 154, about 0.545; the extended table gives it 0.04.
    EXPECT_NEAR(model.getPosition(0, 0), 0.04, 1e-6);
}

TEST_F(MeterModel, HoldsPrintWithTheModelsFormatter) {
    MeterDisplayModel model;
    model.setChannelCount(1);
    IParameter* hold = model.getMeterObject(1, 0);
    const struct {
        double value;
        const char* text;
    } cases[] = {{-6, "-6.00"}, {-24, "-24.0"}, {-60, "-\xE2\x88\x9E"}};
    for (const auto& c : cases) {
        String out;
        // Formats the value passed in; the parameter's own value is not set here. The model's
        // floor of -60 decides where minus infinity starts.
        hold->toString(out, Variant(c.value));
        EXPECT_EQ(shown(out), c.text);
    }
}

TEST_F(MeterModel, CloneHasItsOwnCurveAndNoListenersAndOutlivesItsSource) {
    Recorder recorder;
    // Made with new because the test must end its life by release while the clone lives on.
    auto* source = new MeterDisplayModel;
    source->addListener(&recorder);
    source->setChannelCount(2);
    source->setChannelMask(0x3);
    source->setFlags(MeterDisplayModel::kExtendedScale);
    source->setRange(-144, 10);
    source->getMeterObject(0, 0);
    source->setLevel(0, 0, -10);

    auto* copy = static_cast<MeterDisplayModel*>(source->clone());
    EXPECT_NE(&copy->getCurve(), &source->getCurve());
    EXPECT_NE(copy->peekMeterObject(0, 0), source->peekMeterObject(0, 0)) << "a value of its own";
    EXPECT_EQ(copy->getChannelMask(), 0x3u);
    EXPECT_EQ(copy->getMinimum(), -144.0f);
    EXPECT_EQ(copy->getFormatter().getFloor(), source->getFormatter().getFloor());
    // The mask set on the source has left an entry here, which would hide whether the clone's
    // notification arrives.
    recorder.kinds.clear();
    copy->notifyListeners(2);
    EXPECT_TRUE(recorder.kinds.empty()) << "the source's listeners are not the copy's";

    source->removeListener(&recorder);
    // From here the clone must manage without its source: a curve or parameter that still pointed
    // to the old model would be read after its end.
    source->release();
    EXPECT_NEAR(copy->getPosition(0, 0), 0.52, 1e-6);
    EXPECT_TRUE(copy->setLevel(0, 0, -60));
    EXPECT_NEAR(copy->getPosition(0, 0), 0.04, 1e-6);
    std::int32_t count = copy->getCurve().countTicks(2);
    // The nine marks of the extended set need the flag and the range of -144 to 10, so the clone's
    // curve must read both from the clone.
    EXPECT_EQ(count, 9);
    copy->release();
}

// A clone reconfigured apart from its source (or the source apart from its clone), its values installed
// again as the owner does after every range change, draws and prints by its own scale, and leaves the other
// model's values in theirs.
TEST_F(MeterModel, ModelsReconfiguredApartAfterACloneKeepTheirOwnScales) {
    struct Case {
        const char* what;
        bool reconfigureClone;
    };
    for (const Case& c : {Case{"the clone reconfigured", true}, Case{"the source reconfigured", false}}) {
        SCOPED_TRACE(c.what);
        auto source = makeRef<MeterDisplayModel>();
        source->setChannelCount(1);
        source->getMeterObject(MeterDisplayModel::kLevelRow, 0);
        source->getMeterObject(MeterDisplayModel::kPeakHoldRow, 0);
        ASSERT_TRUE(source->setLevel(MeterDisplayModel::kLevelRow, 0, -20));
        auto copy = adoptRef(static_cast<MeterDisplayModel*>(source->clone()));
        EXPECT_EQ(copy->peekMeterObject(MeterDisplayModel::kLevelRow, 0)->getValue().asDouble(), -20.0);
        // Both directions run the same steps: wide is the model that changes its scale, and kept
        // must notice nothing of it.
        MeterDisplayModel& wide = c.reconfigureClone ? *copy : *source;
        MeterDisplayModel& kept = c.reconfigureClone ? *source : *copy;
        wide.setFlags(MeterDisplayModel::kExtendedScale);
        wide.setRange(-144, 10);
        // The floor is set beside the range. At -60 it would turn the hold of -100 below into
        // minus infinity.
        wide.getFormatter().setFloor(-144);
        // Installing the entries again brings in the new limits and resets their values, so the
        // levels are set only after this loop.
        for (std::int32_t row : {MeterDisplayModel::kLevelRow, MeterDisplayModel::kPeakHoldRow})
            ASSERT_TRUE(wide.setMeterObject(row, 0, wide.peekMeterObject(row, 0)));

        ASSERT_TRUE(wide.setLevel(MeterDisplayModel::kLevelRow, 0, -10));
        EXPECT_NEAR(wide.getPosition(MeterDisplayModel::kLevelRow, 0), 0.52, 1e-6);
        ASSERT_TRUE(wide.setLevel(MeterDisplayModel::kLevelRow, 0, -60));
        EXPECT_NEAR(wide.getPosition(MeterDisplayModel::kLevelRow, 0), 0.04, 1e-6);
        ASSERT_TRUE(wide.setLevel(MeterDisplayModel::kPeakHoldRow, 0, -100));
        String out;
        wide.peekMeterObject(MeterDisplayModel::kPeakHoldRow, 0)->getString(out);
        // Size 100 or more prints without decimals.
        EXPECT_EQ(shown(out), "-100");

        const IParameter* other = kept.peekMeterObject(MeterDisplayModel::kLevelRow, 0);
        EXPECT_EQ(other->getMin().asDouble(), -60.0);
        EXPECT_EQ(other->getMax().asDouble(), 6.0);
        // The value from before the clone was made: neither the other model's new range nor its
        // reset to the minimum may reach this parameter.
        EXPECT_EQ(other->getValue().asDouble(), -20.0);
        ASSERT_TRUE(kept.setLevel(MeterDisplayModel::kLevelRow, 0, -27));
        EXPECT_NEAR(kept.getPosition(MeterDisplayModel::kLevelRow, 0), 0.5, 1e-6); // linear over -60..6
    }
}

TEST_F(MeterModel, CloneGoingFirstLeavesTheSourceWhole) {
    MeterDisplayModel source;
    source.setChannelCount(1);
    source.getMeterObject(1, 0);
    auto* copy = static_cast<MeterDisplayModel*>(source.clone());
    // Ends the clone while the source still uses its own curve, formatter and parameters; a part
    // shared without its own reference would be gone for the calls below.
    copy->release();
    EXPECT_TRUE(source.setLevel(1, 0, -6));
    String out;
    source.peekMeterObject(1, 0)->getString(out);
    EXPECT_EQ(shown(out), "-6.00");
}

TEST_F(MeterModel, ListenerMayRemoveItselfWhileNotified) {
    MeterDisplayModel model;
    Recorder first, second, third;
    // Taking out the current listener must not make the walk skip the second one, which moves up
    // in the list.
    first.onChange = [&] { model.removeListener(&first); };
    second.onChange = [&] { model.removeListener(&third); };
    model.addListener(&first);
    model.addListener(&second);
    model.addListener(&third);
    model.notifyListeners(2);
    EXPECT_EQ(first.kinds.size(), 1u);
    EXPECT_EQ(second.kinds.size(), 1u);
    EXPECT_TRUE(third.kinds.empty()) << "removed before its turn";
    // The second listener's hook removes the third during the same walk, so the walk must not run
    // on a list copied beforehand without checking it again. The hook repeats the removal in the
    // next round, where the third is already unknown.
    model.notifyListeners(0);
    EXPECT_EQ(first.kinds.size(), 1u);
    EXPECT_EQ(second.kinds.size(), 2u);
    model.removeListener(&second);
    model.removeListener(&second); // unknown: ignored
    model.notifyListeners(0);
    EXPECT_EQ(second.kinds.size(), 2u);
}

// ---- the owner's idle comparison ---------------------------------------------------------------------

/** How a value reaches a model between two idle comparisons. */
struct IdleChangeCase {
    const char* what;
    // Returns the parameter to watch, which the model must hold by itself once the function has
    // returned.
    std::function<IParameter*(MeterDisplayModel&)> install; // the entry compared
    // Gets both the model and the parameter, so a case can write through the model or past it.
    std::function<void(MeterDisplayModel&, IParameter&)> change;
};

// MeterModel already derives from the gtest base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class IdleComparison : public MeterModel, public ::testing::WithParamInterface<IdleChangeCase> {};

TEST_P(IdleComparison, SeesEachChangeOnceAndKeepsTheValueSeen) {
    MeterDisplayModel model;
    model.setChannelCount(2);
    IParameter* watched = GetParam().install(model);
    ASSERT_NE(watched, nullptr);
    EXPECT_TRUE(model.takeChangedValues()) << "the first look sees values not seen before";
    EXPECT_FALSE(model.takeChangedValues());
    GetParam().change(model, *watched);
    // Must also hold when the parameter was written directly: the model compares the values
    // themselves and does not rely on having been told.
    EXPECT_TRUE(model.takeChangedValues());
    EXPECT_FALSE(model.takeChangedValues()) << "seen once";
    // The loudness case fills no entry at row 1, channel 1, so its last value is read from the
    // loudness place instead.
    if (!model.getLoudness(MeterDisplayModel::kMomentary)) {
        EXPECT_EQ(model.getLastValue(1, 1).asDouble(), -12.0);
        // No parameter was made for this entry. Its last value is empty and reads as 0, not as the
        // minimum of -60.
        EXPECT_EQ(model.getLastValue(0, 0).asDouble(), 0.0) << "never seen: empty";
    } else {
        EXPECT_EQ(model.getLoudnessLast(MeterDisplayModel::kMomentary).asDouble(), -12.0);
    }
}

const IdleChangeCase kIdleChangeCases[] = {
    {"a level set through the model", [](MeterDisplayModel& m) { return m.getMeterObject(1, 1); },
     [](MeterDisplayModel& m, IParameter&) { m.setLevel(1, 1, -12.0); }},
    {"a level set on its parameter", [](MeterDisplayModel& m) { return m.getMeterObject(1, 1); },
     [](MeterDisplayModel&, IParameter& p) { p.setValue(Variant(-12.0), false); }},
    {"a level of another parameter class",
     [](MeterDisplayModel& m) {
         // This local reference ends with the function; the entry keeps the parameter alive for
         // the test.
         auto whole = makeRef<IntParam>();
         m.setMeterObject(1, 1, whole.get());
         return m.peekMeterObject(1, 1);
     },
     [](MeterDisplayModel& m, IParameter&) { m.setLevel(1, 1, -12.0); }},
    {"a loudness value",
     [](MeterDisplayModel& m) {
         auto momentary = makeRef<FloatParam>();
         // The range has to reach down to the -12 written later.
         momentary->setMin(Variant(-60.0));
         m.setLoudness(MeterDisplayModel::kMomentary, momentary.get());
         return m.getLoudness(MeterDisplayModel::kMomentary);
     },
     [](MeterDisplayModel&, IParameter& p) { p.setValue(Variant(-12.0), false); }},
};

INSTANTIATE_TEST_SUITE_P(Table, IdleComparison, ::testing::ValuesIn(kIdleChangeCases), test::CaseName());

TEST_F(MeterModel, ValuesSeenSurviveChangesOfTheEntriesAndTheCount) {
    MeterDisplayModel model;
    model.setChannelCount(2);
    model.getMeterObject(0, 0);
    model.getMeterObject(1, 0);
    model.setLevel(0, 0, -20.0);
    ASSERT_TRUE(model.takeChangedValues());
    model.getMeterObject(0, 1); // a new entry: only it is new to the comparison
    EXPECT_TRUE(model.takeChangedValues());
    EXPECT_FALSE(model.takeChangedValues());
    model.setChannelCount(1);
    model.setChannelCount(2);
    EXPECT_FALSE(model.takeChangedValues()) << "a shrink and regrow changes no value";
    EXPECT_EQ(model.getLastValue(0, 0).asDouble(), -20.0);
    // The parameter still holds -20, so the -30 noted here makes the next look report a change and
    // put -20 back as the value seen.
    model.setLastValue(0, 0, Variant(-30.0)); // the owner's word wins over the value seen
    EXPECT_TRUE(model.takeChangedValues());
    EXPECT_EQ(model.getLastValue(0, 0).asDouble(), -20.0);
    auto* copy = static_cast<MeterDisplayModel*>(model.clone());
    EXPECT_FALSE(copy->takeChangedValues()) << "a clone has seen what its source saw";
    copy->release();
}

TEST_F(MeterModel, LoudnessIsComparedWhileAnyIsSet) {
    MeterDisplayModel model;
    auto momentary = makeRef<FloatParam>();
    auto shortTerm = makeRef<FloatParam>();
    model.setLoudness(MeterDisplayModel::kMomentary, momentary.get());
    // Setting, repeating and clearing must leave exactly one place filled, the short-term one. If
    // the model counted the repeated clearing as well, it could reach zero and stop comparing that
    // value.
    model.setLoudness(MeterDisplayModel::kMomentary, momentary.get()); // again: still one
    model.setLoudness(MeterDisplayModel::kShortTerm, shortTerm.get());
    model.setLoudness(MeterDisplayModel::kMomentary, nullptr);
    model.setLoudness(MeterDisplayModel::kMomentary, nullptr); // an empty place emptied again
    EXPECT_TRUE(model.takeChangedValues());
    shortTerm->setValue(Variant(12.0), false);
    EXPECT_TRUE(model.takeChangedValues()) << "the short-term value is still set";
    auto* copy = static_cast<MeterDisplayModel*>(model.clone());
    // The source has not looked since this write, so the 14 is still unseen there when its place
    // is emptied.
    shortTerm->setValue(Variant(14.0), false);
    EXPECT_TRUE(copy->takeChangedValues()) << "the clone compares it too";
    copy->release();
    model.setLoudness(MeterDisplayModel::kShortTerm, nullptr);
    // With no loudness value set there is nothing to compare, so neither the unseen 14 nor the
    // removal itself counts as a change.
    EXPECT_FALSE(model.takeChangedValues());
}

/** A host level: the level, and the peak hold when the level exceeds it. */
struct HostLevelCase {
    const char* what;
    double holdBefore;
    // The level passed in, which may lie outside the range; the two fields below hold the values
    // after limiting.
    double level;
    double levelAfter;
    double holdAfter;
    // Expected both as the return value and as the pending flag, and true as soon as the level
    // moves, even if the hold stays.
    bool changed;
};

class HostLevels : public MeterModel, public ::testing::WithParamInterface<HostLevelCase> {};

TEST_P(HostLevels, RaiseTheHoldOnlyWhenExceeded) {
    const HostLevelCase& c = GetParam();
    // 0: both entries FloatParams; 1: the hold of another class; 2: both level parameters.
    for (int plainHold : {0, 1, 2}) {
        MeterDisplayModel model;
        model.setChannelCount(1);
        if (plainHold == 2) {
            for (std::int32_t row : {0, 1}) {
                auto level = makeRef<MeterLevelParam>();
                model.setMeterObject(row, 0, level.get());
            }
        } else {
            model.getMeterObject(0, 0);
        }
        if (plainHold == 0) {
            model.getMeterObject(1, 0);
        } else if (plainHold == 1) {
            // The table has whole decibels only, so an IntParam can hold its values exactly.
            auto whole = makeRef<IntParam>();
            model.setMeterObject(1, 0, whole.get());
        }
        model.setLevel(1, 0, c.holdBefore);
        // Setting up the hold may already have raised the flag; cleared here, it answers for the
        // call under test alone.
        model.setFlag(MeterDisplayModel::kPending, false);
        EXPECT_EQ(model.setLevelAndHold(0, c.level), c.changed) << plainHold;
        EXPECT_EQ(model.peekMeterObject(0, 0)->getValue().asDouble(), c.levelAfter) << plainHold;
        EXPECT_EQ(model.getHoldValue(0), c.holdAfter) << plainHold;
        EXPECT_EQ(model.hasFlag(MeterDisplayModel::kPending), c.changed) << plainHold;
    }
}

// The level starts at the floor of -60. At the hold, it moves from -60 to -6 and counts as changed
// while the hold stays at -6. A level of 30 is limited to 6 first, and the hold follows to 6. A
// level of -100 becomes the -60 already there, so nothing changes.
const HostLevelCase kHostLevelCases[] = {
    {"below the hold", -6, -20, -20, -6, true},
    {"at the hold", -6, -6, -6, -6, true},
    {"above the hold", -6, -3, -3, -3, true},
    {"above the range", -6, 30, 6, 6, true},
    {"unchanged at the floor", -60, -60, -60, -60, false},
    {"below the floor", -60, -100, -60, -60, false},
};

INSTANTIATE_TEST_SUITE_P(Table, HostLevels, ::testing::ValuesIn(kHostLevelCases), test::CaseName());

TEST_F(MeterModel, HostLevelsWithoutAHoldEntrySetTheLevelOnly) {
    MeterDisplayModel model;
    model.setChannelCount(2);
    model.getMeterObject(0, 0);
    EXPECT_TRUE(model.setLevelAndHold(0, -10));
    // The call did not make the missing hold parameter; -1 is the answer for an empty entry.
    EXPECT_EQ(model.getHoldValue(0), -1.0);
    EXPECT_FALSE(model.setLevelAndHold(1, -10)) << "no entry at all";
    EXPECT_FALSE(model.setLevelAndHold(2, -10)) << "outside the count";
}

TEST_F(MeterModel, EveryChannelTakesLevelsAlikeAndReplacedEntriesAreLeftAlone) {
    MeterDisplayModel model;
    model.setChannelCount(6);
    for (std::int32_t c = 0; c < 6; ++c) {
        ObjectRef<IParameter> replaced(model.getMeterObject(0, c));
        ASSERT_TRUE(replaced);
        // A different level for each channel, -1 to -6, so a write that lands in another channel's
        // parameter shows.
        EXPECT_TRUE(model.setLevel(0, c, -1.0 - c)) << c;
        EXPECT_EQ(replaced->getValue().asDouble(), -1.0 - c) << c;
        // Emptied: the old parameter is released by the row and must not be written again.
        ASSERT_TRUE(model.setMeterObject(0, c, nullptr));
        // Gives up the test's own reference too. A pointer the model still kept for quick access
        // would now lead to a destroyed parameter.
        replaced = nullptr;
        EXPECT_FALSE(model.setLevel(0, c, -20.0)) << c;
        EXPECT_FALSE(model.setLevelAndHold(c, -20.0)) << c;
        // Another class in its place takes the generic path.
        auto whole = makeRef<IntParam>();
        ASSERT_TRUE(model.setMeterObject(0, c, whole.get()));
        EXPECT_TRUE(model.setLevel(0, c, -20.0)) << c;
        EXPECT_EQ(whole->getValue().asInt(), -20) << c;
    }
    model.setChannelCount(1);
    // The IntParam set to -20 is still stored at channel 1, but the count decides whether it can
    // be written. Once the count is 2 again, -10 is a change.
    EXPECT_FALSE(model.setLevel(0, 1, -10.0)) << "outside the count, though stored";
    model.setChannelCount(2);
    EXPECT_TRUE(model.setLevel(0, 1, -10.0)) << "inside again";
}

TEST_F(MeterModel, MaskChannelCountFollowsTheMask) {
    MeterDisplayModel model;
    for (const auto& [mask, count] :
         {std::pair{0x0u, 0}, {0x1u, 1}, {0x3u, 2}, {0x63Fu, 8}, {0xFFFFFFFFu, 32}}) {
        model.setChannelMask(mask);
        EXPECT_EQ(model.getMaskChannelCount(), count) << mask;
        auto* copy = static_cast<MeterDisplayModel*>(model.clone());
        // The clone must carry the count along with the mask, as no mask is set on it here.
        EXPECT_EQ(copy->getMaskChannelCount(), count) << mask;
        copy->release();
    }
}

} // namespace
} // namespace tz
