/*
 * Checks an inspector that keeps a flat list of mixer channels and at most one focused channel.
 * The fixture builds a five-channel tree and adds its channels to the inspector; tests then move
 * the focus by command, parameter, property, host selection or a linked inspector, and read it
 * back as an index into the tree. Toggles, selection and signals are compared with that index.
 * Parameterised suites run one body over rows of a case struct, so most new cases need just
 * another row. Where a test depends on a posted change, it must pump the signal handler before
 * looking.
 */
#include "zadavu/views/ChannelInspector.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"
#include "zadavu/views/ChannelComponent.h"
#include "zadavu/views/tests/ChannelTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {
namespace {

/** A child that takes every command of a category and notes them. */
class CommandTaker : public Component {
public:
    CommandTaker() : Component(String("taker")) {}
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        // Notes the pair as one string, for example "Channel/next", so a test can count what
        // reached the child.
        taken.push_back(std::string(command.getCategory()) + "/" + command.getName());
        return true;
    }
    std::vector<std::string> taken;
};

/** Two groups, "channel" with 3 channels and "input" with 2, and an inspector listing all five in that
    order, as the host client fills it. */
struct InspectorFixture : ::testing::Test {
    // The tree is initialised before its channels are handed to the inspector. If that assertion
    // fails, gtest skips the test body but still runs TearDown.
    void SetUp() override {
        ZorvResetSignalHandler();
        ASSERT_EQ(tree.root->initialize(nullptr), kResultOk);
        for (TestChannel* channel : tree.channels)
            inspector->addChannel(channel);
    }
    // The inspector is released while the channels still exist, since the tree is a member that
    // lives until the fixture itself is destroyed.
    void TearDown() override {
        inspector.reset();
        ZorvResetSignalHandler();
    }

    /** The index of the focused channel among all channels, -1 for none. */
    int focus(const ChannelInspector& which) const {
        // The search runs over the tree and not over the inspector's own list, so the same index
        // means the same channel for any inspector passed in.
        for (std::size_t i = 0; i < tree.channels.size(); ++i)
            if (which.getFocusChannel() == tree.channels[i]) return static_cast<int>(i);
        // -2 marks a focused channel that is not in the tree, which keeps that failure distinct
        // from having no focus.
        return which.getFocusChannel() ? -2 : -1;
    }
    int focus() const { return focus(*inspector); }
    // Sends a command of category "Channel" to the given inspector, or to the fixture's own when
    // the pointer is null, and returns what interpretCommand answers.
    bool command(const char* name, bool checkOnly = false, ChannelInspector* which = nullptr) {
        CommandRequest request;
        request.category = "Channel";
        request.name = name;
        request.checkOnly = checkOnly;
        return (which ? which : inspector.get())->interpretCommand(request);
    }
    // Reads the toggles in list order, giving 1 for a switched-on toggle; with channel 3 focused
    // the result is 0, 0, 0, 1, 0.
    std::vector<int> toggles() const {
        std::vector<int> values;
        for (std::int32_t i = 0; i < inspector->countFocusParams(); ++i)
            values.push_back(inspector->getFocusParam(i)->getValue().asInt());
        return values;
    }
    // Turns a property into text so that strings and integers compare alike: the integer 5 becomes
    // "5", and a property the object does not know becomes "(absent)".
    static std::string text(const Object& object, const char* property) {
        Variant value;
        if (!object.getProperty(value, property)) return "(absent)";
        return value.isString() ? value.asString().toUTF8() : std::to_string(value.asInt());
    }

    // Declared before the inspector and therefore destroyed after it. Flat indices 0 to 2 are
    // channel.Ch 1 to Ch 3, and 3 and 4 are input.Ch 1 and Ch 2; the expected values below rely on
    // this numbering.
    MixerTree tree{{{"channel", 3}, {"input", 2}}};
    ObjectRef<ChannelInspector> inspector = makeRef<ChannelInspector>(String("ChannelInspector"));
};

TEST_F(InspectorFixture, FocusTogglesAreNamedAfterTheChannels) {
    ASSERT_EQ(inspector->countFocusParams(), 5);
    const char* names[] = {"focus.channel.Ch 1", "focus.channel.Ch 2", "focus.channel.Ch 3",
                           "focus.input.Ch 1", "focus.input.Ch 2"};
    for (std::int32_t i = 0; i < 5; ++i) {
        IParameter* toggle = inspector->getFocusParam(i);
        EXPECT_EQ(std::string(toggle->getName().str()), names[i]);
        // The toggles share one tag, so the tag alone cannot tell which channel was clicked.
        EXPECT_EQ(toggle->getTag(), ChannelInspector::kFocusTag);
        EXPECT_EQ(inspector->findParameter(names[i]), toggle);
    }
    EXPECT_EQ(inspector->countChannels(), 5);
    EXPECT_EQ(text(*inspector, "numChannels"), "5");
    EXPECT_EQ(text(*inspector, "hasChannel"), "0");
    // The list's values are zero-based indices, so five channels give a maximum of 4.
    EXPECT_EQ(inspector->getFocusList()->getMax().asInt(), 4);
}

TEST_F(InspectorFixture, AnEmptyInspector) {
    auto empty = makeRef<ChannelInspector>();
    EXPECT_EQ(text(*empty, "numChannels"), "0");
    EXPECT_EQ(empty->findChildNode(String("ch0")), nullptr);
    EXPECT_EQ(empty->findChildNode(String("focusChannel")), nullptr);
    EXPECT_TRUE(command("Next", true, empty.get())) << "a check answers yes even without channels";
    // Without channels a real step is also answered with true, yet it leaves the focus null.
    EXPECT_TRUE(command("Next", false, empty.get()));
    EXPECT_EQ(empty->getFocusChannel(), nullptr);
    // The stepping and focus parameters exist from construction, before a channel has been added.
    for (const char* name : {"focusChannel", "previousChannel", "nextChannel"})
        EXPECT_NE(empty->findParameter(name), nullptr) << name;
}

// ---- stepping ------------------------------------------------------------------------------------------

struct StepCase {
    const char* what;
    int start; // -1: no focus
    const char* command;
    int expected;
};

class Stepping : public InspectorFixture, public ::testing::WithParamInterface<StepCase> {};

// With no focus, both directions land on index 0. At either end the command still returns true
// while the focus stays put: Next from 4 gives 4.
TEST_P(Stepping, MovesWithoutWrapping) {
    const StepCase& c = GetParam();
    if (c.start >= 0) inspector->setFocusChannel(tree.channels[static_cast<std::size_t>(c.start)]);
    EXPECT_TRUE(command(c.command));
    EXPECT_EQ(focus(), c.expected);
    // Exactly one toggle may be on. The expected index is used directly as a subscript here, so a
    // row must not expect -1.
    std::vector<int> expectedToggles(5, 0);
    expectedToggles[static_cast<std::size_t>(c.expected)] = 1;
    EXPECT_EQ(toggles(), expectedToggles);
    EXPECT_TRUE(tree.channel(static_cast<std::size_t>(c.expected)).isSelected())
        << "the new focus is selected";
}

INSTANTIATE_TEST_SUITE_P(Cases, Stepping,
                         ::testing::Values(StepCase{"next without focus", -1, "Next", 0},
                                           StepCase{"previous without focus", -1, "Previous", 0},
                                           StepCase{"next", 1, "Next", 2},
                                           StepCase{"next across groups", 2, "Next", 3},
                                           StepCase{"previous", 3, "Previous", 2},
                                           StepCase{"next on the last", 4, "Next", 4},
                                           StepCase{"previous on the first", 0, "Previous", 0}),
                         CaseName());

TEST_F(InspectorFixture, TheStepButtonsRunTheCommands) {
    inspector->setFocusChannel(tree.channels[1]);
    // Starting from 1, the next button gives 2 and two presses of previous give 1, then 0. The
    // second press writes the same value as the first, so a step must follow from each write and
    // not from a change of value.
    inspector->findParameter("nextChannel")->setValue(Variant(1), true);
    EXPECT_EQ(focus(), 2);
    inspector->findParameter("previousChannel")->setValue(Variant(1), true);
    inspector->findParameter("previousChannel")->setValue(Variant(1), true);
    EXPECT_EQ(focus(), 0);
}

TEST_F(InspectorFixture, ACheckOnlyStepDoesNotMove) {
    inspector->setFocusChannel(tree.channels[1]);
    EXPECT_TRUE(command("Next", true));
    EXPECT_EQ(focus(), 1);
}

// One command that must not step, with what the inspector should return and whether the child
// should have noted it.
struct RouteCase {
    const char* what;
    const char* category;
    const char* name;
    bool withChild;
    bool taken;
    bool childTook;
};

class CommandRouting : public InspectorFixture, public ::testing::WithParamInterface<RouteCase> {};

// Command names are case sensitive: "next" is not "Next", so the inspector does not step and the
// command goes on to a child if there is one. Without a child it is refused.
TEST_P(CommandRouting, MatchesRowsExactly) {
    const RouteCase& c = GetParam();
    // When added, the child is left to the inspector and stays readable through this pointer;
    // otherwise the test gives up its own reference at once.
    auto* taker = new CommandTaker();
    if (c.withChild)
        inspector->addChild(taker);
    else
        taker->release();
    inspector->setFocusChannel(tree.channels[1]);
    CommandRequest request;
    request.category = c.category;
    request.name = c.name;
    // The inspector accepts the category "Channel" by itself; for another category such as "Edit"
    // the answer depends on a child that accepts it.
    EXPECT_EQ(inspector->checkCommandCategory(request), std::string(c.category) == "Channel" || c.withChild);
    EXPECT_EQ(inspector->interpretCommand(request), c.taken);
    if (c.withChild) {
        EXPECT_EQ(taker->taken.size(), c.childTook ? 1u : 0u);
    }
    EXPECT_EQ(focus(), 1) << "no step";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandRouting,
    ::testing::Values(RouteCase{"other case alone", "Channel", "next", false, false, false},
                      RouteCase{"other case with a child", "Channel", "next", true, true, true},
                      RouteCase{"unknown name alone", "Channel", "First", false, false, false},
                      RouteCase{"unknown name with a child", "Channel", "First", true, true, true},
                      RouteCase{"other category alone", "Edit", "Next", false, false, false},
                      RouteCase{"other category with a child", "Edit", "Next", true, true, true}),
    CaseName());

TEST(ChannelInspectorCommands, AreDeclaredOnceInOrderByTheStartUpCall) {
    auto countOf = [](const char* name) {
        int count = 0;
        for (const CommandDefinition& definition : CommandDefinitionList::instance().getDefinitions())
            if (std::string(definition.category) == "Channel" && std::string(definition.name) == name)
                count++;
        return count;
    };
    ChannelInspector::declareCommands();
    // The definition list is shared by the whole process, so a repeated call must add nothing; the
    // counts below would otherwise be 2.
    ChannelInspector::declareCommands();
    EXPECT_EQ(countOf("Previous"), 1);
    EXPECT_EQ(countOf("Next"), 1);
    const std::vector<CommandDefinition> all = CommandDefinitionList::instance().getDefinitions();
    std::vector<std::string> ours;
    for (const CommandDefinition& definition : all) {
        if (std::string(definition.category) != "Channel") continue;
        ours.push_back(definition.name);
        EXPECT_EQ(definition.flags, 0);
        // A null argument string counts as empty here, because building a std::string from null is
        // undefined.
        EXPECT_EQ(std::string(definition.arguments ? definition.arguments : ""), "");
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"Previous", "Next"}));
}

// ---- toggles, selection and names ----------------------------------------------------------------------

TEST_F(InspectorFixture, FocusTogglesMoveTheFocusAndCannotBeSwitchedOff) {
    inspector->getFocusParam(3)->setValue(Variant(1), true); // the user clicks input.Ch 1's toggle
    EXPECT_EQ(focus(), 3);
    EXPECT_EQ(toggles(), (std::vector<int>{0, 0, 0, 1, 0}));
    EXPECT_TRUE(tree.channel(3).isSelected());

    // Switching off the focused toggle must leave the focus alone and put the toggle back to 1, or
    // the display would show no focus while one exists.
    inspector->getFocusParam(3)->setValue(Variant(0), true); // and again, to switch it off
    EXPECT_EQ(focus(), 3);
    EXPECT_EQ(toggles(), (std::vector<int>{0, 0, 0, 1, 0}));

    inspector->getFocusParam(0)->setValue(Variant(1), true);
    EXPECT_EQ(focus(), 0);
    EXPECT_EQ(toggles(), (std::vector<int>{1, 0, 0, 0, 0}));
}

// Selecting a channel moves the focus to it, but deselecting it does not clear the focus. The
// focus is read without pumping, so the inspector has to follow within the setValue call.
TEST_F(InspectorFixture, FollowsTheHostsSelection) {
    tree.channel(2).selected()->setValue(Variant(1), false); // the host selects channel.Ch 3
    EXPECT_EQ(focus(), 2);
    EXPECT_EQ(text(*inspector, "hasChannel"), "1");
    tree.channel(2).selected()->setValue(Variant(0), false); // and deselects it
    EXPECT_EQ(focus(), 2);
    tree.channel(4).selected()->setValue(Variant(1), false);
    EXPECT_EQ(focus(), 4);
    EXPECT_EQ(toggles(), (std::vector<int>{0, 0, 0, 0, 1}));
}

// Two entries are expected from three calls: none to channel 0, and channel 0 to none. Setting the
// same channel again is silent.
TEST_F(InspectorFixture, SignalsEveryMoveOfTheFocus) {
    auto log = makeRef<MessageLog>();
    inspector->addObserver(log.get());
    inspector->setFocusChannel(tree.channels[0]);
    inspector->setFocusChannel(tree.channels[0]); // no move
    inspector->setFocusChannel(nullptr);
    EXPECT_EQ(log->entries.size(), 2u);
    EXPECT_EQ(focus(), -1);
    EXPECT_EQ(toggles(), (std::vector<int>{0, 0, 0, 0, 0}));
    // The log ends with this body while the inspector lives on until TearDown, so the two are
    // separated first.
    inspector->removeObserver(log.get());
}

// Renaming a channel must make the focus list itself signal "changed", once, so that views showing
// its names redraw.
TEST_F(InspectorFixture, ANewNameRefreshesTheList) {
    auto log = makeRef<MessageLog>();
    addObserver(inspector->getFocusList(), log.get());
    tree.channel(1).label()->fromString(String("Keys"), true);
    ZorvGetSignalHandler().pump(); // parameters post what they signal
    EXPECT_EQ(log->entries, (std::vector<std::string>{"changed"}));
    removeObserver(inspector->getFocusList(), log.get());
}

struct LookupCase {
    const char* what;
    const char* name;
    int expected; // channel index, -1 null, -3 the child named "chx"
};

class ChildLookup : public InspectorFixture, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(ChildLookup, NamesChannelsOfTheList) {
    const LookupCase& c = GetParam();
    // This name shares the "ch" prefix but has no number after it, so the lookup must fall back to
    // ordinary children instead of treating it as an index.
    inspector->addChild(new Component(String("chx")));
    inspector->setFocusChannel(tree.channels[3]);
    IObjectNode* found = inspector->findChildNode(String(c.name));
    if (c.expected == -3) {
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getName().toUTF8(), "chx");
    } else if (c.expected < 0) {
        EXPECT_EQ(found, nullptr);
    } else {
        EXPECT_EQ(found, static_cast<IObjectNode*>(tree.channels[static_cast<std::size_t>(c.expected)]));
    }
}

// The huge number, 99999999999, exceeds a 32-bit integer and must give null, not wrap round to
// some valid index. With five channels "ch4" is the last and "ch5" is already null.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChildLookup,
    ::testing::Values(LookupCase{"first", "ch0", 0}, LookupCase{"last", "ch4", 4},
                      LookupCase{"past the end", "ch5", -1}, LookupCase{"huge", "ch99999999999", -1},
                      LookupCase{"not a number", "chx", -3}, LookupCase{"negative", "ch-1", -1},
                      LookupCase{"focused", "focusChannel", 3}, LookupCase{"other", "ChannelInspector", -1}),
    CaseName());

struct SetterCase {
    const char* what;
    const char* text;
    int expected;
};

class FocusByName : public InspectorFixture, public ::testing::WithParamInterface<SetterCase> {};

// Starts on index 4, itself called "Ch 2", so that "Ch 2" has to move to the first match, index 1.
// Full names are not matched: "input.Ch 1" leaves the focus on 4 instead of moving it to 3.
TEST_P(FocusByName, TakesTheFirstChannelOfThatShortName) {
    const SetterCase& c = GetParam();
    inspector->setFocusChannel(tree.channels[4]);
    // The property counts as set even when no channel has that name; the focus then stays where it
    // was.
    EXPECT_TRUE(inspector->setProperty("focusChannel", Variant(c.text)));
    EXPECT_EQ(focus(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FocusByName,
                         ::testing::Values(SetterCase{"first of two", "Ch 2", 1},
                                           SetterCase{"only one", "Ch 3", 2},
                                           SetterCase{"no match", "Ch 9", 4},
                                           SetterCase{"unique name", "input.Ch 1", 4}),
                         CaseName());

TEST_F(InspectorFixture, OtherPropertiesAreNotSettable) {
    EXPECT_FALSE(inspector->setProperty("numChannels", Variant(3)));
}

// ---- linked inspectors ---------------------------------------------------------------------------------

struct LinkedFixture : InspectorFixture {
    // The base set-up comes first because it initialises the tree. The second inspector lists
    // indices 0 to 2, and the links run both ways.
    void SetUp() override {
        InspectorFixture::SetUp();
        for (std::size_t i = 0; i < 3; ++i)
            other->addChannel(tree.channels[i]); // "channel" only
        inspector->addLinkedInspector(other.get());
        other->addLinkedInspector(inspector.get());
    }
    void TearDown() override {
        other.reset();
        InspectorFixture::TearDown();
    }
    ObjectRef<ChannelInspector> other = makeRef<ChannelInspector>(String("other"));
};

TEST_F(LinkedFixture, FollowEachOtherWhereTheyShareChannels) {
    inspector->setFocusChannel(tree.channels[1]);
    EXPECT_EQ(focus(*other), 1);
    other->setFocusChannel(tree.channels[2]);
    EXPECT_EQ(focus(), 2);
    // Index 3 is missing from the other inspector's list, so that one keeps its focus on 2 and the
    // two now differ.
    inspector->setFocusChannel(tree.channels[3]); // input.Ch 1: not in the other's list
    EXPECT_EQ(focus(*other), 2);
    // The step starts from the other inspector's own focus, 2 to 1, and pulls the first one from 3
    // to 1.
    EXPECT_TRUE(command("Previous", false, other.get()));
    EXPECT_EQ(focus(*other), 1);
    EXPECT_EQ(focus(), 1);
}

// Dropping the test's reference must really destroy the linked inspector, so a link may not keep
// its target alive, and the list must lose the entry.
TEST_F(LinkedFixture, ADestroyedLinkIsForgotten) {
    other.reset();
    EXPECT_TRUE(inspector->getLinkedInspectors().empty());
    inspector->setFocusChannel(tree.channels[0]);
    EXPECT_EQ(focus(), 0);
}

// The clone carries over the channels, toggles, focus and links. It must also watch the linked
// inspector itself, since the last check expects its own list to empty when that one is destroyed.
TEST_F(LinkedFixture, ACloneKeepsTheListAndTheFocus) {
    inspector->setFocusChannel(tree.channels[2]);
    auto copy = adoptRef(static_cast<ChannelInspector*>(inspector->clone()));
    EXPECT_EQ(copy->getFocusChannel(), tree.channels[2]);
    EXPECT_EQ(copy->countChannels(), 5);
    EXPECT_EQ(copy->countFocusParams(), 5);
    EXPECT_EQ(copy->getChannel(4), tree.channels[4]);
    EXPECT_EQ(copy->getLinkedInspectors().size(), 1u);
    other.reset(); // the copy hears of it too
    EXPECT_TRUE(copy->getLinkedInspectors().empty());
}

// There is nothing to assert: the test passes if changing a channel after the inspector is gone
// does not reach the destroyed object. The selection is signalled directly, while the label change
// may wait for the pump, so both paths are exercised.
TEST_F(InspectorFixture, ADestroyedInspectorHearsNoMoreOfItsChannels) {
    inspector.reset();
    tree.channel(1).selected()->setValue(Variant(1), false); // nobody to tell
    tree.channel(1).label()->fromString(String("x"), true);
    ZorvGetSignalHandler().pump();
}

} // namespace
} // namespace tz::test
