/*
 * Sends command requests through small component trees and compares the route they take, as text,
 * with the expected one. A request enters at interpretCommand of the top component, which asks a
 * child through checkCommandCategory and, if that accepts, calls the child's interpretCommand; the
 * first true ends the walk. LoggingComponent instances append to one string shared by the whole
 * tree, so the order of calls shows as well as the result. The last two tests come in through
 * invokeMethod instead, with a Message whose arguments become the request.
 */
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/testing/ComponentTesting.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::LoggingComponent;

/** parent with children a, b, c; each child accepts one category and handles what it is given or not. */
struct Tree {
    // Filled by position in the case tables, so the order of the fields must stay name, category,
    // handles.
    struct Child {
        const char* name;
        const char* category;
        bool handles;
    };
    // The components write to log for as long as they live, so the caller must declare the string
    // before the tree.
    Tree(std::string& log, const std::vector<Child>& layout)
        : parent(test::make(new LoggingComponent("parent", log))) {
        for (const Child& c : layout) {
            // The reference from new passes to the parent in addChild below, so nothing here
            // releases the child.
            auto* child = new LoggingComponent(c.name, log);
            child->acceptedCategory = c.category;
            child->handles = c.handles;
            children.push_back(child);
            EXPECT_TRUE(parent->addChild(child));
        }
    }
    ObjectRef<LoggingComponent> parent;
    std::vector<LoggingComponent*> children;
};

// The parent is called directly, so its entry is "parent.command;" with no check before it, while
// a child is checked before it is given the command. In the second case a accepts "File" but the
// request says "Edit", which leaves a.check without a.command; b then takes it and c does not show
// up in the log at all.
TEST(ComponentCommands, RoutingStopsAtTheFirstChildThatAcceptsAndHandles) {
    struct Case {
        const char* what;
        std::vector<Tree::Child> children;
        // The category of the request, as opposed to the categories the children accept.
        const char* category;
        bool handled;
        const char* log;
    };
    const Case cases[] = {
        {"first child takes it",
         {{"a", "Edit", true}, {"b", "Edit", true}},
         "Edit",
         true,
         "parent.command;a.check;a.command;"},
        {"a category refusal skips the child",
         {{"a", "File", true}, {"b", "Edit", true}, {"c", "Edit", true}},
         "Edit",
         true,
         "parent.command;a.check;b.check;b.command;"},
        {"a handler refusal goes on to the next",
         {{"a", "Edit", false}, {"b", "Edit", true}},
         "Edit",
         true,
         "parent.command;a.check;a.command;b.check;b.command;"},
        {"nobody takes it",
         {{"a", "File", true}, {"b", "Edit", false}},
         "Edit",
         false,
         "parent.command;a.check;b.check;b.command;"},
        {"a leaf answers false", {}, "Edit", false, "parent.command;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh log for each case, declared before the tree so that it is destroyed after the
        // components that write to it.
        std::string log;
        Tree tree(log, c.children);
        CommandRequest command;
        command.category = c.category;
        command.name = "Cut";
        EXPECT_EQ(tree.parent->interpretCommand(command), c.handled);
        EXPECT_EQ(log, c.log);
    }
}

// The base check looks at whether there are children, not at the category: the same request is
// refused before addChild and accepted after it.
TEST(ComponentCommands, TheBaseAcceptsEveryCategoryExactlyWhenItHasChildren) {
    auto parent = test::make(new Component(String("parent")));
    CommandRequest command;
    command.category = "Anything";
    EXPECT_FALSE(parent->checkCommandCategory(command));
    ASSERT_TRUE(parent->addChild(new Component(String("child"))));
    EXPECT_TRUE(parent->checkCommandCategory(command));
    // Even a null category is accepted once there is a child, so callers need not set one to get
    // past the base check.
    command.category = nullptr;
    EXPECT_TRUE(parent->checkCommandCategory(command));
}

TEST(ComponentCommands, RoutingReachesGrandchildrenThroughTheirParents) {
    std::string log;
    // A plain Component writes no log, so the expected text starts with middle although the
    // command enters at top.
    auto top = test::make(new Component(String("top")));
    // No accepted category is set on middle, and it still lets the command through to its child.
    auto* middle = new LoggingComponent("middle", log);
    auto* leaf = new LoggingComponent("leaf", log);
    leaf->acceptedCategory = "View";
    leaf->handles = true;
    ASSERT_TRUE(middle->addChild(leaf));
    ASSERT_TRUE(top->addChild(middle));
    CommandRequest command;
    command.category = "View";
    command.name = "Zoom";
    EXPECT_TRUE(top->interpretCommand(command));
    EXPECT_EQ(log, "middle.check;middle.command;leaf.check;leaf.command;");
}

/** Takes the command and removes its next sibling while doing so. */
class SiblingRemover : public Component {
public:
    using Component::Component;
    // Accepts whatever it is asked, so that the parent goes on to call interpretCommand below.
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest&) override {
        auto* parent = getParentNode();
        // The remover is added first and has index 0, so its next sibling has index 1. With no
        // second child the result is null and the tree stays as it is.
        if (auto* next = static_cast<ObjectNode*>(parent->getChild(1))) {
            parent->removeChild(next);
            // removeChild leaves the reference the parent held with the caller, which has to give
            // it up here.
            next->release();
        }
        // Answering false makes the parent go on looking after its list has shrunk from two
        // children to one, which is the situation the test needs.
        return false;
    }
};

TEST(ComponentCommands, AHandlerThatChangesTheTreeDoesNotBreakTheWalk) {
    auto parent = test::make(new Component(String("parent")));
    ASSERT_TRUE(parent->addChild(new SiblingRemover(String("remover"))));
    ASSERT_TRUE(parent->addChild(new Component(String("removed"))));
    CommandRequest command;
    command.category = "Edit";
    EXPECT_FALSE(parent->interpretCommand(command));
    // The remover itself is the child that remains.
    EXPECT_EQ(parent->countChildren(), 1);
}

// The script method builds the request from its arguments and calls the component's own receiver.
TEST(ComponentCommands, TheScriptMethodBuildsTheRequestFromItsArguments) {
    struct Case {
        const char* what;
        int argCount; // 2, 3 or 4
        bool checkOnly;
        // Matters in the rows with four arguments; with fewer, the invoker value is prepared but
        // not passed.
        bool invokerIsObject;
        bool expectCheckOnly;
        bool expectInvoker;
    };
    // The last row passes the integer 5 as invoker: the invoker then arrives as null, but
    // checkOnly is still taken from the third argument.
    const Case cases[] = {
        {"two arguments", 2, true, true, false, false},
        {"check only", 3, true, true, true, false},
        {"not check only", 3, false, true, false, false},
        {"invoker", 4, false, true, false, true},
        {"invoker that is no object", 4, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string log;
        auto handler = test::make(new LoggingComponent("handler", log));
        handler->handles = true;
        auto invoker = test::make(new Object);
        // This message without arguments merely gives the variable its type; one of the three
        // conditions below replaces it for an argCount of 2, 3 or 4.
        auto message = test::make(new Message(MutableCString("interpretCommand")));
        const Variant category("Edit");
        const Variant name("Cut");
        Variant check;
        check.setBool(c.checkOnly);
        Variant third;
        if (c.invokerIsObject)
            third.setObject(invoker.get());
        else
            third.setInt(5);
        // The counts need separate constructor calls, so that optional arguments are really absent
        // and not just empty.
        if (c.argCount == 2)
            message = test::make(new Message(MutableCString("interpretCommand"), category, name));
        if (c.argCount == 3)
            message = test::make(new Message(MutableCString("interpretCommand"), category, name, check));
        if (c.argCount == 4)
            message =
                test::make(new Message(MutableCString("interpretCommand"), category, name, check, third));
        Variant result;
        // The return value says that the method name is known; whether the command was taken is in
        // result.
        EXPECT_TRUE(handler->invokeMethod(result, *message));
        EXPECT_TRUE(result.asBool());
        // There is no "handler.check;" because the script method goes straight to interpretCommand
        // without asking about the category.
        EXPECT_EQ(log, "handler.command;");
        EXPECT_EQ(handler->lastCheckOnly, c.expectCheckOnly);
        EXPECT_EQ(handler->lastInvoker != nullptr, c.expectInvoker);
    }
}

TEST(ComponentCommands, TheScriptMethodAnswersFalseWhenNothingTakesTheCommand) {
    auto leaf = test::make(new Component(String("leaf")));
    auto message =
        test::make(new Message(MutableCString("interpretCommand"), Variant("Edit"), Variant("Cut")));
    Variant result;
    // Starts as a nonzero integer, so a method that left result untouched would be caught by the
    // asBool check below.
    result.setInt(7);
    EXPECT_TRUE(leaf->invokeMethod(result, *message));
    // A boolean answer is held in the Variant as an integer, hence isInt.
    EXPECT_TRUE(result.isInt());
    EXPECT_FALSE(result.asBool());
}

} // namespace
} // namespace tz
