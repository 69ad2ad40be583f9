// Alias parameters: neutral answers without an original, forwarding with one, the alias's own flags, the
// 'Orig' announcement, the original's messages and destruction, refused loops and the nesting limit, the
// script face and the assembled method table.
#include "framework/application/parameters/AliasParam.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/parameters/ImageProvider.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::make;
using test::RecordingController;
using test::ScopedObserver;
using test::valueText;
using Events = std::vector<std::string>;

// The test observers record message arguments as text, so the number is turned into text once here
// and compared in that form.
const std::string kOrig = std::to_string(AliasParam::kOriginalChanged);

// Gives each test an original at 4 with a maximum of 10, and an alias that does not stand for it
// yet. Each has a recording controller of its own, so a test can tell which of the two was told
// about a change. Tests make the link themselves with setOriginal, which lets them choose whether
// an observer is attached before or after it.
class AliasParamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset here and again in TearDown, so that nothing one test leaves in the signal handler
        // reaches the next.
        ZorvResetSignalHandler();
        original = make(new IntParam("level"));
        original->setMax(Variant(10));
        // Set without update and before the controller is connected, so the controller's event
        // list starts empty and later tests can compare it as a whole.
        original->setValue(Variant(4), false);
        original->connect(originalController.get(), 1);
        alias = make(new AliasParam("alias"));
        alias->connect(aliasController.get(), 2);
    }
    void TearDown() override { ZorvResetSignalHandler(); }

    // Members are destroyed in reverse order: the alias first, then the original, then the
    // controllers. The parameters therefore let go of their controllers while the fixture still
    // holds these.
    ObjectRef<RecordingController> originalController = make(new RecordingController);
    ObjectRef<RecordingController> aliasController = make(new RecordingController);
    ObjectRef<IntParam> original;
    ObjectRef<AliasParam> alias;
};

std::string textOf(const String& text) { return text.toUTF8(); }
std::string boolText(bool value) { return value ? "true" : "false"; }
// An address differs from run to run, so only the presence of an object is turned into text.
std::string pointerText(const void* pointer) { return pointer ? "object" : "null"; }

// ---- without an original ----------------------------------------------------------------------------------

struct NeutralCase {
    const char* what;
    // Returns the answer as text, so that numbers, flags, pointers and variants fit one table and
    // one comparison.
    std::function<std::string(AliasParam&)> ask;
    std::string answer;
};

class AliasWithoutOriginal : public AliasParamTest, public ::testing::WithParamInterface<NeutralCase> {};

TEST_P(AliasWithoutOriginal, AnswersTheNeutralValue) {
    // A fresh alias is used because the fixture's own is connected to a controller; this one has
    // neither a controller nor an original.
    auto lone = make(new AliasParam("lone"));
    EXPECT_EQ(GetParam().ask(*lone), GetParam().answer);
}

// The neutral range runs from 0 to -1, so its maximum lies below its minimum and it holds no
// value; even boundValue(7) gives 0. The display hint is true only when asked for alone: the same
// bit combined with kBipolar gives false, so the mask is compared as a whole and not bit by bit.
const NeutralCase kNeutralCases[] = {
    {"getType", [](AliasParam& a) { return std::to_string(a.getType()); }, "0"},
    {"isEnabled", [](AliasParam& a) { return boolText(a.isEnabled()); }, "false"},
    {"hasFlag displayHint", [](AliasParam& a) { return boolText(a.hasFlag(IParameter::kDisplayHint)); },
     "true"},
    {"hasFlag storable", [](AliasParam& a) { return boolText(a.hasFlag(IParameter::kStorable)); }, "false"},
    {"hasFlag a mask around displayHint",
     [](AliasParam& a) { return boolText(a.hasFlag(IParameter::kDisplayHint | IParameter::kBipolar)); },
     "false"},
    {"getUserValue", [](AliasParam& a) { return std::to_string(a.getUserValue()); }, "0"},
    {"performUpdate", [](AliasParam& a) { return boolText(a.performUpdate()); }, "false"},
    {"getOriginal", [](AliasParam& a) { return pointerText(a.getOriginal()); }, "null"},
    {"resolve", [](AliasParam& a) { return pointerText(a.resolve()); }, "null"},
    {"getValue", [](AliasParam& a) { return valueText(a.getValue()); }, "0"},
    {"getMin", [](AliasParam& a) { return valueText(a.getMin()); }, "0"},
    {"getMax", [](AliasParam& a) { return valueText(a.getMax()); }, "-1"},
    {"getDefault", [](AliasParam& a) { return valueText(a.getDefault()); }, "0"},
    {"boundValue", [](AliasParam& a) { return valueText(a.boundValue(Variant(7))); }, "0"},
    {"canIncrement", [](AliasParam& a) { return boolText(a.canIncrement()); }, "false"},
    {"getPrecision", [](AliasParam& a) { return std::to_string(a.getPrecision()); }, "1"},
    {"setPrecision", [](AliasParam& a) { return boolText(a.setPrecision(1)); }, "false"},
    {"getNormalized", [](AliasParam& a) { return std::to_string(a.getNormalized()); }, "0.000000"},
    {"normalize", [](AliasParam& a) { return std::to_string(a.normalize(Variant(5))); }, "0.000000"},
    {"denormalize", [](AliasParam& a) { return boolText(a.denormalize(0.5f).isEmpty()); }, "true"},
    {"getCurve", [](AliasParam& a) { return pointerText(a.getCurve()); }, "null"},
    {"getFormatter", [](AliasParam& a) { return pointerText(a.getFormatter()); }, "null"},
    {"getString empties the text",
     [](AliasParam& a) {
         // The text starts non-empty, so an empty result proves that the call cleared it and did
         // not merely leave it alone.
         String text("stale");
         a.getString(text);
         return textOf(text);
     },
     ""},
    {"toString empties the text",
     [](AliasParam& a) {
         // Must clear the text even though a value to convert is passed in.
         String text("stale");
         a.toString(text, Variant(3));
         return textOf(text);
     },
     ""},
    {"setters change nothing",
     [](AliasParam& a) {
         // The values differ from the neutral ones on purpose: if setValue(3) or setMax(9) were
         // remembered by the alias, the final text would no longer be "0 -1". The calls also must
         // not fail for lack of an original.
         a.setValue(Variant(3), true);
         a.setNormalized(1.0f, true);
         a.increment();
         a.decrement();
         a.setMin(Variant(2));
         a.setMax(Variant(9));
         a.setDefault(Variant(1));
         a.setEnabled(true);
         a.setUserValue(5);
         a.beginEdit();
         a.endEdit();
         a.fromString(String("7"), true);
         a.setFlag(IParameter::kRangeSignal, true);
         return valueText(a.getValue()) + " " + valueText(a.getMax());
     },
     "0 -1"},
};

INSTANTIATE_TEST_SUITE_P(Table, AliasWithoutOriginal, ::testing::ValuesIn(kNeutralCases), test::CaseName());

// ---- forwarding ------------------------------------------------------------------------------------------

TEST_F(AliasParamTest, PassesTheValueToTheOriginalWhoseControllerIsTold) {
    alias->setOriginal(original.get());
    EXPECT_TRUE(alias->hasOriginal());
    EXPECT_EQ(alias->getType(), IParameter::kIntType);
    EXPECT_EQ(alias->getValue().asInt(), 4);
    EXPECT_EQ(alias->getMax().asInt(), 10);
    // The original's value of 4 in a range from 0 to 10 gives 4 / 10 = 0.4.
    EXPECT_FLOAT_EQ(alias->getNormalized(), 0.4f);

    // With update set, the change runs through the original's own update path, so it is the
    // original's controller that records "update 7".
    alias->setValue(Variant(7), true);
    EXPECT_EQ(original->getValue().asInt(), 7);
    EXPECT_EQ(originalController->events, (Events{"update 7"}));
    EXPECT_TRUE(aliasController->events.empty()) << "the alias's controller is not asked";

    // Name, tag and controller stay the alias's own even while value, range and text come from the
    // original. Tag 2 is the one given to the alias in SetUp; the original was connected with 1.
    EXPECT_STREQ(alias->getName().str(), "alias");
    EXPECT_EQ(alias->getTag(), 2);
    EXPECT_EQ(alias->getController(), static_cast<IParamListener*>(aliasController.get()));
    EXPECT_EQ(alias->getOriginal(), static_cast<IParameter*>(original.get()));
    String text;
    alias->getString(text);
    EXPECT_EQ(text.toUTF8(), "7");
}

TEST_F(AliasParamTest, AnswersTheFacesOfItsOriginalAndReachesTheInnermostOriginal) {
    auto list = make(new ListParam("list"));
    list->addString(String("a"), -1);
    alias->setOriginal(list.get());
    // The query hands out a counted reference, which adoptRef takes over; without it the list
    // would never be freed.
    auto listFace = adoptRef(tz::queryInterface<IListParameter>(alias->asUnknown()));
    ASSERT_TRUE(listFace);
    EXPECT_EQ(textOf(listFace->getSelectedValue().asString()), "a");
    auto aliasFace = adoptRef(tz::queryInterface<IAliasParameter>(alias->asUnknown()));
    EXPECT_TRUE(aliasFace);

    auto outer = make(new AliasParam("outer"));
    // Builds the chain outer, alias, list. getOriginal walks to its end and returns the list,
    // whereas getDirectOriginal would return the neighbour that was set.
    outer->setOriginal(alias.get());
    EXPECT_EQ(outer->getOriginal(), static_cast<IParameter*>(list.get()));

    // Changing the middle of the chain changes what the outer alias answers at once: the integer
    // parameter has no list face, so the query that would have worked a moment ago now finds
    // nothing. Faces are therefore looked up at each query and not remembered.
    alias->setOriginal(original.get());
    EXPECT_EQ(tz::queryInterface<IListParameter>(outer->asUnknown()), nullptr);
    // Starts as a non-null pointer so the test can see that a failed query writes null to it as
    // well as returning kNoInterface.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(outer->queryInterface(ICommandParameter::iid, &none), kNoInterface);
    EXPECT_EQ(none, nullptr);
}

TEST_F(AliasParamTest, KeepsThreeFlagsOfItsOwnAndPassesTheOthersOn) {
    alias->setOriginal(original.get());
    ScopedObserver observer(alias->asUnknown());
    alias->setFlag(IParameter::kStorable, true);
    alias->setFlag(IParameter::kZadavu, true);
    EXPECT_TRUE(alias->hasFlag(IParameter::kStorable));
    EXPECT_TRUE(alias->hasFlag(IParameter::kZadavu));
    EXPECT_FALSE(original->hasFlag(IParameter::kStorable | IParameter::kZadavu))
        << "the original is untouched";
    EXPECT_TRUE(observer.messages().empty()) << "own flags change silently";

    // This flag is not one of the alias's own, so setting it through the alias lands on the
    // original, and reading it through the alias reads it back from there.
    alias->setFlag(IParameter::kRangeSignal, true);
    EXPECT_TRUE(original->hasFlag(IParameter::kRangeSignal));
    EXPECT_TRUE(alias->hasFlag(IParameter::kRangeSignal));
    // The alias does hold kStorable, but the combined mask is looked up on the original, which has
    // neither bit, so the answer is false. Callers must ask for an own flag by itself.
    EXPECT_FALSE(alias->hasFlag(IParameter::kStorable | IParameter::kBipolar))
        << "a mask that is not exactly an own flag goes to the original";

    // A type set on the alias wins over the original's integer type, and it also counts when there
    // is no original, where the type would otherwise be 0.
    alias->setType(IParameter::kStringType);
    EXPECT_EQ(alias->getType(), IParameter::kStringType);
    auto lone = make(new AliasParam);
    lone->setType(IParameter::kColorType);
    EXPECT_EQ(lone->getType(), IParameter::kColorType);
}

// ---- messages --------------------------------------------------------------------------------------------

TEST_F(AliasParamTest, ANewOriginalIsAnnouncedWithOrig) {
    // Attached before the first link, so the three setOriginal calls below together must produce
    // exactly one message.
    ScopedObserver observer(alias->asUnknown());
    alias->setOriginal(original.get());
    alias->setOriginal(original.get()); // the same: nothing
    alias->setOriginal(alias.get());    // itself: nothing
    EXPECT_EQ(observer.messages(), (Events{"changed"}));
    EXPECT_EQ(observer.arguments(), (Events{kOrig}));
    EXPECT_TRUE(aliasController->events.empty()) << "without notifyController";

    // The flag is switched on only now, so the first announcement stayed between alias and
    // observers. Taking the original away is a change of original too, and this time the
    // controller hears of it.
    alias->setFlag(IParameter::kNotifyController, true);
    alias->setOriginal(nullptr);
    EXPECT_EQ(aliasController->events, (Events{"notify changed"}));
    EXPECT_FALSE(alias->hasOriginal());
}

TEST_F(AliasParamTest, ObserversSeeTheOriginalsMessagesAndTheControllerOnlyWithFeedback) {
    alias->setOriginal(original.get());
    // Attached after the link, so the announcement of the new original is not in the list and only
    // the original's own messages are counted.
    ScopedObserver observer(alias->asUnknown());
    original->setValue(Variant(5), false);
    original->beginEdit();
    original->endEdit();
    original->signalRangeChanged();
    EXPECT_EQ(observer.messages(), (Events{"changed", "beginEdit", "endEdit", "rangeChanged"}));
    EXPECT_TRUE(aliasController->events.empty());

    Variant result;
    // The script method is another way to set kNotifyController. The four messages before it left
    // the controller's list empty; the single change after it adds one entry.
    auto feedback = make(new Message("setFeedbackNeeded", Variant(1)));
    ASSERT_TRUE(alias->invokeMethod(result, *feedback));
    EXPECT_TRUE(alias->hasFlag(IParameter::kNotifyController));
    original->setValue(Variant(6), false);
    EXPECT_EQ(aliasController->events, (Events{"notify changed"}));
}

TEST_F(AliasParamTest, DestroyingTheOriginalLeavesTheAliasWithoutOne) {
    auto doomed = make(new IntParam("doomed"));
    alias->setOriginal(doomed.get());
    ScopedObserver observer(alias->asUnknown());
    // Drops the last reference, since the alias holds none. The alias first gives up its original
    // and announces that with kOrig, then passes on the original's "destroyed"; the latter carries
    // no argument, hence two messages but one argument. The alias itself lives on.
    doomed.reset();
    EXPECT_FALSE(alias->hasOriginal());
    EXPECT_EQ(observer.messages(), (Events{"changed", "destroyed"}));
    EXPECT_EQ(observer.arguments(), (Events{kOrig}));
    EXPECT_EQ(alias->getMax().asInt(), -1) << "neutral again, nothing dangling";
}

TEST_F(AliasParamTest, DestroyingTheAliasTellsItsObserversButNotItsController) {
    // Held outside the block because it has to outlive the alias whose end it records.
    auto observer = make(new test::RecordingObserver);
    {
        auto doomed = make(new AliasParam("doomed"));
        doomed->connect(aliasController.get(), 1);
        doomed->setOriginal(original.get());
        doomed->setFlag(IParameter::kNotifyController, true);
        // Added after setOriginal, so the "changed" found below comes from the destruction, where
        // the alias lets go of its original before it reports "destroyed". The controller stays
        // silent although kNotifyController is set.
        addObserver(doomed->asUnknown(), observer.get());
    }
    EXPECT_EQ(observer->messages, (Events{"changed", "destroyed"}));
    EXPECT_TRUE(aliasController->events.empty());
    // If the alias were still registered with the original, this change would be sent to an object
    // that no longer exists.
    original->setValue(Variant(9), false); // the original no longer knows the alias
    EXPECT_EQ(test::countOf(original.get()), 1) << "the alias never held a reference";
}

TEST_F(AliasParamTest, ACopyStandsForTheSameOriginalAndLetsGoOfItToo) {
    auto doomed = make(new IntParam("doomed"));
    alias->setOriginal(doomed.get());
    alias->setFlag(IParameter::kStorable, true);
    alias->setType(IParameter::kIntType);
    auto copy = make(static_cast<AliasParam*>(alias->clone()));
    EXPECT_STREQ(copy->getName().str(), "alias");
    EXPECT_EQ(copy->getTag(), 2);
    EXPECT_EQ(copy->getController(), alias->getController());
    EXPECT_TRUE(copy->hasFlag(IParameter::kStorable));
    EXPECT_EQ(copy->getDirectOriginal(), static_cast<IParameter*>(doomed.get()));
    // The copy is told of the destruction as well, so cloning has to register the new alias with
    // the original and not just copy the pointer; otherwise it would keep a dangling one.
    doomed.reset();
    EXPECT_FALSE(copy->hasOriginal());
    EXPECT_EQ(copy->getValue().asInt(), 0);
}

// ---- loops -----------------------------------------------------------------------------------------------

struct LoopCase {
    const char* what;
    std::int32_t ring; // aliases a0 -> a1 -> ... -> a(ring-1), then a(ring-1) is asked to stand for a0
};

class AliasLoops : public AliasParamTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(AliasLoops, AreRefusedAndTheOldOriginalIsKept) {
    std::vector<ObjectRef<AliasParam>> ring;
    for (std::int32_t i = 0; i < GetParam().ring; ++i)
        ring.push_back(make(new AliasParam("ring")));
    // Stops one short of the end, so the last alias is still free to take the real original. With
    // three aliases the chain becomes a0, a1, a2, level, and a2 is then asked to stand for a0.
    for (std::int32_t i = 0; i + 1 < GetParam().ring; ++i)
        ring[static_cast<std::size_t>(i)]->setOriginal(ring[static_cast<std::size_t>(i) + 1].get());
    AliasParam& last = *ring.back();
    last.setOriginal(original.get());
    ScopedObserver observer(last.asUnknown());

    last.setOriginal(ring.front().get());

    EXPECT_EQ(last.getDirectOriginal(), static_cast<IParameter*>(original.get())) << "the old original stays";
    EXPECT_TRUE(observer.messages().empty()) << "a refused original announces nothing";
    // The first alias still reaches the value 4 through the whole chain, which shows that the
    // refusal left no link broken.
    EXPECT_EQ(ring.front()->getValue().asInt(), 4) << "the chain still ends at the original";
    EXPECT_EQ(last.getMax().asInt(), 10);
}

// The ring of 50 also needs kMaxForwardDepth to be at least 50; with a smaller limit the first
// alias would answer the neutral 0 instead of 4.
INSTANTIATE_TEST_SUITE_P(Table, AliasLoops,
                         ::testing::Values(LoopCase{"two aliases", 2}, LoopCase{"three aliases", 3},
                                           LoopCase{"a long ring", 50}),
                         test::CaseName());

/** A parameter of another kind that passes its range and value on to a target (as a foreign alias
    would); the alias's refusal cannot see through it. */
class Relay : public IntParam {
public:
    // Without a target the relay is a plain integer parameter with the default maximum of 100.
    Variant getMax() const override { return target ? target->getMax() : IntParam::getMax(); }
    Variant getValue() const override { return target ? target->getValue() : IntParam::getValue(); }
    // Not a counted reference: whoever sets it keeps the target alive for as long as the relay may
    // be asked.
    IParameter* target = nullptr;
};

TEST_F(AliasParamTest, ARingThroughAForeignParameterStopsAtTheNestingLimit) {
    auto relay = make(new Relay);
    // The order matters: the relay is accepted while it leads nowhere, and the ring is closed only
    // afterwards by setting its target, which the alias does not get to see.
    alias->setOriginal(relay.get());
    relay->target = alias.get();
    // Each turn, alias to relay to alias, nests one more forwarding call. At the limit the alias
    // answers -1 by itself, and that answer travels back unchanged through all the levels.
    EXPECT_EQ(alias->getMax().asInt(), -1) << "the neutral answer instead of a stack overflow";
    EXPECT_EQ(alias->getValue().asInt(), 0);
    // Opening the ring also shows that the nesting count went back down after the refusal; a count
    // left at the limit would keep giving -1.
    relay->target = nullptr;
    EXPECT_EQ(alias->getMax().asInt(), 100) << "forwarding works again once the ring is open";
}

TEST_F(AliasParamTest, AChainForwardsUpToTheNestingLimit) {
    // Builds a chain of the given number of aliases that ends at the fixture's original. The
    // caller has to keep the returned vector, because aliases hold no references to one another
    // and the vector alone keeps the links alive.
    const auto chainOf = [&](std::int32_t length) {
        std::vector<ObjectRef<AliasParam>> chain;
        for (std::int32_t i = 0; i < length; ++i)
            chain.push_back(make(new AliasParam("link")));
        for (std::int32_t i = 0; i + 1 < length; ++i)
            chain[static_cast<std::size_t>(i)]->setOriginal(chain[static_cast<std::size_t>(i) + 1].get());
        chain.back()->setOriginal(original.get());
        return chain;
    };
    auto longest = chainOf(AliasParam::kMaxForwardDepth);
    EXPECT_EQ(longest.front()->getMax().asInt(), 10);
    // One alias more than the limit makes the first one neutral, while the second, with exactly
    // kMaxForwardDepth forwarding steps ahead of it, still reaches 10. The limit counts from where
    // the question is asked, not from the chain as a whole.
    auto tooLong = chainOf(AliasParam::kMaxForwardDepth + 1);
    EXPECT_EQ(tooLong.front()->getMax().asInt(), -1);
    EXPECT_EQ(tooLong[1]->getMax().asInt(), 10);
}

// ---- script face -----------------------------------------------------------------------------------------

TEST_F(AliasParamTest, ScriptsSetTheOriginalAndReachItsFace) {
    Variant result;
    auto has = make(new Message("hasOriginal"));
    // The return value tells whether the method was taken, and the variant receives its answer, so
    // the two are checked separately.
    ASSERT_TRUE(alias->invokeMethod(result, *has));
    EXPECT_FALSE(result.asBool());
    auto setValue = make(new Message("setValue", Variant(3)));
    EXPECT_FALSE(alias->invokeMethod(result, *setValue)) << "no original to take it";
    Variant value;
    EXPECT_FALSE(alias->getProperty(value, "value"));
    EXPECT_FALSE(alias->setProperty("value", Variant(1)));

    Variant object;
    // Scripts hand over the original as an object inside a variant, and the alias finds the
    // parameter face in it.
    object.setObject(original.get());
    auto set = make(new Message("setOriginal", object));
    ASSERT_TRUE(alias->invokeMethod(result, *set));
    EXPECT_TRUE(result.asBool());
    ASSERT_TRUE(alias->invokeMethod(result, *has));
    EXPECT_TRUE(result.asBool());
    // The same message that was refused above is taken now: methods the alias does not handle
    // itself go on to its original.
    EXPECT_TRUE(alias->invokeMethod(result, *setValue));
    EXPECT_EQ(original->getValue().asInt(), 3);
    ASSERT_TRUE(alias->setProperty("value", Variant(8)));
    // "max" is not among the alias's own properties, so this answer comes from the original.
    ASSERT_TRUE(alias->getProperty(value, "max"));
    EXPECT_EQ(value.asInt(), 10);
    EXPECT_EQ(original->getValue().asInt(), 8);

    // A variant that holds no object counts as no original, so the call is accepted and clears the
    // link.
    auto clear = make(new Message("setOriginal", Variant("no object")));
    ASSERT_TRUE(alias->invokeMethod(result, *clear));
    EXPECT_FALSE(alias->hasOriginal());
}

// The quotes keep an empty text apart from a missing one: hasOriginal has "" as its arguments,
// whereas setOriginal has null as its result.
std::string orNull(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

TEST(AliasParamRecord, TheMethodTableIsAssembledFromTheFamily) {
    bool hooked = false;
    for (const Kernel::InitHook& hook : Kernel::instance().getInitHooks())
        if (hook.name && std::string(hook.name) == "AliasParam") {
            hooked = true;
            EXPECT_EQ(hook.priority, 0);
        }
    // Either state is accepted: the hook is still registered, or the kernel has already started.
    EXPECT_TRUE(hooked || Kernel::instance().isStarted());

    // Called directly so the table is complete whether or not the kernel has been started in this
    // program.
    ASSERT_TRUE(AliasParam::buildMethodTable());
    ASSERT_TRUE(AliasParam::buildMethodTable()) << "a second run changes nothing";
    std::vector<std::string> rows;
    // The table ends with an entry whose name is null, which the loop relies on to stop.
    for (const MethodDefinition* m = AliasParam::typeInfo.getMethods(); m && m->name; ++m)
        rows.push_back(std::string(m->name) + " | " + orNull(m->arguments) + " | " + orNull(m->result));

    // The alias's own three methods come first, followed by those of Parameter, ListParam and
    // ImageProvider in that order. The vectors are compared with their order, so a changed
    // sequence fails as well as a missing row.
    std::vector<std::string> expected = {
        "setOriginal | \"original: Parameter\" | null",
        "hasOriginal | \"\" | \"bool\"",
        "setFeedbackNeeded | \"needed: bool\" | null",
    };
    // Read from the live records instead of being written out, so a method added to one of these
    // classes needs no change here.
    for (const ClassDescription* record :
         {&Parameter::typeInfo, &ListParam::typeInfo, &ImageProvider::typeInfo})
        for (const MethodDefinition* m = record->getMethods(); m && m->name; ++m)
            expected.push_back(std::string(m->name) + " | " + orNull(m->arguments) + " | " +
                               orNull(m->result));
    EXPECT_EQ(rows, expected);

    std::vector<std::string> properties;
    for (const PropertyDefinition* p = AliasParam::typeInfo.getProperties(); p && p->name; ++p)
        properties.push_back(p->name);
    EXPECT_EQ(properties, (std::vector<std::string>{"value", "default", "type"}));
    EXPECT_STREQ(AliasParam::typeInfo.getClassNamespace(), "Zorv");
    // The record descends directly from Object although it carries Parameter's methods, which is
    // why they have to be copied in.
    EXPECT_EQ(AliasParam::typeInfo.getParent(), &Object::typeInfo);
}

} // namespace
} // namespace tz
