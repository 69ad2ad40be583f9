// The host model built with the contents of its repeated components deferred: every way of reaching a
// component's parameters or children builds them first and answers as the tree built at once does, and
// what only looks at the components themselves builds nothing.
#include "zadavu/builder/UniversalComponentBuilder.h"

#include "audio/displays/curves/FaderCurves.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/Url.h"
#include "zadavu/builder/testing/BuilderTesting.h"
#include "zadavu/core/ZadavuComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

std::string utf8(const String& text) { return text.toUTF8(); }

std::string textOf(const Variant& value) { return utf8(value.asString()); }

/** One parameter: name, tag, type, value, range, default, precision and every flag. Appended piece by
    piece: the whole host model is told twice, and a chain of temporary strings per parameter was most of
    the case's time under the sanitizers. */
void describeParameter(IParameter& parameter, std::string& text) {
    // One character for each flag bit, lowest bit first, and no terminating zero, which is why the
    // append below passes the length. Flags 1 and 4 set, for example, read as "101" followed by 29
    // zeros.
    char flags[32];
    for (std::uint32_t bit = 0; bit < 32; ++bit)
        flags[bit] = parameter.hasFlag(1u << bit) ? '1' : '0';
    // The displayed text is recorded beside the raw value, so two trees that agree on the number
    // but format it differently still compare as different.
    String shown;
    parameter.getString(shown);
    text.append(parameter.getName().str()).append(" #").append(std::to_string(parameter.getTag()));
    text.append(" t").append(std::to_string(parameter.getType()));
    text.append(" =").append(textOf(parameter.getValue())).append(" '").append(utf8(shown));
    text.append("' [").append(textOf(parameter.getMin())).append(",").append(textOf(parameter.getMax()));
    text.append("] d").append(textOf(parameter.getDefault()));
    text.append(" p").append(std::to_string(parameter.getPrecision()));
    text.append(parameter.isEnabled() ? " on " : " off ").append(flags, sizeof flags);
}

// Same text as a string of its own, for the access rows that ask about a single parameter. The
// walk over a whole tree uses the appending overload instead.
std::string describeParameter(IParameter& parameter) {
    std::string text;
    describeParameter(parameter, text);
    return text;
}

/** The whole subtree, a line per component and parameter: path, class, flags, condition, group, storage
    tag, parameter titles. */
void describeTree(const UniversalComponent& component, std::string& text) {
    text.append(utf8(UniversalComponent::makePath(&component))).append(" ");
    text.append(component.getTypeInfo().getClassName()).append(" f");
    text.append(std::to_string(component.getComponentFlags())).append(" c'");
    text.append(component.getCondition().str()).append("' g'").append(utf8(component.getGroup()));
    text.append("' s").append(std::to_string(component.getStorageTag())).append("\n");
    // Counting the parameters is one of the ways that build waiting contents, so describing a
    // deferred tree fills it in as the walk goes down. Take any count of waiting components before
    // calling this.
    for (std::int32_t i = 0; i < component.parameterCount(); ++i) {
        IParameter& parameter = *component.parameterAt(i);
        text.append("  ");
        describeParameter(parameter, text);
        text.append(" '").append(utf8(component.getParamTitle(parameter.getName().str()))).append("'\n");
    }
    // Depth first, in child order, so a child in a different position changes the text as well. A
    // child that is not a UniversalComponent is left out together with what lies below it.
    for (std::int32_t i = 0; i < component.countChildren(); ++i)
        if (const auto* child = UniversalComponent::castFrom(component.getChild(i)))
            describeTree(*child, text);
}

std::string describeTree(const UniversalComponent& root) {
    std::string text;
    describeTree(root, text);
    return text;
}

/** A saved attribute list as text, nested lists in brackets. */
std::string describeAttributes(const Attributes& attributes) {
    // Each entry is written as name=value and closed by a semicolon, in stored order. A list
    // holding a=1 and a nested list b with c=2 reads "a=1;b={c=2;};".
    std::string text;
    for (std::int32_t i = 0; i < attributes.countAttributes(); ++i) {
        text += std::string(attributes.nameAt(i)) + "=";
        const Variant& value = attributes.valueAt(i);
        if (const Attributes* nested = Attributes::cast(value.asUnknown()))
            text += "{" + describeAttributes(*nested) + "}";
        else
            text += textOf(value);
        text += ";";
    }
    return text;
}

/** "Corvane" built at once and with deferred contents, each into a fresh root. */
class DeferredCorvane : public ::testing::Test {
protected:
    // Runs once per suite, so the cases share one loaded model. A failed load ends this function
    // early and is reported as a failure of the set-up.
    static void SetUpTestSuite() {
        registerFaderCurves();
        model = makeRef<ComponentModel>();
        ASSERT_TRUE(model->load(Url(String("resource:///corvane.xml"))));
    }
    // The shared tree is let go before the model it was built from. Both statics are empty
    // afterwards, so a later suite starts from a model and a tree of its own.
    static void TearDownTestSuite() {
        sharedEager.reset();
        model.reset();
    }

    // Makes a new builder and a new root for each call, so two results share the model but no
    // root. The check is an EXPECT because GoogleTest's ASSERT macros return without a value and
    // cannot be used in a function that returns one.
    static ObjectRef<ZadavuComponent> build(bool deferred) {
        ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(model);
        // Must be set before buildFromTemplate, which is where the builder decides between bare
        // and filled components.
        builder->setDeferLoopContents(deferred);
        ObjectRef<ZadavuComponent> root = makeRef<ZadavuComponent>();
        EXPECT_TRUE(builder->buildFromTemplate(*root, "Corvane", &ZadavuComponent::typeInfo));
        return root;
    }

    /** The tree built at once, shared by the cases that only read it. */
    static const ZadavuComponent& eagerTree() {
        // Built on first use and kept until the suite is torn down, so a run filtered to cases
        // that do not need it saves the time. A case that changes its tree has to call build
        // instead.
        if (!sharedEager) sharedEager = build(false);
        return *sharedEager;
    }

    // The path is relative to the root. Looking a component up does not build its own contents: a
    // channel found this way still waits, and the cases below rely on that. The result is null
    // when the path leads nowhere, so check it before use.
    static Component* at(const Component& root, const char* path) {
        return root.lookupComponent(String(path));
    }

    static inline ObjectRef<ComponentModel> model;
    static inline ObjectRef<ZadavuComponent> sharedEager;
};

TEST_F(DeferredCorvane, GivesTheSameTreeOnceEverythingIsReached) {
    const ZadavuComponent& eager = eagerTree();
    const ObjectRef<ZadavuComponent> deferred = build(true);
    // Both counts have to come before the descriptions, since describeTree would build whatever is
    // still waiting.
    EXPECT_EQ(test::countWaitingComponents(eager), 0);
    // The 384 channels of mixer/channel alone would not pass this bound, so other groups must have
    // deferred components too.
    EXPECT_GT(test::countWaitingComponents(*deferred), 500); // the channels of the four groups, at least
    const std::string eagerText = describeTree(eager);
    const std::string deferredText = describeTree(*deferred);
    // The description has visited the whole tree by now, so nothing may be left waiting.
    EXPECT_EQ(test::countWaitingComponents(*deferred), 0);
    // Guards the comparison below: two descriptions cut short in the same way would be equal and
    // prove nothing.
    EXPECT_GT(eagerText.size(), 1000000u);
    EXPECT_TRUE(eagerText == deferredText) << "the trees differ"; // megabytes: no diff printed
}

TEST_F(DeferredCorvane, MakesRepeatedComponentsBareButWhole) {
    const ObjectRef<ZadavuComponent> deferred = build(true);
    const ZadavuComponent& eager = eagerTree();
    Component* channels = at(*deferred, "mixer/channel");
    ASSERT_NE(channels, nullptr);
    // The group itself is no loop's product: built, with its 384 channels bare.
    EXPECT_FALSE(channels->hasDeferredContents());
    // An ASSERT, because the loop below indexes children up to 383 and dereferences what it gets.
    ASSERT_EQ(channels->countChildren(), 384);
    for (std::int32_t i = 0; i < 384; ++i)
        EXPECT_TRUE(Component::cast(channels->getChild(i))->hasDeferredContents()) << i;
    // Name, class and flags are there from the start.
    auto* bare = UniversalComponent::castFrom(channels->getChild(199));
    // Child indices start at 0 and channel names at 1, so child 199 of the group is compared with
    // ch200 of the eager tree.
    auto* built = UniversalComponent::castFrom(at(eager, "mixer/channel/ch200")->asUnknown());
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(utf8(bare->getName()), "ch200");
    // Compares addresses: both must refer to the same type information object, not merely to
    // classes with equal names.
    EXPECT_EQ(&bare->getTypeInfo(), &built->getTypeInfo());
    EXPECT_EQ(bare->getComponentFlags(), built->getComponentFlags());
    EXPECT_STREQ(bare->getCondition().str(), built->getCondition().str());
    // Asked again after the reads above, to show that name, class, flags and condition were
    // answered without building the channel.
    EXPECT_TRUE(bare->hasDeferredContents());
}

TEST_F(DeferredCorvane, ContentsReachedOneByOneShareWhatTheirElementsMakeAsTheEagerTreeDoes) {
    // Each channel's contents are a build of their own: what one element makes (the formatter and curve of
    // a parameter) is made once for all of them all the same, not once per channel reached.
    const ObjectRef<ZadavuComponent> deferred = build(true);
    const ZadavuComponent& eager = eagerTree();
    // The eager tree goes through the same checks, which shows that sharing is the expected
    // behaviour and not a peculiarity of the deferred build.
    for (const ZadavuComponent* tree : {&eager, static_cast<const ZadavuComponent*>(deferred.get())}) {
        SCOPED_TRACE(tree == &eager ? "eager" : "deferred");
        // Two channels far apart in the same group. In the deferred tree the two findParameter
        // calls below build their contents in separate steps.
        Component* first = at(*tree, "mixer/channel/ch1");
        Component* later = at(*tree, "mixer/channel/ch300");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(later, nullptr);
        IParameter* volume = first->findParameter("volume");
        IParameter* laterVolume = later->findParameter("volume");
        ASSERT_NE(volume, nullptr);
        ASSERT_NE(laterVolume, nullptr);
        // Ruled out first, because two missing formatters or curves would also compare equal
        // below.
        ASSERT_NE(volume->getFormatter(), nullptr);
        ASSERT_NE(volume->getCurve(), nullptr);
        // Pointer comparison on purpose: an equal but separate formatter for the later channel
        // would fail here.
        EXPECT_EQ(laterVolume->getFormatter(), volume->getFormatter());
        EXPECT_EQ(laterVolume->getCurve(), volume->getCurve());
    }
}

/** One way of reaching a component's contents, asked of the component at path: the answer as text. */
struct AccessRow {
    // Becomes the last part of the test name, so it has to be unique in the table and made of
    // letters, digits or underscores, as GoogleTest demands.
    const char* name;
    // Looked up in both trees. No two rows may name the same component, because the first one to
    // run would build it for the other.
    const char* path;
    // Called twice, on the deferred component and then on its eager twin, so the answer must
    // depend on nothing but the component passed in.
    std::function<std::string(Component&)> ask;
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const AccessRow& row, std::ostream* out) { *out << row.name; }

/** One tree of each kind for the table: each row reaches a component of its own. */
class DeferredCorvaneAccess : public DeferredCorvane, public ::testing::WithParamInterface<AccessRow> {
protected:
    // Hides the base version, so it has to call it first: build needs the loaded model.
    static void SetUpTestSuite() {
        DeferredCorvane::SetUpTestSuite();
        eager = build(false);
        deferred = build(true);
    }
    // Undoes the set-up in reverse: the trees go first, and the base class then releases the
    // model.
    static void TearDownTestSuite() {
        eager.reset();
        deferred.reset();
        DeferredCorvane::TearDownTestSuite();
    }
    // Separate from the shared eager tree because some rows change what they touch: AddChild adds
    // a component and Load sets a value.
    static inline ObjectRef<ZadavuComponent> eager;
    static inline ObjectRef<ZadavuComponent> deferred;
};

// The order of the rows does not matter, since each one has its own component. The closing check
// uses ch384, which no row names, so it must still be waiting however many rows have run.
TEST_P(DeferredCorvaneAccess, BuildsTheContentsAndAnswersAsTheEagerTree) {
    const AccessRow& row = GetParam();
    Component* target = at(*deferred, row.path);
    ASSERT_NE(target, nullptr);
    // Checked before asking, as a component that is already built would make the row pass without
    // testing its way in.
    ASSERT_TRUE(target->hasDeferredContents()) << "another row reached it";
    const std::string answer = row.ask(*target);
    EXPECT_FALSE(target->hasDeferredContents());
    EXPECT_EQ(answer, row.ask(*at(*eager, row.path)));
    // Its siblings are left alone.
    EXPECT_TRUE(at(*deferred, "mixer/channel/ch384")->hasDeferredContents());
}

// Turns a missing node into text, so a failed lookup shows up as a readable difference instead of
// a crash.
std::string nodeName(const IObjectNode* node) { return node ? utf8(node->getName()) : "(none)"; }

std::string parameterText(IParameter* parameter) {
    return parameter ? describeParameter(*parameter) : "(none)";
}

// Most rows take the next free channel from ch101 to ch121; Initialize uses an input channel and
// NestedLoopProduct one of the hardware mixer. A new row needs a component not used here, and not
// ch384, which the test expects to find untouched.
const AccessRow accessRows[] = {
    {"ParameterByTag", "mixer/channel/ch101",
     [](Component& c) { return parameterText(c.findParameterByTag(10)); }},
    {"ParameterByName", "mixer/channel/ch102",
     [](Component& c) { return parameterText(c.findParameter("volume")); }},
    {"ParameterByIndex", "mixer/channel/ch103", [](Component& c) { return parameterText(c.parameterAt(3)); }},
    {"ParameterCount", "mixer/channel/ch104",
     [](Component& c) { return std::to_string(c.parameterCount()); }},
    {"ParameterContainer", "mixer/channel/ch105",
     [](Component& c) { return std::to_string(c.getParams().parameterCount()); }},
    {"ParameterByPath", "mixer/channel/ch106",
     [](Component& c) {
         // The path runs through a send slot, which is itself still waiting when its channel has
         // just been built. One question therefore has to build contents on more than one level.
         return parameterText(UniversalComponent::castFrom(c.asUnknown())
                                  ->findParameterByPath(String("sends/slot3/panner/pan")));
     }},
    {"ParameterByPeerPath", "mixer/channel/ch107",
     [](Component& c) {
         return parameterText(
             UniversalComponent::castFrom(c.asUnknown())->findParameterByPeerPath(std::string_view("pan")));
     }},
    {"ParameterTitle", "mixer/channel/ch108",
     [](Component& c) { return utf8(UniversalComponent::castFrom(c.asUnknown())->getParamTitle("volume")); }},
    {"ChildCount", "mixer/channel/ch109", [](Component& c) { return std::to_string(c.countChildren()); }},
    {"ChildByIndex", "mixer/channel/ch110", [](Component& c) { return nodeName(c.getChild(1)); }},
    {"ChildByName", "mixer/channel/ch111",
     [](Component& c) { return nodeName(c.findChildNode(String("sends"))); }},
    {"ChildComponent", "mixer/channel/ch112",
     [](Component& c) { return nodeName(c.findChildComponent(String("cuemix"))); }},
    {"ChildOfClass", "mixer/channel/ch113",
     [](Component& c) { return nodeName(c.findChildOfClass(ZadavuComponent::typeInfo)); }},
    {"ChildByPath", "mixer/channel/ch114",
     [](Component& c) { return nodeName(c.lookupChild(String("sends/slot8/panner"))); }},
    {"DescendantByPeerPath", "mixer/channel/ch115",
     [](Component& c) {
         return nodeName(UniversalComponent::castFrom(c.asUnknown())->lookupPeerPath(String("cuemix/slot2")));
     }},
    {"ChildIteration", "mixer/channel/ch116",
     [](Component& c) {
         // Joins the names in iteration order with a comma after each, so a missing, extra or
         // reordered child changes the answer. The iterator belongs to the caller, hence the
         // unique_ptr.
         std::string names;
         std::unique_ptr<Iterator> iterator(c.newIterator());
         while (Object* child = iterator->next())
             names += nodeName(unknown_cast<ObjectNode>(child->asUnknown())) + ",";
         return names;
     }},
    {"ScriptProperty", "mixer/channel/ch117",
     [](Component& c) {
         // Reads two properties through the script interface, one that depends on the children and
         // one that depends on the parameters, and joins both answers.
         Variant count;
         Variant has;
         c.getProperty(count, "numChildren");
         c.getProperty(has, "hasParam[volume]");
         return textOf(count) + textOf(has);
     }},
    {"Clone", "mixer/channel/ch118",
     [](Component& c) {
         // The clone arrives with a reference that adoptRef takes over. Describing the whole copy
         // shows whether the contents were there to be copied, not just the outer component.
         ObjectRef<Object> copy = adoptRef(c.clone());
         const auto* made = UniversalComponent::castFrom(copy->asUnknown());
         return made ? describeTree(*made) : "(none)";
     }},
    {"Save", "mixer/channel/ch119",
     [](Component& c) {
         // The storage writes into this list, which is then flattened to text so that nested lists
         // are compared too.
         auto attributes = makeRef<Attributes>();
         Storage storage(*attributes);
         c.save(storage);
         return describeAttributes(*attributes);
     }},
    {"AddChild", "mixer/channel/ch120",
     [](Component& c) {
         ObjectRef<ZadavuComponent> extra = makeRef<ZadavuComponent>(String("extra"));
         // An accepted child belongs to the component, so detach gives the reference up without
         // releasing it. A refused child is released when extra goes out of scope.
         if (c.addChild(extra.get())) extra.detach();
         return test::describeChildren(c);
     }},
    {"Initialize", "mixer/input/ch7",
     [](Component& c) {
         // The children are described while the component is initialized, and terminate then
         // returns it to its earlier state before the tree is torn down.
         c.initialize(nullptr);
         const std::string shape = test::describeChildren(c);
         c.terminate();
         return shape;
     }},
    {"Load", "mixer/channel/ch121",
     [](Component& c) {
         auto attributes = makeRef<Attributes>();
         // The value belongs to a parameter that a waiting component does not hold yet. If the
         // load were lost when the contents are built, the parameter would not match the eager
         // tree's, which did take the 0.25.
         attributes->setAttribute("volume", Variant(0.25));
         Storage storage(*attributes);
         c.load(storage);
         return parameterText(c.findParameter("volume"));
     }},
    {"NestedLoopProduct", "hardwaremixer/input/ch12",
     [](Component& c) { return nodeName(c.lookupChild(String("remotefx/slot2"))); }},
};

INSTANTIATE_TEST_SUITE_P(Ways, DeferredCorvaneAccess, ::testing::ValuesIn(accessRows),
                         [](const ::testing::TestParamInfo<AccessRow>& info) { return info.param.name; });

TEST_F(DeferredCorvane, ConditionsComeFromTheModelWithoutBuilding) {
    const ZadavuComponent& eager = eagerTree();
    const ObjectRef<ZadavuComponent> deferred = build(true);
    // Taken before the conditions are collected and compared right after, so a single component
    // built on the way fails the case.
    const std::int64_t waiting = test::countWaitingComponents(*deferred);
    std::vector<MutableCString> fromModel;
    deferred->collectConditions(fromModel);
    EXPECT_EQ(test::countWaitingComponents(*deferred), waiting);
    std::vector<MutableCString> fromTree;
    eager.collectConditions(fromTree);
    // Copied into std::string so that the vectors compare by text and a failure prints the
    // conditions. Order and repeated entries count.
    std::vector<std::string> expected;
    for (const MutableCString& text : fromTree)
        expected.emplace_back(text.str());
    std::vector<std::string> answered;
    for (const MutableCString& text : fromModel)
        answered.emplace_back(text.str());
    EXPECT_EQ(answered, expected);
    // Two empty lists would be equal too, so the template must have conditions for the case to
    // mean something.
    EXPECT_FALSE(expected.empty());
}

TEST_F(DeferredCorvane, InitializeWaitsForTheContentsAndReachesThemWhenBuilt) {
    const ObjectRef<ZadavuComponent> deferred = build(true);
    // The root passes itself as the context, and that is the pointer expected from the components
    // built later on.
    ASSERT_EQ(deferred->initialize(deferred->asUnknown()), kResultOk);
    Component* channel = at(*deferred, "mixer/channel/ch42");
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->hasDeferredContents());
    EXPECT_EQ(channel->getContext(), nullptr);
    Component* sends = channel->findChildComponent(String("sends")); // builds the channel
    ASSERT_NE(sends, nullptr);
    // The channel was bare when the root was initialized, so building it has to catch up and pass
    // the context on to its new children as well.
    EXPECT_EQ(channel->getContext(), deferred->asUnknown());
    EXPECT_EQ(sends->getContext(), deferred->asUnknown());
    // The send slots wait in turn, marked as initialized.
    Component* slot = sends->findChildComponent(String("slot4"));
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->hasDeferredContents());
    // Comes while slot4 is still waiting. Its contents can be built afterwards, but the context
    // must not come back with them.
    deferred->terminate();
    EXPECT_EQ(channel->getContext(), nullptr);
    EXPECT_NE(slot->findChildComponent(String("panner")), nullptr);
    EXPECT_EQ(slot->getContext(), nullptr); // terminated before it was built: not initialized by the build
}

} // namespace
} // namespace tz
