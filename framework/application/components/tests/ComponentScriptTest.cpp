/*
 * Reads a component the way a script does: properties by name, methods by message, and its text
 * form. Every test builds its own ScriptTree, so flags set in one do not reach another. The
 * property table drives one parameterised test, which finds the node, calls getProperty and checks
 * the Variant according to the expected Kind. An unknown property or method makes the call itself
 * return false, whereas a known one asked about something that does not exist still succeeds and
 * yields zero or a null object.
 */
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tz {
namespace {

/** top ("Top Title"): children a, b, x (with child deep) and one named "1"; parameters volume (float 0..10
    at 2.5), mute (disabled), locked (read only); the named object helper. */
class ScriptTree {
public:
    // Both members are initialised before this body runs, so helper already exists when it is
    // registered at the end.
    ScriptTree() : top(test::make(new Component(String("top"), String("Top Title")))) {
        // The order fixes the indexes the table relies on: a is 0, b is 1, x is 2 and the child
        // named "1" is 3, so that its name and its index point to different children.
        for (const char* name : {"a", "b", "x", "1"})
            top->addChild(new Component(String(name)));
        top->findChildComponent(String("x"))->addChild(new Component(String("deep")));
        ParamContainer& params = top->getParams();
        params.addFloat(0.0, 10.0, "volume", 1)->setValue(Variant(2.5), false);
        params.addParam("mute", 2)->setEnabled(false);
        params.addInteger(0, 5, "locked", 3)->setFlag(IParameter::kReadOnly, true);
        // addObject takes no reference, so the fixture has to keep helper alive itself.
        top->addObject("helper", helper->asUnknown());
    }

    // The paths start below top, so top itself needs the special case. Any other path must exist,
    // because the result is dereferenced at once.
    Component& at(const char* path) {
        if (std::string(path) == "top") return *top;
        return *top->lookupComponent(String(path));
    }

    ObjectRef<Component> top;
    ObjectRef<Object> helper = test::make(new Object);
};

// kBool and kInt are checked in the same way, since booleans arrive as integers; kUnhandled means
// that getProperty returned false.
enum class Kind { kText, kInt, kDouble, kBool, kNode, kUnhandled };

struct PropertyCase {
    const char* what;
    const char* on; // "top" or a path below it
    const char* property;
    Kind kind;
    const char* text = nullptr; // kText; kNode: the node's name (null: a null object)
    // Compared as a double for kDouble and cast to int for the other two.
    double number = 0;          // kInt, kDouble, kBool (0 or 1)
};

// A selector is tried as a name or path first and as an index second: "children[1]" finds the
// child named "1" at index 3, not b at index 1, while "children[2]" has no such name and gives x.
// Index text is read up to the first character that is no digit, so "2nd" counts as 2. With four
// children, index 4 is handled but null. "numChildren" matches as a prefix, so "numChildrenShown"
// also gives 4. "hasProperty[children[a]]" is cut at the first closing bracket, which leaves the
// unclosed "children[a" and so 0.
const PropertyCase kPropertyCases[] = {
    {"name", "top", "name", Kind::kText, "top"},
    {"title", "top", "title", Kind::kText, "Top Title"},
    {"title falls back to the name", "a", "title", Kind::kText, "a"},
    {"parent of the top is null", "top", "parent", Kind::kNode, nullptr},
    {"parent", "x/deep", "parent", Kind::kNode, "x"},
    {"self", "b", "self", Kind::kNode, "b"},
    {"child by name", "top", "children[b]", Kind::kNode, "b"},
    {"child by path", "top", "children[x/deep]", Kind::kNode, "deep"},
    {"sibling by path", "a", "children[../x]", Kind::kNode, "x"},
    {"index when no child has that name", "top", "children[2]", Kind::kNode, "x"},
    {"a name before an index", "top", "children[1]", Kind::kNode, "1"},
    {"index after blanks and a sign", "top", "children[ +0]", Kind::kNode, "a"},
    {"index with trailing text", "top", "children[2nd]", Kind::kNode, "x"},
    {"index out of range", "top", "children[4]", Kind::kNode, nullptr},
    {"negative index", "top", "children[-1]", Kind::kNode, nullptr},
    {"no such child", "top", "children[zz]", Kind::kNode, nullptr},
    {"children without a closing bracket", "top", "children[a", Kind::kUnhandled},
    {"hasChild by name", "top", "hasChild[b]", Kind::kBool, nullptr, 1},
    {"hasChild by index", "top", "hasChild[3]", Kind::kBool, nullptr, 1},
    {"hasChild missing", "top", "hasChild[zz]", Kind::kBool, nullptr, 0},
    {"numChildren", "top", "numChildren", Kind::kInt, nullptr, 4},
    {"numChildren with more letters", "top", "numChildrenShown", Kind::kInt, nullptr, 4},
    {"numChildren of a leaf", "a", "numChildren", Kind::kInt, nullptr, 0},
    {"numChildren later in the name", "top", "xnumChildren", Kind::kUnhandled},
    {"hasParam", "top", "hasParam[volume]", Kind::kBool, nullptr, 1},
    {"hasParam missing", "top", "hasParam[gain]", Kind::kBool, nullptr, 0},
    {"hasProperty of a known property", "top", "hasProperty[title]", Kind::kBool, nullptr, 1},
    {"hasProperty of an unknown property", "top", "hasProperty[colour]", Kind::kBool, nullptr, 0},
    {"hasProperty selector ends at the first bracket", "top", "hasProperty[children[a]]", Kind::kBool,
     nullptr, 0},
    {"paramValue", "top", "paramValue[volume]", Kind::kDouble, nullptr, 2.5},
    {"paramValue missing", "top", "paramValue[gain]", Kind::kInt, nullptr, 0},
    {"paramEnabled", "top", "paramEnabled[volume]", Kind::kBool, nullptr, 1},
    {"paramEnabled disabled", "top", "paramEnabled[mute]", Kind::kBool, nullptr, 0},
    {"paramEnabled missing", "top", "paramEnabled[gain]", Kind::kBool, nullptr, 0},
    {"paramMin", "top", "paramMin[volume]", Kind::kDouble, nullptr, 0},
    {"paramMax", "top", "paramMax[volume]", Kind::kDouble, nullptr, 10},
    {"paramMax of an integer", "top", "paramMax[locked]", Kind::kInt, nullptr, 5},
    {"paramMin missing", "top", "paramMin[gain]", Kind::kInt, nullptr, 0},
    {"paramEditable", "top", "paramEditable[volume]", Kind::kBool, nullptr, 1},
    {"paramEditable disabled", "top", "paramEditable[mute]", Kind::kBool, nullptr, 0},
    {"paramEditable read only", "top", "paramEditable[locked]", Kind::kBool, nullptr, 0},
    {"paramEditable missing", "top", "paramEditable[gain]", Kind::kBool, nullptr, 0},
    {"hasObject", "top", "hasObject[helper]", Kind::kBool, nullptr, 1},
    {"hasObject missing", "top", "hasObject[other]", Kind::kBool, nullptr, 0},
    {"unknown name", "top", "colour", Kind::kUnhandled},
    {"empty name", "top", "", Kind::kUnhandled},
};

class ComponentProperties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(ComponentProperties, AnswerByTheFirstMatchingRule) {
    const PropertyCase& c = GetParam();
    ScriptTree tree;
    Variant value;
    const bool handled = tree.at(c.on).getProperty(value, c.property);
    if (c.kind == Kind::kUnhandled) {
        EXPECT_FALSE(handled);
        // An unhandled property promises nothing about value, so it is not looked at.
        return;
    }
    // Must be an ASSERT, because the checks below read value, which has no meaning if the call was
    // refused.
    ASSERT_TRUE(handled);
    switch (c.kind) {
    case Kind::kText:
        ASSERT_TRUE(value.isString());
        EXPECT_EQ(value.asString().toUTF8(), c.text);
        break;
    case Kind::kInt:
    // Missing parameters also come this way: paramValue[gain] answers the integer 0, while
    // paramValue[volume] is a double. The type follows the parameter, so paramMax[locked] is the
    // integer 5.
    case Kind::kBool:
        ASSERT_TRUE(value.isInt());
        EXPECT_EQ(value.asInt(), static_cast<int>(c.number));
        break;
    case Kind::kDouble:
        ASSERT_TRUE(value.isFloat());
        EXPECT_DOUBLE_EQ(value.asDouble(), c.number);
        break;
    case Kind::kNode: {
        // A null node still has the object type, so this holds for the parent of top and for
        // children that do not exist; the pointer tells them apart.
        ASSERT_TRUE(value.isObject());
        auto* node = unknown_cast<ObjectNode>(value.asUnknown());
        if (!c.text) {
            EXPECT_EQ(node, nullptr);
        } else {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->getName().toUTF8(), c.text);
        }
        break;
    }
    // Already returned above; the label is there so that the switch names every Kind.
    case Kind::kUnhandled:
        break;
    }
}

// Every row becomes a test of its own, so a failing row does not stop the others.
INSTANTIATE_TEST_SUITE_P(Rules, ComponentProperties, ::testing::ValuesIn(kPropertyCases), test::CaseName());

// The list mixes real properties with an unknown one, and all are refused alike; reading the name
// back shows that nothing was changed despite the false.
TEST(ComponentScript, EveryPropertyIsReadOnly) {
    ScriptTree tree;
    for (const char* name : {"name", "title", "parent", "numChildren", "anything"})
        EXPECT_FALSE(tree.top->setProperty(name, Variant("value"))) << name;
    EXPECT_EQ(tree.top->getName().toUTF8(), "top");
}

TEST(ComponentScript, FindParameterAnswersTheParameterOrNull) {
    ScriptTree tree;
    struct Case {
        const char* name;
        bool found;
    };
    for (const Case& c : {Case{"volume", true}, Case{"gain", false}}) {
        auto message = test::make(new Message(MutableCString("findParameter"), Variant(c.name)));
        Variant result;
        // True for "gain" as well: the method is known, and a parameter that is not found is
        // reported by a null object in result.
        EXPECT_TRUE(tree.top->invokeMethod(result, *message)) << c.name;
        auto* found = tz::queryInterface<IParameter>(result.asUnknown());
        EXPECT_EQ(found != nullptr, c.found) << c.name;
        if (found) {
            EXPECT_EQ(found, tree.top->findParameter(c.name));
            // queryInterface hands out a reference of its own, which has to be given back.
            found->release();
        }
    }
}

TEST(ComponentScript, FindParameterForAPeerAnswersAsIfPrivateParametersDidNotExist) {
    ScriptTree tree;
    // Only volume gets the flag. That makes it the one parameter a peer can find; mute exists but
    // lacks the flag, and gain does not exist for anyone.
    tree.top->findParameter("volume")->setFlag(IParameter::kZadavu, true);
    struct Case {
        const char* name;
        bool local;
        bool peer;
    };
    for (const Case& c :
         {Case{"volume", true, true}, Case{"mute", true, false}, Case{"gain", false, false}}) {
        auto message = test::make(new Message(MutableCString("findParameter"), Variant(c.name)));
        for (const bool fromPeer : {false, true}) {
            // Starts as an integer, so the isObject check below proves that the method wrote an
            // answer.
            Variant result(std::int32_t(5));
            {
                // The optional lets one call serve both rounds. The scope object is destroyed at
                // the end of this block, so just the invokeMethod call runs as a peer call and the
                // checks after it do not.
                std::optional<PeerCallScope> peer;
                if (fromPeer) peer.emplace();
                EXPECT_TRUE(tree.top->invokeMethod(result, *message)) << c.name;
            }
            // adoptRef takes over the reference from queryInterface, so no release is needed here.
            auto found = adoptRef(tz::queryInterface<IParameter>(result.asUnknown()));
            EXPECT_EQ(found != nullptr, fromPeer ? c.peer : c.local) << c.name << (fromPeer ? " (peer)" : "");
            EXPECT_TRUE(result.isObject()) << "an empty object, the same as for a missing one";
        }
    }
}

TEST(ComponentScript, OtherMethodsFallToTheNodeFindThenFail) {
    ScriptTree tree;
    // The argument is a path, so this one call goes down two levels, through x to deep.
    auto find = test::make(new Message(MutableCString("find"), Variant("x/deep")));
    Variant result;
    EXPECT_TRUE(tree.top->invokeMethod(result, *find));
    auto* deep = unknown_cast<ObjectNode>(result.asUnknown());
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->getName().toUTF8(), "deep");

    auto other = test::make(new Message(MutableCString("explode")));
    // A method name that nobody knows makes invokeMethod return false, unlike a known method with
    // an empty answer.
    EXPECT_FALSE(tree.top->invokeMethod(result, *other));
}

TEST(ComponentScript, ToStringIsTheTitleOrTheName) {
    ScriptTree tree;
    String text;
    EXPECT_TRUE(tree.top->toString(text));
    EXPECT_EQ(text.toUTF8(), "Top Title");
    // The same String is passed again, so this also shows that toString replaces the text and does
    // not append to "Top Title".
    EXPECT_TRUE(tree.at("a").toString(text));
    EXPECT_EQ(text.toUTF8(), "a");
}

} // namespace
} // namespace tz
