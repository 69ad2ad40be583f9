// The boolean base parameter: value rules, flags, edit bracket, notification paths, text and script face.
#include "framework/application/parameters/Parameter.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IObjectResolver.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/ScrollParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::make;
using test::RecordingController;
using test::ScopedObserver;
using Events = std::vector<std::string>;

// Counts exact matches, so a test can pick "changed" out of a list that holds other messages too.
// The signed result compares cleanly with the signed counts in the case tables.
std::int64_t occurrencesOf(const std::vector<std::string>& list, const char* item) {
    return std::count(list.begin(), list.end(), std::string(item));
}

class ParameterTest : public ::testing::Test {
protected:
    void SetUp() override { ZorvResetSignalHandler(); }
    void TearDown() override { ZorvResetSignalHandler(); }

    /** A parameter connected to the recording controller under tag 7. */
    ObjectRef<Parameter> connected(Parameter* parameter) {
        auto held = make(parameter);
        held->connect(controller.get(), 7);
        return held;
    }

    // The parameters are locals of the test bodies and go before this member does, so a connected
    // parameter does not outlast its controller.
    ObjectRef<RecordingController> controller = make(new RecordingController);
};

// ---- value rules ----------------------------------------------------------------------------------------

struct SetValueCase {
    const char* what;
    // Set after the initial value is stored, so the flags act on the tested call and not on the
    // preparation.
    std::uint32_t flags;
    std::int32_t initial;
    Variant input;
    bool update;
    std::int32_t stored;
    // The full list in order. An entry carries the value the parameter had when the controller was
    // told, so "update 0", "update 1" means once before storing and once after.
    Events controllerSees;
    std::int32_t announcements;
};

class BaseSetValue : public ParameterTest, public ::testing::WithParamInterface<SetValueCase> {};

// Prepares the parameter in silence, makes one setValue call and then checks four things: the
// stored value, what the controller heard, how often observers heard "changed", and the cleared
// flag.
TEST_P(BaseSetValue, StoresAnnouncesAndUpdatesAsTheFlagsSay) {
    const SetValueCase& c = GetParam();
    auto parameter = connected(new Parameter("p"));
    parameter->setValue(Variant(c.initial), false);
    // kZadavuState is added in every case, so the last check also covers calls that leave the
    // value unchanged.
    parameter->setFlag(c.flags | IParameter::kZadavuState, true);
    // Drops whatever the preparation recorded. The observer is attached after this point for the
    // same reason: its count must cover the tested call alone.
    controller->events.clear();
    ScopedObserver observer(parameter->asUnknown());

    parameter->setValue(c.input, c.update);

    EXPECT_EQ(parameter->getValue().asInt(), c.stored);
    EXPECT_EQ(controller->events, c.controllerSees);
    // Read without pumping the signal handler: "changed" arrives inside setValue, unlike a message
    // sent through signal().
    EXPECT_EQ(occurrencesOf(observer.messages(), "changed"), c.announcements);
    EXPECT_FALSE(parameter->hasFlag(IParameter::kZadavuState)) << "every setValue clears it";
}

// An unchanged value stops the call early unless kSignalAlways is set; kUpdateBefore alone does
// not revive it. With a change from 0 to 1, kUpdateBefore gives the controller "update 0" and then
// "update 1", yet observers get one "changed". kUpdateBeforeIdle does the same outside an edit and
// drops the first call while kEditing is set. The conversion cases start from the opposite value,
// so a wrong result cannot hide behind an unchanged one: 0.9 starts at 1 and must become 0.
const SetValueCase kBaseSetValueCases[] = {
    {"unchanged value announces nothing", 0, 0, Variant(0), true, 0, {}, 0},
    {"unchanged with signalAlways announces and updates once",
     IParameter::kSignalAlways,
     0,
     Variant(0),
     true,
     0,
     {"update 0"},
     1},
    {"unchanged with signalAlways without update only announces",
     IParameter::kSignalAlways,
     1,
     Variant(1),
     false,
     1,
     {},
     1},
    {"change with update tells the controller after storing", 0, 0, Variant(1), true, 1, {"update 1"}, 1},
    {"change without update leaves the controller alone", 0, 0, Variant(1), false, 1, {}, 1},
    {"updateBefore tells the controller before and after",
     IParameter::kUpdateBefore,
     0,
     Variant(1),
     true,
     1,
     {"update 0", "update 1"},
     1},
    {"updateBefore without update tells it never", IParameter::kUpdateBefore, 0, Variant(1), false, 1, {}, 1},
    {"updateBefore on an unchanged value does nothing",
     IParameter::kUpdateBefore,
     1,
     Variant(1),
     true,
     1,
     {},
     0},
    {"updateBeforeIdle outside an edit tells it twice",
     IParameter::kUpdateBeforeIdle,
     0,
     Variant(1),
     true,
     1,
     {"update 0", "update 1"},
     1},
    {"updateBeforeIdle during an edit tells it once",
     IParameter::kUpdateBeforeIdle | IParameter::kEditing,
     0,
     Variant(1),
     true,
     1,
     {"update 1"},
     1},
    {"0.9 is false", 0, 1, Variant(0.9), false, 0, {}, 1},
    {"1.5 is true", 0, 0, Variant(1.5), false, 1, {}, 1},
    {"minus one is false", 0, 1, Variant(-1), false, 0, {}, 1},
    {"a string counts as 0", 0, 1, Variant("1"), false, 0, {}, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, BaseSetValue, ::testing::ValuesIn(kBaseSetValueCases), test::CaseName());

struct NormalizedCase {
    const char* what;
    float normalized;
    std::int32_t stored;
};

class BaseSetNormalized : public ParameterTest, public ::testing::WithParamInterface<NormalizedCase> {};

// Normalized input is not rounded: 0.5 and 0.99 both store 0, and it takes 1.0 or more to store 1.
// Reading back gives 0.0 or 1.0, never the number put in, so 0.99 comes back as 0.
TEST_P(BaseSetNormalized, OnlyTheTopOfTheRangeIsTrue) {
    auto parameter = make(new Parameter("p"));
    parameter->setNormalized(GetParam().normalized, false);
    EXPECT_EQ(parameter->getValue().asInt(), GetParam().stored);
    EXPECT_FLOAT_EQ(parameter->getNormalized(), static_cast<float>(GetParam().stored));
}

INSTANTIATE_TEST_SUITE_P(Table, BaseSetNormalized,
                         ::testing::Values(NormalizedCase{"zero", 0.0f, 0}, NormalizedCase{"half", 0.5f, 0},
                                           NormalizedCase{"0.99", 0.99f, 0}, NormalizedCase{"one", 1.0f, 1},
                                           NormalizedCase{"above one", 1.5f, 1}),
                         test::CaseName());

// Walks through the fixed range 0..1. The precision is fixed as well: setting it to 1 succeeds,
// and 2 is refused with false.
TEST_F(ParameterTest, BaseRangeDefaultAndSteppingFollowTheBoolean) {
    auto parameter = connected(new Parameter("p"));
    EXPECT_EQ(parameter->getType(), IParameter::kBaseType);
    EXPECT_EQ(parameter->getTag(), 7);
    EXPECT_EQ(parameter->getMin().asInt(), 0);
    EXPECT_EQ(parameter->getMax().asInt(), 1);
    EXPECT_EQ(parameter->getPrecision(), 1);
    EXPECT_TRUE(parameter->setPrecision(1));
    EXPECT_FALSE(parameter->setPrecision(2));
    EXPECT_TRUE(parameter->canIncrement());

    parameter->setDefault(Variant(0.7));
    EXPECT_EQ(parameter->getDefault().asInt(), 0) << "0.7 truncates to 0";
    // For the default, a whole number other than 0 counts as true, even a negative one. This
    // differs from setValue, where -1 stores 0.
    parameter->setDefault(Variant(-2));
    EXPECT_EQ(parameter->getDefault().asInt(), 1);
    // The default is 1 at this point, so the fall to 0 is visible.
    parameter->setDefault(Variant("1"));
    EXPECT_EQ(parameter->getDefault().asInt(), 0) << "a string clears the default";

    parameter->increment();
    EXPECT_EQ(parameter->getValue().asInt(), 1);
    // Already at the top, so the value stays 1 and no update follows. That is why three steps
    // leave two events.
    parameter->increment();
    EXPECT_EQ(parameter->getValue().asInt(), 1);
    parameter->decrement();
    EXPECT_EQ(parameter->getValue().asInt(), 0);
    EXPECT_EQ(controller->events, (Events{"update 1", "update 0"})) << "stepping updates";
}

// ---- flags and other announced setters -----------------------------------------------------------------

struct FlagCase {
    const char* what;
    // The flags before and after are compared as whole words, so a bit changed by accident fails
    // the case too.
    std::uint32_t before;
    std::uint32_t mask;
    bool on;
    std::uint32_t after;
    std::int32_t announcements;
};

class SetFlag : public ParameterTest, public ::testing::WithParamInterface<FlagCase> {};

// Sets the starting flags before the observer is attached, so their own announcements are not
// counted.
TEST_P(SetFlag, ChangesTheMaskAndAnnouncesOnlyTheVisibleFlags) {
    const FlagCase& c = GetParam();
    auto parameter = make(new Parameter("p"));
    parameter->setFlag(c.before, true);
    ScopedObserver observer(parameter->asUnknown());
    parameter->setFlag(c.mask, c.on);
    EXPECT_EQ(parameter->getFlags(), c.after);
    EXPECT_EQ(occurrencesOf(observer.messages(), "changed"), c.announcements);
}

// Switching on acts when no bit of the mask is set; switching off acts when at least one is. So
// kStorable | kBipolar on top of kStorable changes nothing, while clearing kStorable | kReverse
// with kStorable set alone leaves 0. That last case announces once although kReverse was not set:
// the mask contains a visible flag, and that decides.
const FlagCase kFlagCases[] = {
    {"bipolar on announces", 0, IParameter::kBipolar, true, IParameter::kBipolar, 1},
    {"bipolar on again announces nothing", IParameter::kBipolar, IParameter::kBipolar, true,
     IParameter::kBipolar, 0},
    {"reverse off announces", IParameter::kReverse, IParameter::kReverse, false, 0, 1},
    {"displayHint on announces", 0, IParameter::kDisplayHint, true, IParameter::kDisplayHint, 1},
    {"storable never announces", 0, IParameter::kStorable, true, IParameter::kStorable, 0},
    {"wrapAround never announces", 0, IParameter::kWrapAround, true, IParameter::kWrapAround, 0},
    {"a mask with one bit set is not set again", IParameter::kStorable,
     IParameter::kStorable | IParameter::kBipolar, true, IParameter::kStorable, 0},
    {"clearing a mask with one bit set clears all of it", IParameter::kStorable,
     IParameter::kStorable | IParameter::kReverse, false, 0, 1},
    {"off when nothing is set does nothing", 0, IParameter::kReverse, false, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, SetFlag, ::testing::ValuesIn(kFlagCases), test::CaseName());

// Makes several changes twice, or to the value already held, so that the total of "changed" tells
// real changes from repeated ones.
TEST_F(ParameterTest, EnabledUserValueCurveAndFormatterAnnounceOnlyRealChanges) {
    auto parameter = make(new Parameter("p"));
    ScopedObserver observer(parameter->asUnknown());
    auto curve = make(new ConcaveCurve);
    auto formatter = make(new test::PrefixFormatter("=", false));

    parameter->setEnabled(true); // already
    parameter->setEnabled(false);
    EXPECT_FALSE(parameter->isEnabled());
    // The state is kept inverted, as a flag that is set while the parameter is disabled.
    EXPECT_TRUE(parameter->hasFlag(IParameter::kDisabled));
    parameter->setUserValue(0); // already
    parameter->setUserValue(5);
    EXPECT_EQ(parameter->getUserValue(), 5);
    parameter->setCurve(curve.get());
    parameter->setCurve(curve.get()); // the same
    // One reference is the local one and one is the parameter's. Setting the same curve again must
    // not add a third.
    EXPECT_EQ(test::countOf(curve.get()), 2) << "the parameter retains its curve";
    parameter->setFormatter(formatter.get());
    parameter->setFormatter(formatter.get());
    // The four are disabling, the user value, the curve and the formatter; the repeats add
    // nothing.
    EXPECT_EQ(occurrencesOf(observer.messages(), "changed"), 4);

    // Taking the curve away is a change as well: it gives the reference back and makes the fifth
    // announcement.
    parameter->setCurve(nullptr);
    EXPECT_EQ(test::countOf(curve.get()), 1) << "the old curve is released";
    EXPECT_EQ(occurrencesOf(observer.messages(), "changed"), 5);
    parameter->setName("renamed");
    EXPECT_STREQ(parameter->getName().str(), "renamed");
    EXPECT_EQ(occurrencesOf(observer.messages(), "changed"), 5) << "renaming is silent";
}

// ---- edit bracket, notification paths --------------------------------------------------------------------

TEST_F(ParameterTest, AFaderGestureReachesTheControllerAtOnceAndTheObservers) {
    // A FloatParam runs from 0 to 100 by default, so the normalized 0.25 and 0.5 below reach the
    // controller as 25 and 50.
    auto parameter = connected(new FloatParam("volume"));
    ScopedObserver observer(parameter->asUnknown());

    parameter->beginEdit();
    EXPECT_TRUE(parameter->hasFlag(IParameter::kEditing));
    parameter->setNormalized(0.25f, true);
    parameter->setNormalized(0.5f, true);
    parameter->endEdit();

    EXPECT_FALSE(parameter->hasFlag(IParameter::kEditing));
    EXPECT_EQ(controller->events, (Events{"begin", "update 25", "update 50", "end"}));
    // Nothing was pumped, so these messages came during the calls themselves. The two changes stay
    // two messages and are not merged into one.
    EXPECT_EQ(observer.messages(), (Events{"beginEdit", "changed", "changed", "endEdit"}));
}

// kEditing is a flag and not a counter. Both begins are passed on to the controller and the
// observers, but the first end clears the flag, however many begins came before it.
TEST_F(ParameterTest, EditsDoNotNestTheFirstEndClosesTheBracket) {
    auto parameter = connected(new Parameter("p"));
    ScopedObserver observer(parameter->asUnknown());
    parameter->beginEdit();
    parameter->beginEdit();
    parameter->endEdit();
    EXPECT_FALSE(parameter->hasFlag(IParameter::kEditing));
    EXPECT_EQ(controller->events, (Events{"begin", "begin", "end"}));
    EXPECT_EQ(observer.messages(), (Events{"beginEdit", "beginEdit", "endEdit"}));
}

// The observers do not depend on a controller. performUpdate answers false because there is nobody
// to tell.
TEST_F(ParameterTest, EditWithoutControllerStillSignals) {
    auto parameter = make(new Parameter("p"));
    ScopedObserver observer(parameter->asUnknown());
    parameter->beginEdit();
    parameter->endEdit();
    EXPECT_FALSE(parameter->performUpdate());
    EXPECT_EQ(observer.messages(), (Events{"beginEdit", "endEdit"}));
}

// A controller is reached wherever it lives: beside the parameter on the heap, or far away in static
// storage, and across changes from one to the other.
TEST_F(ParameterTest, TheControllerIsReachedWhereverItLives) {
    static RecordingController farAway; // never released to nothing: its count starts at one
    auto parameter = make(new Parameter("p"));
    // The order covers the moves between the two kinds of storage in both directions, and then the
    // way through no controller at all.
    const struct {
        const char* what;
        RecordingController* controller;
    } steps[] = {{"on the heap", controller.get()},
                 {"in static storage", &farAway},
                 {"back on the heap", controller.get()},
                 {"none", nullptr},
                 {"static again", &farAway}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        parameter->connect(step.controller, 3);
        // Casting a null pointer gives null, so the same comparison holds for the step without a
        // controller.
        EXPECT_EQ(parameter->getController(), static_cast<IParamListener*>(step.controller));
        EXPECT_EQ(parameter->getTag(), 3);
        // Counted per step, because both controllers are visited twice and keep their events from
        // the earlier visit.
        const std::size_t before = step.controller ? step.controller->events.size() : 0;
        EXPECT_EQ(parameter->performUpdate(), step.controller != nullptr);
        const std::size_t after = step.controller ? step.controller->events.size() : 0;
        // Exactly one more event per update: a controller reached twice would fail as well as one
        // not reached.
        EXPECT_EQ(after, step.controller ? before + 1 : 0);
    }
    parameter.reset(); // goes while its controller is the far one
    // A new parameter must start without a controller, even if it should get the memory of the one
    // just destroyed.
    auto another = make(new Parameter("q"));
    EXPECT_EQ(another->getController(), nullptr);
}

// Merges the controller's and the observer's records into one list, since two separate lists could
// not show who was told first.
TEST_F(ParameterTest, NotifyControllerTellsTheControllerBeforeTheObservers) {
    auto parameter = connected(new Parameter("p"));
    parameter->setFlag(IParameter::kNotifyController, true);
    struct Order : test::RecordingObserver {
        // Points into the controller's own event list. It must be set before the observer is
        // added, because notify writes through it unchecked.
        Events* log;
        void notify(ISubject*, IMessage& message) override {
            log->push_back(std::string("observer ") + message.getID().str());
        }
    };
    auto observer = make(new Order);
    observer->log = &controller->events;
    addObserver(parameter->asUnknown(), observer.get());

    parameter->setValue(Variant(1), true);
    parameter->signalRangeChanged();
    // Locals go in reverse order, so the observer's reference would go before the parameter, which
    // still tells its observers when it is destroyed.
    removeObserver(parameter->asUnknown(), observer.get());

    // For a change, the controller hears the message, then the observer does, and the update comes
    // last. A range change brings messages but no update.
    EXPECT_EQ(controller->events, (Events{"notify changed", "observer changed", "update 1",
                                          "notify rangeChanged", "observer rangeChanged"}));
}

// paramAnnounced is asked first, and true means the controller has dealt with the news there, so
// no message reaches its notify. False lets the message follow.
TEST_F(ParameterTest, AnAnnouncementTheControllerTakesIsNoMessage) {
    // This controller takes "changed" where it is announced; "rangeChanged" it leaves to its observer face.
    struct Taker : test::RecordingController {
        bool paramAnnounced(IParameter* parameter, const char* id) override {
            events.push_back(std::string("announced ") + id);
            // Kept to check which face of the parameter is passed along; it is compared and not
            // called.
            announcedBy = parameter;
            return std::strcmp(id, "changed") == 0;
        }
        IParameter* announcedBy = nullptr;
    };
    auto taker = make(new Taker);
    auto parameter = make(new Parameter("p"));
    parameter->connect(taker.get(), 7);
    parameter->setValue(Variant(1), true);
    EXPECT_EQ(taker->events, (Events{"update 1"})) << "without kNotifyController nothing is announced";

    taker->events.clear();
    parameter->setFlag(IParameter::kNotifyController, true);
    // The value is 1 by now, so 0 is a real change.
    parameter->setValue(Variant(0), true);
    parameter->signalRangeChanged();
    // "changed" is taken, so no "notify changed" follows, but the update still comes.
    // "rangeChanged" is declined and therefore appears twice, as announced and as notified.
    EXPECT_EQ(taker->events,
              (Events{"announced changed", "update 0", "announced rangeChanged", "notify rangeChanged"}));
    EXPECT_EQ(taker->announcedBy, parameter->asParameter());
    parameter->connect(nullptr, 0);
}

// Guards against a message object being used again while a listener still holds it or after one
// has changed it. Three changes and a range change are sent; the first message is kept and the
// second is renamed.
TEST_F(ParameterTest, AMessageAControllerKeptOrAlteredIsNotHandedOutAgain) {
    // The controller keeps the first message it hears and renames the second; every later one must still
    // arrive as its own untouched "changed", and the kept one stays as it was.
    struct Keeper : test::RecordingController {
        void notify(ISubject* subject, IMessage& message) override {
            // Records first, and the size check below depends on that: at the second message the
            // list holds "notify changed", "update 1", "notify changed", which makes 3.
            test::RecordingController::notify(subject, message);
            if (!kept) {
                kept = &message;
                // A raw pointer does not keep the message alive, so the reference is counted by
                // hand and given back in the destructor.
                message.retain();
            } else if (events.size() == 3) {
                // A message's id can be written through its script face. queryInterface returns a
                // counted reference, which adoptRef takes over and releases.
                adoptRef(tz::queryInterface<IScriptable>(&message))->setProperty("id", Variant("renamed"));
            }
        }
        ~Keeper() override {
            if (kept) kept->release();
        }
        IMessage* kept = nullptr;
    };
    auto keeper = make(new Keeper);
    auto parameter = make(new Parameter("p"));
    parameter->connect(keeper.get(), 7);
    parameter->setFlag(IParameter::kNotifyController, true);

    // Alternates because the value starts at 0 and an unchanged value would send no message.
    for (int value : {1, 0, 1})
        parameter->setValue(Variant(value), true);
    parameter->signalRangeChanged();

    EXPECT_EQ(keeper->events, (Events{"notify changed", "update 1", "notify changed", "update 0",
                                      "notify changed", "update 1", "notify rangeChanged"}));
    ASSERT_NE(keeper->kept, nullptr);
    // Still "changed" after the second message was renamed, so the two were separate objects.
    EXPECT_STREQ(keeper->kept->getID().str(), "changed");
    parameter->connect(nullptr, 0);
}

// Uses the default flags. The update still comes, as it does not depend on kNotifyController,
// while both messages pass the controller by.
TEST_F(ParameterTest, WithoutNotifyControllerTheControllerHearsNoMessages) {
    auto parameter = connected(new Parameter("p"));
    parameter->setValue(Variant(1), true);
    parameter->signalRangeChanged();
    EXPECT_EQ(controller->events, (Events{"update 1"}));
}

// Sends two messages from an inner scope and pumps after it has closed. By then the text and both
// messages are gone, so what is delivered must have been copied when it was signalled.
TEST_F(ParameterTest, SignalledMessagesArriveOnlyAfterAPumpAndOwnTheirArguments) {
    auto parameter = make(new Parameter("p"));
    ScopedObserver observer(parameter->asUnknown());
    {
        String text("payload");
        auto message = make(new Message("custom"));
        // A message whose string argument is only borrowed from the sender's scope.
        Variant borrowed(text);
        auto withArgument = make(new Message("withText", borrowed));
        parameter->signal(*message);
        // Goes in through the ISubject face, so both ways to signal are covered and must queue
        // alike.
        static_cast<ISubject*>(parameter.get())->signal(*withArgument);
    }
    EXPECT_TRUE(observer.messages().empty()) << "nothing inside the sender's call";
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(observer.messages(), (Events{"custom", "withText"}));
    // "custom" has no arguments, so the single entry belongs to "withText".
    EXPECT_EQ(observer.arguments(), (Events{"payload"}));
}

/** A message of any number of arguments that borrows them from its sender. */
class BorrowingMessage : public Implements<Object, IMessage> {
public:
    const MutableCString& getID() const override { return id; }
    std::int32_t getArgCount() const override { return static_cast<std::int32_t>(args.size()); }
    // An index below 0 or past the end gives the empty variant. The range is checked before the
    // cast, since a negative index would turn into a huge unsigned one.
    const Variant& getArg(std::int32_t index) const override {
        return index >= 0 && index < getArgCount() ? args[static_cast<std::size_t>(index)] : Variant::empty();
    }
    MutableCString id{"many"};
    // Filled directly by the test. A variant made from a String refers to the sender's text, so
    // the sender must keep that text alive as long as this message is read.
    std::vector<Variant> args;
};

// Signals six arguments, five numbers and a borrowed text, from a message class other than
// Message. A copy that stopped at a fixed smaller number, or kept the original's pointers, would
// fail after the scope closes.
TEST_F(ParameterTest, AMessageWithManyArgumentsIsCopiedWhole) {
    auto parameter = make(new Parameter("p"));
    ScopedObserver observer(parameter->asUnknown());
    {
        String text("sixth");
        auto message = make(new BorrowingMessage);
        for (std::int32_t i = 1; i <= 5; ++i)
            message->args.emplace_back(i);
        message->args.emplace_back(text); // borrowed from this scope
        parameter->signal(*message);
    }
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(observer.messages(), (Events{"many"}));
    // All six in their original order, with the text intact although its owner is gone.
    EXPECT_EQ(observer.arguments(), (Events{"1", "2", "3", "4", "5", "sixth"}));
}

// The parameter's last reference goes at the end of the inner scope. "destroyed" is there before
// any pump, so it does not pass through the queue, where it would come too late.
TEST_F(ParameterTest, DestructionTellsObserversAtOnce) {
    auto observer = make(new test::RecordingObserver);
    {
        auto parameter = make(new Parameter("p"));
        addObserver(parameter->asUnknown(), observer.get());
    }
    EXPECT_EQ(observer->messages, (Events{"destroyed"}));
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 0) << "nothing left queued for the destroyed parameter";
}

// The message is still queued when the parameter is destroyed. The pump afterwards must drop it:
// the observer lives on and would record "late" if it arrived.
TEST_F(ParameterTest, AQueuedSignalDoesNotOutliveItsParameter) {
    auto observer = make(new test::RecordingObserver);
    {
        auto parameter = make(new Parameter("p"));
        addObserver(parameter->asUnknown(), observer.get());
        auto message = make(new Message("late"));
        parameter->signal(*message);
    }
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(observer->messages, (Events{"destroyed"}));
}

// ---- takeValue -------------------------------------------------------------------------------------------

TEST_F(ParameterTest, TakeValueKeepsPlainValuesOnEqualRangesAndNormalizesOtherwise) {
    // The source stands at 3 in 0..10, which is 0.3 normalized. Whether a target gets 3 or 0.3 of
    // its own range depends on its limits.
    auto source = make(new IntParam("source"));
    source->setMax(Variant(10));
    source->setValue(Variant(3), false);

    auto sameRange = connected(new IntParam("same"));
    sameRange->setMax(Variant(10));
    sameRange->takeValue(*source, true);
    EXPECT_EQ(sameRange->getValue().asInt(), 3);

    auto otherRange = make(new IntParam("other")); // 0..100
    otherRange->takeValue(*source, false);
    EXPECT_EQ(otherRange->getValue().asInt(), 30) << "0.3 of 0..100";

    auto floats = make(new FloatParam("floats"));   // 0..100
    auto intsAsFloats = make(new IntParam("ints")); // 0..100, the same range read as numbers
    // 42 lies in a range that equals the target's as numbers, though one is held in integers and
    // the other in doubles. It must arrive as exactly 42.0, without the detour through a
    // normalized float.
    intsAsFloats->setValue(Variant(42), false);
    floats->takeValue(*intsAsFloats, false);
    EXPECT_DOUBLE_EQ(floats->getValue().asDouble(), 42.0) << "integer 0..100 equals double 0..100";
    // sameRange is the one connected parameter here, and it took its value with update on.
    EXPECT_EQ(controller->events, (Events{"update 3"}));
}

// ---- text ------------------------------------------------------------------------------------------------

struct ValueAssignCase {
    const char* what;
    Variant input;
    std::int32_t stored;
};

class BaseAssignValue : public ParameterTest, public ::testing::WithParamInterface<ValueAssignCase> {};

// Starts from the opposite of the expected value, so an assignment that did nothing would be
// noticed.
TEST_P(BaseAssignValue, ConvertsByTheBooleanType) {
    auto parameter = make(new Parameter("p"));
    parameter->setValue(Variant(GetParam().stored ? 0 : 1), false);
    parameter->assignValue(GetParam().input, false);
    EXPECT_EQ(parameter->getValue().asInt(), GetParam().stored);
}

// Text is read as a number here: "2" is true, and "yes" is false. Compare fromString below, which
// turns the same "2" into false. An empty variant also stores 0 and does not leave the old value.
INSTANTIATE_TEST_SUITE_P(
    Table, BaseAssignValue,
    ::testing::Values(ValueAssignCase{"text 1 is true", Variant("1"), 1},
                      ValueAssignCase{"text yes is false", Variant("yes"), 0},
                      ValueAssignCase{"text 2 is true as a number", Variant("2"), 1},
                      ValueAssignCase{"text 1.0 through fromString is true", Variant("1.0"), 1},
                      ValueAssignCase{"text 0.5 through fromString is false", Variant("0.5"), 0},
                      ValueAssignCase{"integer 1", Variant(1), 1},
                      ValueAssignCase{"double 0.9", Variant(0.9), 0}, ValueAssignCase{"empty", Variant(), 0}),
    test::CaseName());

// Without a formatter the text has to be the number one, so "1" and "1.0" store 1, while "2" and
// "-1" store 0 although they are numbers too. Text that is no number also stores 0; it is not
// ignored.
TEST_F(ParameterTest, FromStringWithoutFormatterStoresTrueOnlyForTheNumberOne) {
    auto parameter = make(new Parameter("p"));
    const struct {
        const char* text;
        std::int32_t stored;
    } cases[] = {{"1", 1}, {"2", 0}, {"1.0", 1}, {"yes", 0}, {"", 0}, {"-1", 0}};
    for (const auto& c : cases) {
        // Starts from the opposite value, so storing 0 for a text such as "yes" can be told from
        // leaving the value alone.
        parameter->setValue(Variant(c.stored ? 0 : 1), false);
        parameter->fromString(String(c.text), false);
        EXPECT_EQ(parameter->getValue().asInt(), c.stored) << c.text;
    }
}

// The second argument of PrefixFormatter chooses what it works on: the plain value when false, the
// normalized one when true. Both directions, text to value and back, must follow that choice.
TEST_F(ParameterTest, TextGoesThroughTheFormatterOnPlainOrNormalizedValues) {
    auto plain = make(new FloatParam("plain"));
    plain->setMax(Variant(10.0));
    // The temporary reference goes at the end of this statement; from then on the parameter's own
    // reference keeps the formatter alive.
    plain->setFormatter(make(new test::PrefixFormatter("v=", false)).get());
    plain->fromString(String("v=2.5"), false);
    EXPECT_DOUBLE_EQ(plain->getValue().asDouble(), 2.5);
    String text;
    plain->getString(text);
    EXPECT_EQ(text.toUTF8(), "v=2.5");
    // Lacks the prefix "v=", so the formatter cannot read it. With a formatter a bad text leaves
    // the value alone, whereas without one the boolean parameter above falls back to 0.
    plain->fromString(String("garbage"), false);
    EXPECT_DOUBLE_EQ(plain->getValue().asDouble(), 2.5) << "a failed scan changes nothing";

    auto normalized = make(new FloatParam("normalized"));
    normalized->setMax(Variant(10.0));
    normalized->setFormatter(make(new test::PrefixFormatter("n=", true)).get());
    // 0.5 is taken as normalized and stored as 5.0 in 0..10; the text read back is the normalized
    // 0.5 again.
    normalized->fromString(String("n=0.5"), false);
    EXPECT_DOUBLE_EQ(normalized->getValue().asDouble(), 5.0);
    normalized->getString(text);
    EXPECT_EQ(text.toUTF8(), "n=0.5");

    auto boolean = make(new Parameter("boolean"));
    boolean->setFormatter(make(new test::PrefixFormatter("b=", false)).get());
    boolean->fromString(String("b=1"), false);
    EXPECT_EQ(boolean->getValue().asInt(), 1);
    boolean->getString(text);
    EXPECT_EQ(text.toUTF8(), "b=1");
}

// ---- resolve ---------------------------------------------------------------------------------------------

class Resolving : public Implements<Object, IParamListener, IParamResolver> {
public:
    bool paramChanged(IParameter*) override { return false; }
    void paramEditing(IParameter*, bool) override {}
    // Hands out a counted reference, so it retains first and the caller has to release. The answer
    // is a known object that the test can recognise.
    IUnknown* resolveParameter(IParameter*) override {
        answer->retain();
        return answer->asUnknown();
    }
    ObjectRef<Object> answer = make(new Object);
};

// Has no resolver face of its own but can find an object by name. The resolver is then reached in
// two steps: this class gives the object, and that object gives the answer.
class ResolvingByName : public Implements<Object, IParamListener, IObjectResolver> {
public:
    bool paramChanged(IParameter*) override { return false; }
    void paramEditing(IParameter*, bool) override {}
    IUnknown* resolveObject(const char* name) override {
        // Noted before the comparison, so names that get no answer are recorded as well.
        asked.push_back(name);
        if (std::string(name) != "Resolver") return nullptr;
        resolver->retain();
        // Handed out as its resolver face, with the reference counted just above passing to the
        // caller.
        return static_cast<IParamResolver*>(resolver.get());
    }
    Events asked;
    ObjectRef<Resolving> resolver = make(new Resolving);
};

// Covers the possible ways in turn: no controller, a controller that resolves by itself, one that
// names a resolver object, and one that can do neither. The first and last give null.
TEST_F(ParameterTest, ResolveAsksTheControllerThenItsResolverObject) {
    auto parameter = make(new Parameter("p"));
    EXPECT_EQ(parameter->resolve(), nullptr) << "no controller";

    auto direct = make(new Resolving);
    parameter->connect(direct.get(), 1);
    // resolve returns a reference the caller owns. adoptRef takes it over without counting again,
    // so it is released when the local goes.
    auto first = adoptRef(parameter->resolve());
    // Compares identity and not raw pointers, since one object can be reached through several
    // faces.
    EXPECT_TRUE(isSameObject(first.get(), direct->answer->asUnknown()));

    auto byName = make(new ResolvingByName);
    parameter->connect(byName.get(), 1);
    auto second = adoptRef(parameter->resolve());
    EXPECT_TRUE(isSameObject(second.get(), byName->resolver->answer->asUnknown()));
    // Asked exactly once, and under this fixed name.
    EXPECT_EQ(byName->asked, (Events{"Resolver"}));

    parameter->connect(controller.get(), 1);
    EXPECT_EQ(parameter->resolve(), nullptr) << "a controller with neither face";
}

// ---- copies and class records ----------------------------------------------------------------------------

TEST_F(ParameterTest, CloneCopiesEverythingButTheController) {
    auto parameter = connected(new IntParam("level"));
    parameter->setFlag(IParameter::kStorable | IParameter::kReverse, true);
    parameter->setUserValue(9);
    // The range is narrowed before the value is set, so 20 is stored within the final limits
    // 0..50.
    parameter->setMax(Variant(50));
    parameter->setValue(Variant(20), false);
    auto curve = make(new ConvexCurve);
    parameter->setCurve(curve.get());

    // The cast narrows what clone returns; isClass on the next line confirms that the copy is an
    // IntParam.
    auto copy = make(static_cast<IntParam*>(parameter->clone()));
    EXPECT_TRUE(copy->isClass(IntParam::typeInfo));
    EXPECT_STREQ(copy->getName().str(), "level");
    // The tag is copied although the controller is not, so a copy has to be connected before it
    // can report anything.
    EXPECT_EQ(copy->getTag(), 7);
    EXPECT_EQ(copy->getFlags(), parameter->getFlags());
    EXPECT_EQ(copy->getUserValue(), 9);
    EXPECT_EQ(copy->getIntMax(), 50);
    EXPECT_EQ(copy->getIntValue(), 20);
    EXPECT_EQ(copy->getCurve(), curve.get());
    EXPECT_EQ(copy->getController(), nullptr);
    // The curve itself is shared and not copied: one reference is the local one, one the
    // original's and one the copy's.
    EXPECT_EQ(test::countOf(curve.get()), 3);
}

// Parameters with the same curve, formatter, user value and precision share where those are kept: a change
// on one must leave the others as they were, and each holds its own reference to curve and formatter.
TEST_F(ParameterTest, ParametersWithTheSameDecorationKeepTheirOwnWhenOneChanges) {
    auto curve = make(new ConvexCurve);
    auto formatter = make(new test::PrefixFormatter("=", false));
    auto first = make(new FloatParam("first"));
    auto second = make(new FloatParam("second"));
    // Plain pointers, so the loop itself adds no references to the parameters. Both get equal
    // settings before one of them is changed.
    for (FloatParam* parameter : {first.get(), second.get()}) {
        parameter->setCurve(curve.get());
        parameter->setFormatter(formatter.get());
        parameter->setUserValue(4);
        ASSERT_TRUE(parameter->setPrecision(7));
    }
    // One local reference and one for each of the two parameters. Sharing the place where the
    // settings are kept must not merge their references.
    EXPECT_EQ(test::countOf(curve.get()), 3);
    EXPECT_EQ(test::countOf(formatter.get()), 3);

    // Changes three of the four settings on second and leaves the formatter, which must survive
    // the others' changes.
    second->setCurve(nullptr);
    second->setUserValue(5);
    ASSERT_TRUE(second->setPrecision(FloatParam::kDefaultPrecision));
    EXPECT_EQ(first->getCurve(), curve.get());
    EXPECT_EQ(first->getFormatter(), formatter.get());
    EXPECT_EQ(first->getUserValue(), 4);
    EXPECT_EQ(first->getPrecision(), 7);
    EXPECT_EQ(second->getCurve(), nullptr);
    EXPECT_EQ(second->getFormatter(), formatter.get());
    EXPECT_EQ(second->getUserValue(), 5);
    EXPECT_EQ(second->getPrecision(), FloatParam::kDefaultPrecision);
    // second gave its reference back, which leaves the local one and first's.
    EXPECT_EQ(test::countOf(curve.get()), 2);

    auto copy = make(static_cast<FloatParam*>(first->clone()));
    EXPECT_EQ(copy->getCurve(), curve.get());
    EXPECT_EQ(copy->getPrecision(), 7);
    // The clone brings its own reference, up from 2.
    EXPECT_EQ(test::countOf(curve.get()), 3);
    first.reset();
    copy.reset();
    EXPECT_EQ(test::countOf(curve.get()), 1); // the parameters' references went with them
    // Four were held before the resets: the local one, first's, second's and the copy's. Two went,
    // and second still keeps its formatter.
    EXPECT_EQ(test::countOf(formatter.get()), 2);
}

// Parameters of one name keep it where their curve and formatter are kept, shared: renaming one, or giving
// it a curve, leaves the others' names alone, and a name outlives the text it was given from.
TEST_F(ParameterTest, ParametersOfOneNameKeepTheirOwnNameThroughEveryChange) {
    MutableCString text;
    text.assign("volume");
    auto first = make(new FloatParam(text));
    auto second = make(new IntParam(text));
    auto copy = make(static_cast<FloatParam*>(first->clone()));
    // Writes straight into the characters the names were made from. A parameter that still pointed
    // at this buffer would now be called "Volume", or nothing after the clear.
    text.getBuffer()[0] = 'V'; // the buffer the names were given from changes after
    text.clear();

    auto curve = make(new ConvexCurve);
    // copy was cloned before this and shares its name with first, so the curve must end up on
    // first alone; the check for a null curve below relies on it.
    first->setCurve(curve.get());
    first->setUserValue(3);
    second->setName("pan");
    EXPECT_STREQ(first->getName().str(), "volume");
    EXPECT_STREQ(second->getName().str(), "pan");
    EXPECT_STREQ(copy->getName().str(), "volume");
    EXPECT_EQ(copy->getCurve(), nullptr);

    // The name passed in may be the very one the parameter already keeps. Storing it must not
    // release or overwrite it before it is read, nor lose the curve and the user value kept beside
    // it.
    first->setName(copy->getName()); // the name it already has, given through another's
    copy->setName(first->getName());
    EXPECT_STREQ(first->getName().str(), "volume");
    EXPECT_EQ(first->getCurve(), curve.get());
    EXPECT_EQ(first->getUserValue(), 3);
    // An empty name is allowed and takes effect; it does not mean "keep the old one".
    second->setName(MutableCString());
    EXPECT_TRUE(second->getName().isEmpty());
    Variant name;
    ASSERT_TRUE(first->getProperty(name, "name"));
    EXPECT_EQ(name.asString(), String("volume"));
}

// The page size belongs to ScrollParam and not to its parents, so the copy has it only if cloning
// covers the subclass's own state.
TEST_F(ParameterTest, ScrollCloneKeepsItsPageSize) {
    auto scroll = make(new ScrollParam("s"));
    scroll->setPageSize(0.25f);
    auto copy = make(static_cast<ScrollParam*>(scroll->clone()));
    EXPECT_FLOAT_EQ(copy->getPageSize(), 0.25f);
    EXPECT_EQ(copy->getType(), IParameter::kScrollType);
}

struct ClassCase {
    const char* what;
    const char* name;
    UID classID;
    // Written as a plain number in the table, so a changed type constant shows up here.
    std::int32_t type;
};

class ParameterClasses : public ParameterTest, public ::testing::WithParamInterface<ClassCase> {};

// Finds the class record by name and by identifier, demands that both lead to the same one, then
// makes an object from it and checks the state it starts in.
TEST_P(ParameterClasses, AreMadeByNameAndByClassIdentifierInTheZorvNamespace) {
    const ClassCase& c = GetParam();
    const ClassDescription* record = ClassList::instance().findByName(c.name);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->getClassNamespace(), "Zorv");
    EXPECT_EQ(record->getClassID(), c.classID);
    EXPECT_EQ(ClassList::instance().findByClassID(c.classID), record);

    auto object = make(record->newObject());
    ASSERT_TRUE(object);
    // Goes through the interface query and not a cast, since newObject promises no particular
    // class.
    auto parameter = adoptRef(tz::queryInterface<IParameter>(object->asUnknown()));
    ASSERT_TRUE(parameter);
    EXPECT_EQ(parameter->getType(), c.type);
    EXPECT_TRUE(parameter->getName().isEmpty());
    // A parameter made from its record has an empty name and the tag -1 until somebody sets them,
    // and it is its own original.
    EXPECT_EQ(parameter->getTag(), -1);
    EXPECT_EQ(parameter->getOriginal(), parameter.get());
}

INSTANTIATE_TEST_SUITE_P(Table, ParameterClasses,
                         ::testing::Values(ClassCase{"Parameter", "Parameter", Parameter::kClassID, 0},
                                           ClassCase{"IntParam", "IntParam", IntParam::kClassID, 1},
                                           ClassCase{"FloatParam", "FloatParam", FloatParam::kClassID, 2},
                                           ClassCase{"ScrollParam", "ScrollParam", ScrollParam::kClassID, 9}),
                         test::CaseName());

// The identifiers are spelled out again here on purpose of comparison: a change to a declared one
// fails the test, while comparing it with itself would never notice.
TEST_F(ParameterTest, InterfaceIdentifiersAreTheFixedOnes) {
    EXPECT_EQ(IParameter::iid,
              UID(0x0A9A3DD8, 0x1262, 0x4152, 0xBE, 0xFA, 0xCD, 0xCB, 0x8D, 0x1A, 0x1E, 0xF6));
    EXPECT_EQ(IParamListener::iid,
              UID(0x31971683, 0x812B, 0x4ECE, 0x91, 0xEC, 0x79, 0xFB, 0xBD, 0x1C, 0xEA, 0xF0));
    EXPECT_EQ(IScrollParameter::iid,
              UID(0xE7B2515E, 0x0937, 0x4A79, 0xAF, 0xC2, 0x0A, 0x58, 0x73, 0xF0, 0x6D, 0x6F));
    EXPECT_EQ(IParamResolver::iid,
              UID(0x91B1C554, 0x2717, 0x447F, 0x86, 0x6A, 0x37, 0x66, 0x07, 0xF8, 0x81, 0x06));
}

// These classes have records with names and parents, but looking them up by name finds nothing.
// ComponentExtender's record cannot make an object either and answers null.
TEST_F(ParameterTest, ExtenderAndCurveRecordsStayOutOfTheClassList) {
    for (const char* name :
         {"ComponentExtender", "ParamCurve", "ConcaveCurve", "ConvexCurve", "InterpolatorCurve"})
        EXPECT_EQ(ClassList::instance().findByName(name), nullptr) << name;
    EXPECT_EQ(ComponentExtender::typeInfo.newObject(), nullptr);
    // Parents are compared by address, so each class must have a single record that its children
    // point to.
    EXPECT_EQ(ComponentExtender::typeInfo.getParent(), &Object::typeInfo);
    EXPECT_EQ(ConcaveCurve::typeInfo.getParent(), &ParamCurve::typeInfo);
}

// Asks for the scroll face first and then gets from it to the parameter face, which must be the
// same pointer a direct cast gives. A plain IntParam has no scroll face.
TEST_F(ParameterTest, ScrollAnswersItsScrollFaceBeforeTheParameterFace) {
    auto scroll = make(new ScrollParam("s"));
    auto face = adoptRef(tz::queryInterface<IScrollParameter>(scroll->asUnknown()));
    ASSERT_TRUE(face);
    auto parameter = adoptRef(tz::queryInterface<IParameter>(face.get()));
    EXPECT_EQ(parameter.get(), static_cast<IParameter*>(scroll.get()));
    auto plain = make(new IntParam("i"));
    // The expected answer is null, so there is no reference to adopt.
    EXPECT_EQ(tz::queryInterface<IScrollParameter>(plain->asUnknown()), nullptr);
}

} // namespace
} // namespace tz
