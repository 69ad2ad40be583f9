#include "framework/application/components/ParamContainer.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/components/testing/ComponentTesting.h"
#include "framework/application/components/testing/ContainerTesting.h"
#include "framework/application/parameters/CommandParam.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/application/parameters/ScrollParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::CountingListener;
using test::GrowthGateScope;

/** A new parameter of the name, held by the caller. */
ObjectRef<Parameter> newParam(const char* name) { return test::make(new Parameter(MutableCString(name))); }

// ---- lookups -------------------------------------------------------------------------------------------

/** Own parameters volume (tag 1), pan (tag 2), "@mix]0[" (tag 3), "@mix[0]" (tag 4) and an attached list
    "mix" of three (tags 2, 5, 6) plus a second "mix" list of one. */
class Lookups : public ::testing::Test {
protected:
    void SetUp() override {
        int tag = 1;
        for (const char* name : {"volume", "pan", "@mix]0[", "@mix[0]"})
            ASSERT_TRUE(container.add(new Parameter(MutableCString(name)), tag++));
        AttachedParamList* mix = container.attachList("mix");
        ASSERT_NE(mix, nullptr);
        const int listTags[] = {2, 5, 6};
        for (int i = 0; i < 3; i++) {
            const std::string name = "mix" + std::to_string(i);
            auto parameter = newParam(name.c_str());
            parameter->connect(nullptr, listTags[i]);
            ASSERT_TRUE(mix->append(parameter.get()));
        }
        AttachedParamList* second = container.attachList("mix");
        ASSERT_NE(second, nullptr);
        auto shadow = newParam("shadow");
        ASSERT_TRUE(second->append(shadow.get()));
    }
    ParamContainer container;
};

// A container's controller is reached wherever it lives, near the container or far away, and is the one
// its parameters are connected to.
TEST(ParamContainerController, IsReachedWhereverItLives) {
    static test::RecordingController farAway; // never released to nothing: its count starts at one
    auto nearBy = makeRef<test::RecordingController>();
    auto heapContainer = makeRef<ParamContainer>(nearBy.get());
    ParamContainer stackContainer(&farAway);
    for (ParamContainer* container : {heapContainer.get(), &stackContainer}) {
        IParamListener* expected = container == &stackContainer ? static_cast<IParamListener*>(&farAway)
                                                                : static_cast<IParamListener*>(nearBy.get());
        EXPECT_EQ(container->getController(), expected);
        IParameter* added = container->addParam("p", 4);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->getController(), expected);
        container->setController(nullptr);
        EXPECT_EQ(container->getController(), nullptr);
        container->setController(expected);
        EXPECT_EQ(container->getController(), expected);
    }
    ParamContainer copy(stackContainer);
    EXPECT_EQ(copy.getController(), static_cast<IParamListener*>(&farAway));
}

TEST_F(Lookups, NamesFindOwnParametersOrListElements) {
    struct Case {
        const char* name;
        const char* found; // the parameter's name, or null
    };
    const Case cases[] = {
        {"volume", "volume"},
        {"Volume", nullptr},
        {"vol", nullptr},     // same first letter, shorter
        {"volumes", nullptr}, // same first letter, longer
        {"", nullptr},
        {"mix0", nullptr},   // list elements are not found by plain name
        {"@mix[0]", "mix0"}, // the list element, although an own parameter has that name
        {"@mix[2]", "mix2"},
        {"@mix[3]", nullptr},
        {"@mix[9]", nullptr},
        {"@mix[-1]", nullptr},
        {"@mix[ +1]", "mix1"},
        {"@mix[1st]", "mix1"},
        {"@mix[x]", "mix0"},          // no number reads as 0
        {"@mix[4294967297]", "mix1"}, // the low 32 bits are the index
        {"@other[0]", nullptr},       // no such list: own parameters are not searched
        {"@mix]0[", "@mix]0["},       // brackets the wrong way round: a plain name
        {"@mix", nullptr},
        {"@", nullptr},
    };
    for (const Case& c : cases) {
        IParameter* found = container.findParameter(c.name);
        if (!c.found) {
            EXPECT_EQ(found, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_STREQ(found->getName().str(), c.found) << c.name;
    }
    EXPECT_EQ(container.findParameter(nullptr), nullptr);
}

// A parameter found in a long list is found where the list says after any change, as a walk over the list
// finds it: the first own parameter of that name, or none.
struct FindAfterChangeCase {
    const char* what;
    /** Changes container after "p5" was found; parameters holds "p0" to "p7" ("p1" an alias) as they were. */
    std::function<void(ParamContainer& container, const std::vector<IParameter*>& parameters)> change;
    const char* asked;
};

void PrintTo(const FindAfterChangeCase& c, std::ostream* os) { *os << c.what; }

/** Takes parameter out of container and lets go of the reference that comes back (the test keeps its own). */
void takeOut(ParamContainer& container, IParameter* parameter) {
    ASSERT_TRUE(container.remove(parameter));
    parameter->release();
}

class ParamFindAfterChange : public ::testing::TestWithParam<FindAfterChangeCase> {};

TEST_P(ParamFindAfterChange, FindsTheFirstParameterOfThatNameAsTheListIsNow) {
    const FindAfterChangeCase& c = GetParam();
    ParamContainer container;
    std::vector<IParameter*> parameters;
    for (int i = 0; i < 8; ++i) {
        const std::string text = "p" + std::to_string(i);
        const MutableCString name(text.c_str());
        if (i == 1)
            parameters.push_back(container.addAlias(name, i) ? container.parameterAt(i) : nullptr);
        else
            parameters.push_back(container.addParam(name, i));
        ASSERT_NE(parameters.back(), nullptr);
    }
    ASSERT_EQ(container.findParameter("p5"), parameters[5]);
    ASSERT_EQ(container.findParameter("p5"), parameters[5]); // found again where it was
    // Kept alive whatever the change does, so that no freed parameter is looked at below.
    std::vector<ObjectRef<IParameter>> kept(parameters.begin(), parameters.end());
    c.change(container, parameters);

    IParameter* expected = nullptr;
    for (std::int32_t i = 0; i < container.parameterCount() && !expected; ++i)
        if (std::strcmp(container.parameterAt(i)->getName().str(), c.asked) == 0)
            expected = container.parameterAt(i);
    EXPECT_EQ(container.findParameter(c.asked), expected);
    EXPECT_EQ(container.findParameter(c.asked), expected); // and again, from where it was found
}

const FindAfterChangeCase kFindAfterChangeCases[] = {
    {"nothing changed", [](ParamContainer&, const std::vector<IParameter*>&) {}, "p5"},
    {"another name asked", [](ParamContainer&, const std::vector<IParameter*>&) {}, "p6"},
    {"the found parameter renamed",
     [](ParamContainer&, const auto& parameters) { parameters[5]->setName(MutableCString("x")); }, "p5"},
    {"the found parameter renamed, asked by its new name",
     [](ParamContainer&, const auto& parameters) { parameters[5]->setName(MutableCString("x")); }, "x"},
    {"an earlier parameter renamed to that name",
     [](ParamContainer&, const auto& parameters) { parameters[2]->setName(MutableCString("p5")); }, "p5"},
    {"an earlier alias renamed to that name",
     [](ParamContainer&, const auto& parameters) { parameters[1]->setName(MutableCString("p5")); }, "p5"},
    {"a parameter before it removed",
     [](ParamContainer& container, const auto& parameters) { takeOut(container, parameters[0]); }, "p5"},
    {"the found parameter removed",
     [](ParamContainer& container, const auto& parameters) { takeOut(container, parameters[5]); }, "p5"},
    {"the found parameter moved to the end",
     [](ParamContainer& container, const auto& parameters) {
         ASSERT_TRUE(container.remove(parameters[5]));
         ASSERT_NE(container.add(parameters[5], 5), nullptr); // takes the reference back
     },
     "p5"},
    {"another of that name added after it",
     [](ParamContainer& container, const auto&) {
         ASSERT_NE(container.addParam(MutableCString("p5"), 9), nullptr);
     },
     "p5"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParamFindAfterChange, ::testing::ValuesIn(kFindAfterChangeCases),
                         test::CaseName{});

TEST_F(Lookups, TagsPreferOwnParametersThenListsInOrder) {
    struct Case {
        int tag;
        const char* found;
    };
    for (const Case& c : {Case{1, "volume"}, Case{2, "pan"}, Case{5, "mix1"}, Case{6, "mix2"},
                          Case{-1, "shadow"}, Case{7, nullptr}}) {
        IParameter* found = container.findParameterByTag(c.tag);
        if (!c.found) {
            EXPECT_EQ(found, nullptr) << c.tag;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.tag;
        EXPECT_STREQ(found->getName().str(), c.found) << c.tag;
    }
}

TEST_F(Lookups, IndexesOutsideTheListAnswerNull) {
    EXPECT_EQ(container.parameterCount(), 4);
    EXPECT_STREQ(container.parameterAt(0)->getName().str(), "volume");
    EXPECT_EQ(container.parameterAt(4), nullptr);
    EXPECT_EQ(container.parameterAt(-1), nullptr);
    EXPECT_EQ(container.getAttachedList(0)->at(3), nullptr);
    EXPECT_EQ(container.getAttachedList(0)->at(-1), nullptr);
    EXPECT_EQ(container.getAttachedList(2), nullptr);
    EXPECT_EQ(container.getObject("volume", IParameter::iid), nullptr);
}

TEST_F(Lookups, RemoveTakesOwnFirstThenTheFirstListAndReleasesNothing) {
    ObjectRef<IParameter> pan(container.findParameter("pan"));
    ObjectRef<IParameter> mix1(container.findParameter("@mix[1]"));
    const std::int32_t panCount = test::countOf(pan.get());
    EXPECT_TRUE(container.remove(pan));
    EXPECT_EQ(test::namesOf(container), "volume,@mix]0[,@mix[0]");
    EXPECT_EQ(test::countOf(pan.get()), panCount); // the container's reference is now the caller's
    pan->release();
    EXPECT_TRUE(container.remove(mix1));
    EXPECT_STREQ(container.findParameter("@mix[1]")->getName().str(), "mix2");
    mix1->release();
    EXPECT_FALSE(container.remove(mix1));
    EXPECT_FALSE(container.remove(nullptr));
}

// ---- adding --------------------------------------------------------------------------------------------

TEST(ParamContainerAdd, AddConnectsUnderTheTagAndTakesOverTheReference) {
    auto listener = test::make(new CountingListener);
    ParamContainer container(listener.get());
    auto parameter = newParam("a");
    parameter->retain(); // the reference handed over
    EXPECT_EQ(container.add(parameter.get(), 42), parameter.get());
    EXPECT_EQ(parameter->getTag(), 42);
    EXPECT_EQ(parameter->getController(), listener.get());
    EXPECT_EQ(test::countOf(parameter.get()), 2);
    EXPECT_EQ(container.add(nullptr, 1), nullptr);
    EXPECT_EQ(container.addShared(nullptr), nullptr);
}

TEST(ParamContainerAdd, AddSharedRetainsAndLeavesControllerAndTag) {
    auto listener = test::make(new CountingListener);
    auto other = test::make(new CountingListener);
    ParamContainer container(listener.get());
    auto parameter = newParam("a");
    parameter->connect(other.get(), 7);
    EXPECT_EQ(container.addShared(parameter.get()), parameter.get());
    EXPECT_EQ(parameter->getTag(), 7);
    EXPECT_EQ(parameter->getController(), other.get());
    EXPECT_EQ(test::countOf(parameter.get()), 2);
}

TEST(ParamContainerAdd, TypedHelpersSetRangeNameAndTag) {
    auto listener = test::make(new CountingListener);
    ParamContainer container(listener.get());
    IParameter* toggle = container.addParam("toggle", 1);
    IParameter* count = container.addInteger(-3, 12, "count", 2);
    IParameter* level = container.addFloat(-60.0, 6.0, "level", 3);
    IParameter* scroll = container.addScroll("scroll", 4);
    ASSERT_TRUE(toggle && count && level && scroll);
    EXPECT_EQ(toggle->getType(), IParameter::kBaseType);
    EXPECT_EQ(count->getType(), IParameter::kIntType);
    EXPECT_EQ(count->getMin().asInt(), -3);
    EXPECT_EQ(count->getMax().asInt(), 12);
    EXPECT_EQ(level->getType(), IParameter::kFloatType);
    EXPECT_DOUBLE_EQ(level->getMin().asDouble(), -60.0);
    EXPECT_DOUBLE_EQ(level->getMax().asDouble(), 6.0);
    EXPECT_EQ(scroll->getType(), IParameter::kScrollType);
    EXPECT_EQ(test::namesOf(container), "toggle,count,level,scroll");
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(container.parameterAt(i)->getTag(), i + 1);
        EXPECT_EQ(container.parameterAt(i)->getController(), listener.get());
    }
}

/** Makes its own class for one class identifier, the built-in ones for the others. */
class OwnClassContainer : public ParamContainer {
public:
    IParameter* createParameter(const UID& classID) override {
        if (classID == IntParam::kClassID) {
            made++;
            return (new ScrollParam)->asParameter();
        }
        return ParamContainer::createParameter(classID);
    }
    int made = 0;
};

TEST(ParamContainerAdd, TypedHelpersCreateThroughTheOwnersOverride) {
    OwnClassContainer container;
    IParameter* count = container.addInteger(0, 9, "count", 1);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(container.made, 1);
    EXPECT_EQ(count->getType(), IParameter::kScrollType);
    EXPECT_EQ(count->getMax().asInt(), 9);
}

TEST(ParamContainerGrowth, TheArrayGrowsByHalfRoundedToFive) {
    GrowthGateScope gate;
    ParamContainer container;
    std::vector<std::int32_t> capacities;
    for (int i = 0; i < 61; i++) {
        ASSERT_NE(container.addParam("p", i), nullptr);
        if (capacities.empty() || capacities.back() != container.parameterCapacity())
            capacities.push_back(container.parameterCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::int32_t>{5, 10, 15, 25, 40, 60, 90}));
    EXPECT_EQ(gate.asked(), capacities);
}

// When the array cannot grow, nothing may stay connected to the controller for a parameter that was not
// stored, and the reference handed over must not leak.
TEST(ParamContainerGrowth, AFailedAddAnswersNullDisconnectsAndReleases) {
    GrowthGateScope gate(5);
    auto listener = test::make(new CountingListener);
    ParamContainer container(listener.get());
    for (int i = 0; i < 5; i++)
        ASSERT_NE(container.addParam("p", i), nullptr);

    auto refused = newParam("refused");
    refused->retain(); // handed over to add
    EXPECT_EQ(container.add(refused.get(), 9), nullptr);
    EXPECT_EQ(test::countOf(refused.get()), 1);
    EXPECT_EQ(refused->getController(), nullptr);
    EXPECT_EQ(container.parameterCount(), 5);
    EXPECT_EQ(container.findParameter("refused"), nullptr);
    refused->setValue(Variant(1), true);
    EXPECT_EQ(listener->changes, 0);

    EXPECT_EQ(container.addShared(refused.get()), nullptr);
    EXPECT_EQ(test::countOf(refused.get()), 1);

    // The helpers' new parameters go with them (a leak would be reported at exit).
    EXPECT_EQ(container.addParam("x", 1), nullptr);
    EXPECT_EQ(container.addInteger(0, 1, "x", 1), nullptr);
    EXPECT_EQ(container.addFloat(0, 1, "x", 1), nullptr);
    EXPECT_EQ(container.addScroll("x", 1), nullptr);
    EXPECT_EQ(container.parameterCount(), 5);

    gate.allow(10);
    EXPECT_NE(container.addParam("later", 1), nullptr);
    EXPECT_EQ(container.parameterCount(), 6);
}

TEST(ParamContainerGrowth, AttachedListsRefuseToGrowWithoutRetaining) {
    GrowthGateScope gate(5);
    ParamContainer container;
    for (int i = 0; i < 5; i++)
        ASSERT_NE(container.attachList("list"), nullptr);
    EXPECT_EQ(container.attachList("sixth"), nullptr);
    EXPECT_EQ(container.countAttachedLists(), 5);

    AttachedParamList* list = container.getAttachedList(0);
    auto parameter = newParam("p");
    for (int i = 0; i < 5; i++)
        ASSERT_TRUE(list->append(parameter.get()));
    EXPECT_FALSE(list->append(parameter.get()));
    EXPECT_EQ(test::countOf(parameter.get()), 6);
    EXPECT_FALSE(list->append(nullptr));
}

// ---- where entries are kept ----------------------------------------------------------------------------

// The block keeps an entry in four bytes while the parameter lies near it; one far away (here on the stack)
// makes it keep words, which must change nothing of what it holds: order, marks, growth, release.
TEST(ParamContainerEntries, AParameterFarFromTheOthersKeepsOrderMarksAndReferences) {
    auto listener = test::make(new CountingListener);
    auto later = test::make(new CountingListener);
    auto shared = newParam("shared");
    Parameter far{MutableCString("far")};
    {
        ParamContainer container(listener.get());
        ASSERT_NE(container.addParam("a", 1), nullptr);
        ASSERT_NE(container.addParam("b", 2), nullptr);
        far.retain(); // handed over to add
        ASSERT_EQ(container.add(far.asParameter(), 3), far.asParameter());
        ASSERT_NE(container.addShared(shared.get()), nullptr);
        for (int i = 0; i < 12; i++) // through two growths of the block
            ASSERT_NE(container.addParam("c", 10 + i), nullptr);
        EXPECT_EQ(test::namesOf(container), "a,b,far,shared,c,c,c,c,c,c,c,c,c,c,c,c");
        EXPECT_EQ(container.findParameterByTag(3), far.asParameter());
        EXPECT_EQ(container.parameterAt(2), far.asParameter());
        EXPECT_EQ(far.getController(), listener.get());
        EXPECT_EQ(far.getTag(), 3);

        ObjectRef<IParameter> b(container.findParameter("b"));
        ASSERT_TRUE(container.remove(b));
        b->release(); // the container's reference, now ours
        EXPECT_EQ(test::namesOf(container), "a,far,shared,c,c,c,c,c,c,c,c,c,c,c,c");
        EXPECT_EQ(container.parameterAt(1), far.asParameter());

        container.setController(later.get());
        ASSERT_NE(container.addParam("d", 30), nullptr);
        EXPECT_EQ(container.findParameter("d")->getController(), later.get());
        EXPECT_EQ(test::countOf(far.asParameter()), 2);
        EXPECT_EQ(test::countOf(shared.get()), 2);
    }
    // Connected by the container to its first controller, so let go of by it; the shared one only held.
    EXPECT_EQ(far.getController(), nullptr);
    EXPECT_EQ(test::countOf(far.asParameter()), 1);
    EXPECT_EQ(test::countOf(shared.get()), 1);
}

// ---- clone ---------------------------------------------------------------------------------------------

TEST(ParamContainerClone, SharesParametersAndCopiesListsWithReferencesOfItsOwn) {
    auto listener = test::make(new CountingListener);
    auto original = test::make(new ParamContainer(listener.get()));
    original->addParam("a", 1);
    original->addInteger(0, 3, "b", 2);
    auto listed = newParam("listed");
    ASSERT_TRUE(original->attachList("mix")->append(listed.get()));
    ObjectRef<IParameter> a(original->findParameter("a"));

    auto copy = test::make(static_cast<ParamContainer*>(original->clone()));
    EXPECT_EQ(test::namesOf(*copy), "a,b");
    EXPECT_EQ(copy->parameterAt(0), original->parameterAt(0));
    EXPECT_EQ(copy->getController(), listener.get());
    EXPECT_EQ(test::countOf(a.get()), 3);
    EXPECT_EQ(test::countOf(listed.get()), 3);
    EXPECT_EQ(copy->findParameter("@mix[0]"), listed.get());
    EXPECT_NE(copy->getAttachedList(0), original->getAttachedList(0));

    original.reset();
    EXPECT_EQ(test::countOf(a.get()), 2);
    EXPECT_EQ(test::countOf(listed.get()), 2);
    // The original connected "a" to listener, so it disconnected it; the copy connected nothing.
    EXPECT_EQ(a->getController(), nullptr);
    copy.reset();
    EXPECT_EQ(test::countOf(a.get()), 1);
    EXPECT_EQ(test::countOf(listed.get()), 1);
}

// ---- command parameters --------------------------------------------------------------------------------

/** A controller that handles the commands it is told to accept and records each check by name. */
class CheckingController : public Implements<Object, IParamListener, ICommandHandler> {
public:
    bool paramChanged(IParameter*) override { return true; }
    void paramEditing(IParameter*, bool) override {}
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        checked.push_back(command.getName());
        return accepted.count(command.getName()) != 0;
    }

    std::set<std::string> accepted;
    std::vector<std::string> checked;
};

TEST(ParamContainerCommands, UpdateRefreshesEveryOwnCommandParameterInOrder) {
    auto controller = test::make(new CheckingController);
    controller->accepted = {"Save"};
    ParamContainer container(controller.get());
    IParameter* save = container.addCommand("File", "Save", "save", 1);
    IParameter* plain = container.addParam("plain", 2);
    IParameter* close = container.addCommand("File", "Close", "close", 3);
    ASSERT_TRUE(save && plain && close);
    save->setEnabled(false);
    plain->setEnabled(false);
    close->setEnabled(true);
    // A command parameter of an attached list is not the container's own.
    auto listed = test::make(new CommandParam(MutableCString("listed")));
    listed->setCommand("File", "Listed");
    listed->connect(controller.get(), 4);
    listed->setEnabled(false);
    ASSERT_TRUE(container.attachList("extra")->append(listed->asParameter()));

    container.updateCommandParams();

    EXPECT_EQ(controller->checked, (std::vector<std::string>{"Save", "Close"}));
    EXPECT_TRUE(save->isEnabled()) << "a command that can run enables its parameter";
    EXPECT_FALSE(close->isEnabled()) << "one that cannot disables it";
    EXPECT_FALSE(plain->isEnabled()) << "other parameters are left alone";
    EXPECT_FALSE(listed->isEnabled());

    controller->accepted = {"Close"};
    container.updateCommandParams();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(close->isEnabled());
}

} // namespace
} // namespace tz
