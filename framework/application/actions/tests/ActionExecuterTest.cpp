/*
 * Runs executers, catchers and handlers against real journals and compares what they leave behind.
 * A small provider names the journal under test, or none; an executer asks it for that journal and
 * passes on actions together with its flag bits. Recording actions write each run and release into
 * a call log, which the tests compare whole, so an extra or a missing call fails as well as a
 * wrong one. A catcher works through its lifetime: it opens a group when made and closes it when
 * destroyed, so the results are checked after its block has ended.
 */
#include "framework/application/actions/ActionExecuter.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/actions/tests/ActionTesting.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

using test::CallLog;
using test::recording;

/** A provider that names the journal it is given, or none. */
class JournalProvider : public Counted<IActionJournalProvider> {
public:
    explicit JournalProvider(ActionJournal* journal) : journal(journal) {}
    ActionJournal* getActionJournal() override { return journal; }

private:
    // Not counted: the provider does not keep the journal alive. The test's own reference has to
    // last as long as anything asks an executer built on this provider for its journal.
    ActionJournal* journal;
};

// Having no provider and having a provider that names no journal must look the same from outside,
// so both run through the same checks, each with an action that succeeds and one that fails.
TEST(ActionExecuterTest, WithoutJournalActionsRunAndAreReleased) {
    auto noJournal = makeRef<JournalProvider>(nullptr);
    struct Case {
        const char* what;
        IActionJournalProvider* provider;
        bool succeeds;
    };
    const Case cases[] = {
        {"no provider, succeeding", nullptr, true},
        {"no provider, failing", nullptr, false},
        {"provider without journal, succeeding", noJournal.get(), true},
        {"provider without journal, failing", noJournal.get(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallLog calls;
        auto executer = makeRef<ActionExecuter>(c.provider);
        auto a = recording(&calls, "a");
        a->succeeds = c.succeeds;
        EXPECT_EQ(executer->execute(std::move(a)), c.succeeds);
        // The reference moved into execute was the last one, so "free a" in the log shows that the
        // action was let go before execute returned, after a failure as after a success.
        EXPECT_EQ(calls, (CallLog{"exec a", "free a"}));
        EXPECT_EQ(executer->beginMultipleGroup(String("G"), String()), nullptr);
        EXPECT_FALSE(executer->endMultipleGroup(false));
        EXPECT_FALSE(executer->isJournalEnabled());
        // There is no journal to hold the setting, so switching it on succeeds quietly and the
        // answer stays false.
        executer->setJournalEnabled(true);
        EXPECT_FALSE(executer->isJournalEnabled());
    }
    // A null action is answered with false, also by an executer made without any provider.
    EXPECT_FALSE(makeRef<ActionExecuter>()->execute(nullptr));
}

TEST(ActionExecuterTest, FlagsReachTheJournal) {
    struct Case {
        const char* what;
        bool immediately, noFollowUps, mergeIntoGroup;
        std::int32_t flags;
    };
    // Each setter owns one bit and leaves the others alone, so the last case is the sum of the
    // first three: 1 + 2 + 4 = 7.
    const Case cases[] = {
        {"none", false, false, false, 0},
        {"immediately", true, false, false, 1},
        {"no follow-ups", false, true, false, 2},
        {"merge into group", false, false, true, 4},
        {"all", true, true, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto executer = makeRef<ActionExecuter>();
        executer->setExecuteImmediately(c.immediately);
        executer->setNoFollowUps(c.noFollowUps);
        executer->setMergeIntoGroup(c.mergeIntoGroup);
        EXPECT_EQ(executer->getExecuteFlags(), c.flags);
    }

    // Executed immediately inside a group: the action runs before the group closes.
    CallLog calls;
    auto journal = makeRef<ActionJournal>();
    auto provider = makeRef<JournalProvider>(journal.get());
    auto executer = makeRef<ActionExecuter>(provider.get());
    // Without this flag a group keeps its members unrun until it closes. With it "exec a" is in
    // the log while the group is still open, which is what the check before endMultiple relies on.
    executer->setExecuteImmediately(true);
    ASSERT_TRUE(executer->beginMultiple(String("G"), String()));
    ASSERT_TRUE(executer->execute(recording(&calls, "a")));
    EXPECT_EQ(calls, (CallLog{"exec a"}));
    ASSERT_TRUE(executer->endMultiple(false));
    EXPECT_EQ(journal->countUndo(), 1);
    // The provider still points at the journal released here, so nothing that reaches the journal
    // may go through the executer after this line.
    journal = nullptr;
}

// Calls the executer by method and property name, as a script does, and checks the effect on the
// journal itself rather than on the executer's answer alone.
TEST(ActionExecuterTest, ScriptMethodsAndProperty) {
    auto journal = makeRef<ActionJournal>();
    auto provider = makeRef<JournalProvider>(journal.get());
    auto executer = makeRef<ActionExecuter>(provider.get());
    Variant result;

    Message begin(MutableCString("beginMultiple"), Variant(std::int32_t(42))); // a number becomes the title
    ASSERT_TRUE(executer->invokeMethod(result, begin));
    ASSERT_EQ(journal->countOpenGroups(), 1);
    // No argument means the group is closed and not cancelled; the count of open groups goes from
    // 1 back to 0.
    Message end(MutableCString("endMultiple"));
    ASSERT_TRUE(executer->invokeMethod(result, end));
    EXPECT_EQ(journal->countOpenGroups(), 0);

    struct Case {
        const char* what;
        Message message;
        bool enabledAfter;
    };
    // The cases share one journal and build on each other: it starts enabled, is disabled,
    // enabled, then disabled again. The call without an argument proves something only because the
    // case before it left the journal disabled.
    Case cases[] = {
        {"disable", Message(MutableCString("setJournalEnabled"), Variant(false)), false},
        {"without argument enables", Message(MutableCString("setJournalEnabled")), true},
        {"zero disables", Message(MutableCString("setJournalEnabled"), Variant(std::int32_t(0))), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(executer->invokeMethod(result, c.message));
        EXPECT_EQ(journal->isEnabled(), c.enabledAfter);
        Message ask(MutableCString("isJournalEnabled"));
        ASSERT_TRUE(executer->invokeMethod(result, ask));
        EXPECT_EQ(result.asBool(), c.enabledAfter);
    }

    struct PropertyCase {
        const char* what;
        Variant written;
        std::int32_t read;
    };
    // Numbers of either type are compared with zero and not truncated first, so 0.5 reads back as
    // 1 and -3 does too. Anything that is not a number counts as false, even the text "1".
    const PropertyCase properties[] = {
        {"integer one", Variant(std::int32_t(1)), 1},
        {"integer zero", Variant(std::int32_t(0)), 0},
        {"any non-zero integer", Variant(std::int32_t(-3)), 1},
        {"double", Variant(0.5), 1},
        {"double zero", Variant(0.0), 0},
        {"text is false", Variant("1"), 0},
        {"empty is false", Variant(), 0},
    };
    for (const PropertyCase& c : properties) {
        SCOPED_TRACE(c.what);
        // Start from the opposite of the expected value, so that a write that changed nothing
        // would be noticed.
        executer->setExecuteImmediately(!c.read);
        ASSERT_TRUE(executer->setProperty("executeImmediately", c.written));
        Variant value;
        ASSERT_TRUE(executer->getProperty(value, "executeImmediately"));
        // The property is read back as an integer 0 or 1, whatever type was written.
        EXPECT_TRUE(value.isInt());
        EXPECT_EQ(value.asInt(), c.read);
    }
}

// Scripts may pass any kind of value, or none. A method must then convert it and do its work
// instead of refusing the call; only an unknown method or property name is answered with false.
TEST(ActionExecuterTest, ScriptArgumentsOfAnyKindAreConverted) {
    auto journal = makeRef<ActionJournal>();
    auto provider = makeRef<JournalProvider>(journal.get());
    auto executer = makeRef<ActionExecuter>(provider.get());
    auto other = makeRef<ActionJournal>();
    Variant objectArgument;
    objectArgument.setObject(other.get());
    Variant result;

    Message bare(MutableCString("beginMultiple"));
    ASSERT_TRUE(executer->invokeMethod(result, bare));
    Message withObject(MutableCString("beginMultiple"), objectArgument);
    ASSERT_TRUE(executer->invokeMethod(result, withObject));
    // The group begun without a title and the one begun with an object as title are both open, the
    // second inside the first.
    EXPECT_EQ(journal->countOpenGroups(), 2);
    // Each call closes just the innermost group, so it takes both of them, one with text and one
    // with an object as argument, to bring the count from 2 to 0.
    Message endWithText(MutableCString("endMultiple"), Variant("yes"));
    ASSERT_TRUE(executer->invokeMethod(result, endWithText));
    Message endWithObject(MutableCString("endMultiple"), objectArgument);
    ASSERT_TRUE(executer->invokeMethod(result, endWithObject));
    EXPECT_EQ(journal->countOpenGroups(), 0);
    Message enableWithObject(MutableCString("setJournalEnabled"), objectArgument);
    ASSERT_TRUE(executer->invokeMethod(result, enableWithObject));
    Message unknown(MutableCString("undoEverything"));
    EXPECT_FALSE(executer->invokeMethod(result, unknown));
    EXPECT_FALSE(executer->setProperty("noSuchProperty", Variant(std::int32_t(1))));
}

// Whatever number of actions goes through a catcher, at most one step reaches the undo stack: none
// for an empty catcher, the bare action for one, a group for more.
TEST(ActionExecuterTest, CatcherMakesOneUndoStep) {
    struct Case {
        const char* what;
        int actions;
        std::int32_t recorded;
        bool group;
    };
    const Case cases[] = {
        {"none leaves nothing", 0, 0, false},
        {"one leaves that action", 1, 1, false},
        {"two leave one group", 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallLog calls;
        auto journal = makeRef<ActionJournal>();
        auto provider = makeRef<JournalProvider>(journal.get());
        {
            auto catcher = makeRef<ActionCatcher>(provider.get());
            ASSERT_NE(catcher->getGroup(), nullptr);
            EXPECT_TRUE(catcher->getGroup()->getTitle().isEmpty());
            for (int i = 0; i < c.actions; ++i)
                ASSERT_TRUE(catcher->execute(recording(&calls, "a" + std::to_string(i))));
            // The catcher is still alive, so its group is open and holds the actions; nothing is
            // on the undo stack until the block ends.
            EXPECT_FALSE(journal->canUndo());
        }
        EXPECT_EQ(journal->countOpenGroups(), 0);
        EXPECT_EQ(journal->countUndo(), c.recorded);
        if (c.recorded) {
            // A group of one is replaced by its member, so only the case with two actions finds a
            // MultiAction on top. The leaves match the number of actions either way: a plain
            // action counts as one leaf.
            EXPECT_EQ(journal->peekUndo()->isClass(MultiAction::typeInfo), c.group);
            EXPECT_EQ(journal->peekUndo()->countLeaves(), c.actions);
        }
        journal = nullptr;
    }
}

// With no journal to open a group in, the catcher is made all the same and its group is null, so
// callers of getGroup have to expect that.
TEST(ActionExecuterTest, CatcherWithoutJournalMakesNoGroup) {
    auto noJournal = makeRef<JournalProvider>(nullptr);
    auto catcher = makeRef<ActionCatcher>(noJournal.get());
    EXPECT_EQ(catcher->getGroup(), nullptr);
    auto factoryMade = makeRef<ActionCatcher>();
    EXPECT_EQ(factoryMade->getGroup(), nullptr);
}

TEST(ActionExecuterTest, CatcherClosesGroupsLeftOpenInsideItsOwn) {
    CallLog calls;
    DebugCapture capture;
    auto journal = makeRef<ActionJournal>();
    auto provider = makeRef<JournalProvider>(journal.get());
    {
        auto catcher = makeRef<ActionCatcher>(provider.get());
        ASSERT_TRUE(catcher->execute(recording(&calls, "a", String("A"))));
        // Opened on the journal behind the catcher's back. From here on b and c land in this inner
        // group, because the journal files an action into the innermost open one.
        ASSERT_NE(journal->beginMultiple(String("Inner"), String()), nullptr); // never closed
        ASSERT_TRUE(catcher->execute(recording(&calls, "b", String("B"))));
        ASSERT_TRUE(catcher->execute(recording(&calls, "c", String("C"))));
    }
    // The catcher's end closed the leftover inner group first and then its own, so nothing stays
    // open that would swallow later edits.
    EXPECT_EQ(journal->countOpenGroups(), 0);
    ASSERT_EQ(journal->countUndo(), 1);
    Action* top = journal->peekUndo();
    ASSERT_EQ(top->getSubActions().count(), 2); // a, then the inner group with b and c
    EXPECT_EQ(top->subActionAt(1)->getTitle().toUTF8(), "Inner");
    EXPECT_EQ(top->subActionAt(1)->getSubActions().count(), 2);
    EXPECT_EQ(calls, (CallLog{"exec a", "exec b", "exec c"}));
    // Closing the group somebody else forgot is not silent: it leaves one warning.
    EXPECT_EQ(capture.warnings().size(), 1u);
    journal = nullptr;
}

// A clone takes over settings but no open work: the executer's flags and provider are copied, a
// catcher's group is not, and a handler gets another journal.
TEST(ActionExecuterTest, ClonesShareNoGroupOrJournal) {
    auto journal = makeRef<ActionJournal>();
    auto provider = makeRef<JournalProvider>(journal.get());
    auto executer = makeRef<ActionExecuter>(provider.get());
    executer->setMergeIntoGroup(true);
    // clone returns a reference that belongs to the caller, so it is adopted; retaining it again
    // would leak the copy.
    ObjectRef<Object> executerCopy = adoptRef(executer->clone());
    auto* executerClone = static_cast<ActionExecuter*>(executerCopy.get());
    EXPECT_EQ(executerClone->getProvider(), provider.get());
    EXPECT_EQ(executerClone->getExecuteFlags(), 4);
    executer = nullptr;
    EXPECT_EQ(executerClone->getJournal(), journal.get()); // the clone holds the provider itself

    {
        auto catcher = makeRef<ActionCatcher>(provider.get());
        ObjectRef<Object> catcherCopy = adoptRef(catcher->clone());
        EXPECT_EQ(static_cast<ActionCatcher*>(catcherCopy.get())->getGroup(), nullptr);
        catcherCopy = nullptr; // closes nothing
        // The one open group is that of the catcher still alive. Had the clone shared it, the
        // clone's destruction would have closed it and the count would be 0.
        EXPECT_EQ(journal->countOpenGroups(), 1);
    }
    EXPECT_EQ(journal->countOpenGroups(), 0);

    auto handler = makeRef<OpenEndActionHandler>();
    ObjectRef<Object> handlerCopy = adoptRef(handler->clone());
    auto* handlerClone = static_cast<OpenEndActionHandler*>(handlerCopy.get());
    ASSERT_NE(handlerClone->getActionJournal(), nullptr);
    EXPECT_NE(handlerClone->getActionJournal(), handler->getActionJournal());
}

TEST(ActionExecuterTest, HandlerAnswersTheProviderFaceAndForwardsTheRest) {
    auto handler = makeRef<OpenEndActionHandler>();
    IActionJournalProvider* face = nullptr;
    ASSERT_EQ(handler->queryInterface(IActionJournalProvider::iid, reinterpret_cast<void**>(&face)),
              kResultOk);
    // queryInterface hands out a counted reference, which adoptRef takes over without counting it
    // a second time.
    ObjectRef<IActionJournalProvider> provider = adoptRef(face);
    EXPECT_EQ(provider->getActionJournal(), handler->getActionJournal());

    auto executer = makeRef<ActionExecuter>(provider.get());
    ASSERT_TRUE(executer->execute(recording(nullptr, "a")));
    EXPECT_TRUE(handler->getActionJournal()->canUndo());

    // Without an outer object the handler answers as every object; with one, the outer one answers.
    IActionJournal* journalFace = nullptr;
    EXPECT_NE(handler->queryInterface(IActionJournal::iid, reinterpret_cast<void**>(&journalFace)),
              kResultOk);
    auto outer = makeRef<ActionJournal>();
    // From now on the outer object answers for interfaces the handler lacks. The same question for
    // IActionJournal that failed above therefore succeeds and yields the outer journal's own face.
    handler->setOuter(static_cast<IActionJournal*>(outer.get()));
    ASSERT_EQ(handler->queryInterface(IActionJournal::iid, reinterpret_cast<void**>(&journalFace)),
              kResultOk);
    ObjectRef<IActionJournal> answered = adoptRef(journalFace);
    EXPECT_EQ(answered.get(), static_cast<IActionJournal*>(outer.get()));
    // The handler's own face is still answered with an outer object set.
    ASSERT_EQ(handler->queryInterface(IActionJournalProvider::iid, reinterpret_cast<void**>(&face)),
              kResultOk);
    // This reference was not adopted by an ObjectRef, so it is given back by hand.
    face->release();
}

// Checks that the classes can be made by name and that the method table shown to scripts holds
// exactly these four names, in this order.
TEST(ActionExecuterTest, ClassRecords) {
    registerActionExecutionClasses();
    for (const char* name :
         {"ActionJournal", "ActionExecuter", "ActionCatcher", "OpenEndActionHandler", "MultiAction"}) {
        SCOPED_TRACE(name);
        ObjectRef<Object> made = adoptRef(ClassList::instance().createObject(name));
        ASSERT_NE(made, nullptr);
    }
    const MethodDefinition* methods = ActionExecuter::typeInfo.getMethods();
    ASSERT_NE(methods, nullptr);
    std::vector<std::string> names;
    // The table has no count; an entry with a null name ends it.
    for (; methods->name; ++methods)
        names.push_back(methods->name);
    EXPECT_EQ(names, (std::vector<std::string>{"beginMultiple", "endMultiple", "setJournalEnabled",
                                               "isJournalEnabled"}));
}

} // namespace
} // namespace tz
