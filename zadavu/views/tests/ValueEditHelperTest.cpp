/*
 * Checks how long a ValueEditHelper counts as editing a parameter and what it lets go of when the
 * edit ends. The fixture advances a fake clock and runs single GUI passes, in which the helper's
 * timer compares the time with its deadline. An edit starts with a first hold, a change of the
 * value moves the deadline to 1000 ms after that change, and the edit ends in a pass later than
 * the deadline if automatic ending is allowed. The owner may also end it directly or set the
 * fields itself.
 */
#include "zadavu/views/ValueEditHelper.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/AliasParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/IntParam.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {
namespace {

/** Reads "isValueEditing" whenever the helper signals "propertyChanged". */
class EditingProbe : public Object {
public:
    // Holds a plain reference that does not keep the helper alive, so the probe is detached before
    // the helper is released.
    explicit EditingProbe(ValueEditHelper& helper) : helper(helper) {}
    // Reads the property inside the notification, which shows the state an observer finds at that
    // moment and not the one left after the pass.
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() != MessageID::kPropertyChanged) return;
        Variant value;
        helper.getProperty(value, ValueEditHelper::kIsValueEditing);
        seen.push_back(value.asBool());
    }
    ValueEditHelper& helper;
    std::vector<bool> seen;
};

struct ValueEditFixture : GUITest {
    void SetUp() override {
        GUITest::SetUp();
        // The range must hold the values the tests set, such as 42.
        volume->setMax(Variant(100));
        probe = makeRef<EditingProbe>(*helper);
        helper->addObserver(probe.get());
    }
    void TearDown() override {
        helper->removeObserver(probe.get());
        helper.reset();
        GUITest::TearDown();
    }
    /** Time passes by ms, then one pass runs (an idle pass when kIdleInterval has passed since the last). */
    void idle(std::int64_t ms) {
        // The clock moves first and one pass follows, however long the time: idle(60000) gives the
        // timer a single chance to end the edit.
        clock.advance(ms);
        gui.runPass();
    }
    bool editing() const {
        Variant value;
        EXPECT_TRUE(helper->getProperty(value, ValueEditHelper::kIsValueEditing));
        return value.asBool();
    }

    FakeClock clock;
    ObjectRef<ValueEditHelper> helper = makeRef<ValueEditHelper>();
    ObjectRef<IntParam> volume = makeRef<IntParam>(MutableCString("volume"));
    ObjectRef<EditingProbe> probe;
};

TEST_F(ValueEditFixture, StartsIdle) {
    EXPECT_EQ(helper->getName().toUTF8(), "ValueEdit");
    EXPECT_FALSE(editing());
    IParameter* alias = helper->getEditValue();
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(helper->findParameterByTag(ValueEditHelper::kEditValueTag), alias);
    EXPECT_EQ(std::string(alias->getName().str()), "editValue");
    EXPECT_TRUE(alias->hasFlag(IParameter::kNotifyController));
    EXPECT_FALSE(helper->getTimer().isRegistered());
    // The helper answers the idle task interface with its own timer member, hence the comparison
    // of addresses. The query hands over a reference, which adoptRef() releases.
    auto task = adoptRef(tz::queryInterface<IIdleTask>(helper->asUnknown()));
    EXPECT_EQ(task.get(), static_cast<IIdleTask*>(&helper->getTimer()));
}

// The alias reads through to the target, so 42 shows at once. At the end it must drop the target,
// or the helper would stay tied to a parameter that is no longer edited.
TEST_F(ValueEditFixture, TheBoxShowsTheEditedValue) {
    volume->setValue(Variant(42), false);
    helper->beginEdit(volume.get(), 500, true);
    EXPECT_TRUE(editing());
    EXPECT_TRUE(helper->getTimer().isRegistered());
    EXPECT_EQ(helper->getEditValue()->getValue().asInt(), 42);
    idle(1001);
    EXPECT_FALSE(editing());
    EXPECT_FALSE(helper->getTimer().isRegistered());
    EXPECT_FALSE(unknown_cast<AliasParam>(helper->getEditValue())->hasOriginal()) << "the alias lets go";
}

struct TimingCase {
    const char* what;
    bool autoEnd;
    std::int64_t firstHold;
    std::vector<std::int64_t> changesAfter; // each change this many ms after the one before (the start)
    std::int64_t quiet;                     // then this many ms without a change
    bool editingAfter;
};

class ValueEditTiming : public ValueEditFixture, public ::testing::WithParamInterface<TimingCase> {};

// Values are changed through the alias, each one new, so that each counts as a change. The
// assertion stops a case whose edit ended too early, before a later change could hide it.
TEST_P(ValueEditTiming, EndsAfterAQuietTime) {
    const TimingCase& c = GetParam();
    helper->beginEdit(volume.get(), c.firstHold, c.autoEnd);
    std::int32_t value = 0;
    for (std::int64_t after : c.changesAfter) {
        idle(after);
        ASSERT_TRUE(editing()) << "while the value keeps changing";
        helper->getEditValue()->setValue(Variant(++value), true); // the fader moves
    }
    idle(c.quiet);
    EXPECT_EQ(editing(), c.editingAfter);
}

// The deadline itself still belongs to the edit: a hold of 500 lasts at 500 and is over at 501.
// With changes after {400, 900, 900} the last one comes at 2200 and the deadline is 3200, so a
// pass at 3200 keeps the edit and one at 3201 ends it. A change at 450 moves the deadline from 500
// to 1450, so the pass at 1449 still finds it open.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueEditTiming,
    ::testing::Values(TimingCase{"first hold not over", true, 500, {}, 500, true},
                      TimingCase{"first hold over", true, 500, {}, 501, false},
                      TimingCase{"change every 900 ms", true, 500, {400, 900, 900, 900, 900, 900}, 900, true},
                      TimingCase{"pause of 1000 ms after changes", true, 500, {400, 900, 900}, 1000, true},
                      TimingCase{"pause past 1000 ms after changes", true, 500, {400, 900, 900}, 1001, false},
                      TimingCase{"change late in the first hold", true, 500, {450}, 999, true},
                      TimingCase{"owner keeps it open", false, 500, {}, 60000, true},
                      TimingCase{"owner keeps it open after changes", false, 500, {100, 100}, 60000, true}),
    CaseName());

TEST_F(ValueEditFixture, ChangesOfTheTargetItselfCountToo) {
    helper->beginEdit(volume.get(), 500, true);
    idle(400);
    // Changes the parameter itself, not the alias. At 400 this moves the deadline to 1400, where
    // the next pass still finds the edit open.
    volume->setValue(Variant(7), true); // the host moves the value meanwhile
    idle(1000);
    EXPECT_TRUE(editing());
    idle(IGUI::kIdleInterval); // the next idle pass
    EXPECT_FALSE(editing());
}

TEST_F(ValueEditFixture, EditingTurnsFalseInThePassThatSignals) {
    helper->beginEdit(volume.get(), 500, true);
    // Drops what starting the edit may have signalled, so that the list holds just what the passes
    // add.
    probe->seen.clear();
    idle(200);
    EXPECT_TRUE(probe->seen.empty());
    // Now at 600, past the deadline of 500. The property must turn false before the signal goes
    // out, or an observer would read true and hear nothing more.
    idle(400);
    EXPECT_EQ(probe->seen, std::vector<bool>{false}) << "signalled once, with the property already false";
    idle(2000);
    EXPECT_EQ(probe->seen.size(), 1u);
}

TEST_F(ValueEditFixture, TheOwnerMayEndItAtAnyTime) {
    helper->beginEdit(volume.get(), 500, false);
    idle(10);
    // Ends the edit without waiting for a pass, although only 10 ms of the hold are over and
    // automatic ending is off.
    helper->endEdit();
    EXPECT_FALSE(editing());
    EXPECT_FALSE(helper->getTimer().isRegistered());
    EXPECT_FALSE(unknown_cast<AliasParam>(helper->getEditValue())->hasOriginal());
}

TEST_F(ValueEditFixture, TheOwnerMaySetTheFieldsItself) {
    // The way a channel runs a fader drag: it starts the edit without an end, and allows the end when the
    // finger is lifted.
    helper->setEditTarget(volume.get());
    helper->getTimer().start(0);
    helper->setEditing(true);
    helper->setAutoEnd(false);
    helper->setDeadline(clock.now() + 500);
    // The deadline of 500 is long past at 3000, but it has no effect while automatic ending is
    // off.
    idle(3000);
    EXPECT_TRUE(editing());
    helper->setAutoEnd(true);
    // The deadline must be renewed when ending is allowed. The old one at 500 would end the edit
    // in the next pass; the new one is 3500, so the pass at 3500 keeps it and the one after ends
    // it.
    helper->setDeadline(clock.now() + 500);
    idle(500);
    EXPECT_TRUE(editing());
    idle(IGUI::kIdleInterval); // the next idle pass
    EXPECT_FALSE(editing());
}

TEST_F(ValueEditFixture, OtherMessagesDoNotExtendTheEdit) {
    helper->beginEdit(volume.get(), 500, true);
    idle(400);
    auto changed = makeRef<Message>(MessageID::kChanged);
    auto stranger = makeRef<Message>("stranger");
    // If this message counted as a change, the deadline would move from 500 to 1400 and the edit
    // would still be open at 501.
    helper->notify(stranger.get(), *changed); // not from a parameter
    idle(101);
    EXPECT_FALSE(editing());
}

TEST_F(ValueEditFixture, AHelperThatGoesLeavesTheIdleList) {
    helper->beginEdit(volume.get(), 500, true);
    helper->removeObserver(probe.get());
    // Released in the middle of an edit, while its timer is registered. The pass that follows is
    // past the deadline, when a timer left in the idle list would be called.
    helper.reset();
    idle(2000); // the idle pass must not reach the freed timer
    // TearDown() dereferences helper, so a new one has to take its place.
    helper = makeRef<ValueEditHelper>();
    helper->addObserver(probe.get());
}

TEST_F(ValueEditFixture, ACloneRunsItsOwnEdit) {
    helper->beginEdit(volume.get(), 500, true);
    // Cloned during an edit: the copy takes over the state and deadline but needs its own alias
    // and its own registered timer, or ending one edit would also end the other.
    auto copy = adoptRef(static_cast<ValueEditHelper*>(helper->clone()));
    EXPECT_TRUE(copy->isEditing());
    EXPECT_TRUE(copy->isAutoEnd());
    EXPECT_EQ(copy->getDeadline(), helper->getDeadline());
    EXPECT_TRUE(copy->getTimer().isRegistered());
    EXPECT_NE(copy->getEditValue(), helper->getEditValue()) << "each points its own alias";
    copy->endEdit();
    EXPECT_TRUE(editing()) << "ending the copy leaves the original alone";
    EXPECT_TRUE(unknown_cast<AliasParam>(helper->getEditValue())->hasOriginal());
}

} // namespace
} // namespace tz::test
