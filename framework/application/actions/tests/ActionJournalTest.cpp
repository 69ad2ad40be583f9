/*
 * Puts the journal through recording, merging, grouping, undo, redo, trimming and release, and
 * compares its traces after each. Recording actions write their runs, undos, merges and releases
 * into a call log, an observer collects the journal's messages, and the journal's own log gives a
 * third view of the same steps. Most tests use a fixture with faked ticks and a fixed date; the
 * clock tests at the end use real ticks or a clock that moves while actions run. The journal's
 * date clock, the follow-up providers and the undo limit are shared by all journals, so tests put
 * them back.
 */
#include "framework/application/actions/ActionJournal.h"

#include "foundation/storage/settings/Configuration.h"
#include "framework/application/actions/tests/ActionTesting.h"
#include "platform/system/core/LocalTime.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace tz {
namespace {

using test::CallLog;
using test::recording;
using test::RecordingAction;

constexpr DateTime kStamp{2026, 12, 13, 12, 30, 15, 250};

DateTime fixedStamp() { return kStamp; }
// Differs from kStamp on purpose of the two clocks being separate: this one is given to a log
// buffer, the other to the journals.
DateTime fixedLogTime() { return DateTime(2026, 12, 13, 8, 9, 10); }

// The limit lives in the registry, not in a journal, so it applies to journals already made and to
// those made later, from the next recorded action on.
void setUndoLimit(const Variant& value) {
    Registry::instance().setValue("Zorv.Actions", "undoStackLimit", value);
}

/** A journal on a fake clock with an observer, a fixed stamp and the limit back at -1 afterwards. */
class JournalTest : public ::testing::Test {
protected:
    // Declared first so that it is in place before the journal is made and outlives it.
    FakeClock clock;
    CallLog calls; // outlives the journal, whose actions write into it as they go
    ObjectRef<ActionJournal> journal = makeRef<ActionJournal>();
    ObjectRef<test::MessageRecorder> recorder = makeRef<test::MessageRecorder>();

    // The stamp clock is static and so also serves the extra journals that tests make for
    // themselves. The log's clock and the observer belong to this one journal; another journal
    // needs its own observer added.
    JournalTest() {
        ActionJournal::setClock(&fixedStamp);
        journal->getLog().setClock(&fixedLogTime);
        journal->addObserver(recorder.get());
    }
    // The observer is removed while the journal still exists, since members are destroyed only
    // after this body. The clock and the limit would otherwise carry over into the next test in
    // the process.
    ~JournalTest() override {
        journal->removeObserver(recorder.get());
        ActionJournal::setClock(nullptr);
        setUndoLimit(Variant(-1));
    }

    /** The log's lines without their time of day. */
    std::vector<std::string> logLines() const {
        // An empty line consists of the time prefix alone, so its length tells how much to cut off
        // without repeating the log's format here. This holds as long as the time of day has the
        // same width on every line.
        LogLineBuffer probe;
        probe.setClock(&fixedLogTime);
        probe.addLine("");
        const std::size_t prefix = probe.getLines().front().length();
        std::vector<std::string> lines;
        for (const MutableCString& line : journal->getLog().getLines())
            lines.push_back(std::string(line.str()).substr(prefix));
        return lines;
    }

    ObjectRef<RecordingAction> action(const char* name, bool mergeable = false) {
        auto made = recording(&calls, name, String(name));
        // It is the action already recorded that decides about a merge, so the flag matters on the
        // earlier action of a pair, not on the one that follows.
        made->absorbs = mergeable;
        return made;
    }
};

// Follows one action through every trace it leaves: stack, edit time, stamp, call log, observer
// message and log line.
TEST_F(JournalTest, RecordsStampsAnnouncesAndLogs) {
    EXPECT_EQ(journal->getLog().getTitle(), MutableCString("Actions:"));
    EXPECT_EQ(journal->getLog().getMaxLines(), 30);
    ASSERT_TRUE(journal->execute(action("A")));
    EXPECT_TRUE(journal->canUndo());
    EXPECT_FALSE(journal->canRedo());
    EXPECT_FALSE(journal->isBusy());
    EXPECT_EQ(journal->countUndo(), 1);
    // The edit time counts system ticks and serves the merge window, while the stamp checked below
    // is a date. They come from different clocks and are checked apart.
    EXPECT_EQ(journal->getLastEditTime(), clock.now());
    Action* top = journal->peekUndo();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->getTime(), kStamp);
    EXPECT_EQ(calls, (CallLog{"exec A"}));
    EXPECT_EQ(recorder->messages, (CallLog{"executed A"}));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"exec A: RecordingAction"}));
}

TEST_F(JournalTest, UndoAndRedoMoveBetweenTheStacks) {
    ASSERT_TRUE(journal->execute(action("A")));
    clock.advance(1000);
    ASSERT_TRUE(journal->execute(action("B")));
    calls.clear();
    recorder->messages.clear();

    // Moves the clock so that the undo's edit time differs from that of B; without the gap the
    // check below would pass even if undo never touched it.
    clock.advance(10);
    EXPECT_TRUE(journal->undo());
    EXPECT_EQ(journal->getLastEditTime(), clock.now());
    EXPECT_TRUE(journal->undo());
    // Both actions are undone by now. The refused call leaves neither an entry in the call log nor
    // a message, as the full comparisons below show.
    EXPECT_FALSE(journal->undo());
    EXPECT_TRUE(journal->redo());
    EXPECT_EQ(journal->countUndo(), 1);
    EXPECT_EQ(journal->countRedo(), 1);
    EXPECT_EQ(calls, (CallLog{"undo B", "undo A", "redo A"}));
    // An undo is announced once, when it is done; a redo twice, with "willRedo" before the action
    // runs and "redone" after it.
    EXPECT_EQ(recorder->messages, (CallLog{"undone B", "undone A", "willRedo A", "redone A"}));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"exec A: RecordingAction", "exec B: RecordingAction",
                                                    "undo B: RecordingAction", "undo A: RecordingAction",
                                                    "redo A: RecordingAction"}));

    // A new action clears the redo stack, releasing what it held.
    calls.clear();
    // At this point A is on the undo stack and B on the redo stack. B is released only after C has
    // run, because an action that fails must leave the redo stack as it was.
    ASSERT_TRUE(journal->execute(action("C")));
    EXPECT_FALSE(journal->canRedo());
    EXPECT_EQ(calls, (CallLog{"exec C", "free B"}));
}

// A failed action changes nothing but the log: it is released, A stays redoable and the undo stack
// stays empty.
TEST_F(JournalTest, FailedExecutionIsReleasedAndLeavesTheStacks) {
    ASSERT_TRUE(journal->execute(action("A")));
    ASSERT_TRUE(journal->undo());
    auto failing = action("F");
    failing->succeeds = false;
    calls.clear();
    EXPECT_FALSE(journal->execute(std::move(failing)));
    EXPECT_EQ(calls, (CallLog{"exec F", "free F"}));
    EXPECT_TRUE(journal->canRedo());
    EXPECT_FALSE(journal->canUndo());
    // The line is still written, with "ignr" in place of "exec", so a reader of the log sees the
    // attempt.
    EXPECT_EQ(logLines().back(), "ignr F: RecordingAction");
    EXPECT_FALSE(journal->execute(nullptr));
}

TEST_F(JournalTest, MergesWithinFiveHundredMilliseconds) {
    struct Case {
        const char* what;
        std::int64_t gap;
        bool mergeable;
        std::int32_t recorded;
    };
    // The window includes its end: a gap of 500 merges and 501 does not. In the last case the gap
    // is 0, but A does not absorb, so time alone is not enough.
    const Case cases[] = {
        {"500 ms apart merge", 500, true, 1},
        {"501 ms apart do not", 501, true, 2},
        {"no merge when the top refuses", 0, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A journal of its own for each case, so that no earlier action is there to merge into.
        auto j = makeRef<ActionJournal>();
        auto observer = makeRef<test::MessageRecorder>();
        j->addObserver(observer.get());
        ASSERT_TRUE(j->execute(action("A", c.mergeable)));
        clock.advance(c.gap);
        ASSERT_TRUE(j->execute(action("B")));
        EXPECT_EQ(j->countUndo(), c.recorded);
        if (c.recorded == 1) {
            // The message names A, the action that stays on the stack, not B, which was swallowed.
            EXPECT_EQ(observer->messages, (CallLog{"executed A", "merged A"}));
            // A merge moves the edit time on, so the window is measured from the latest change and
            // not from the first. Edits at 0, 400 and 800 ms can thus all join one step.
            EXPECT_EQ(j->getLastEditTime(), clock.now());
        }
        j->removeObserver(observer.get());
    }
}

TEST_F(JournalTest, MergeLogsTheAbsorbedAction) {
    ASSERT_TRUE(journal->execute(action("A", true)));
    calls.clear();
    ASSERT_TRUE(journal->execute(action("B")));
    // B is never executed by itself: A takes it in and is responsible for applying the result, and
    // B is released at once. The log line, unlike the observer's message, names B.
    EXPECT_EQ(calls, (CallLog{"merge A<-B", "free B"}));
    EXPECT_EQ(logLines().back(), "mrge B: RecordingAction");
}

TEST_F(JournalTest, UndoLimit) {
    struct Case {
        const char* what;
        Variant limit;
        std::int32_t kept;
        CallLog reduced;
    };
    // Four actions are recorded in each case. With a limit of 2, C pushes out A and D pushes out
    // B. A limit of 0 still keeps the action just recorded, so each new one pushes out the one
    // before. 2.9 is cut to 2, and text that is no number gives 0, not "no limit"; any negative
    // number means no limit.
    const Case cases[] = {
        {"no limit", Variant(-1), 4, {}},
        {"two", Variant(2), 2, {"undoReduced A", "undoReduced B"}},
        {"zero keeps the newest", Variant(0), 1, {"undoReduced A", "undoReduced B", "undoReduced C"}},
        {"other negative means none", Variant(-5), 4, {}},
        {"double truncated", Variant(2.9), 2, {"undoReduced A", "undoReduced B"}},
        {"text reads as zero", Variant("three"), 1, {"undoReduced A", "undoReduced B", "undoReduced C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setUndoLimit(c.limit);
        auto j = makeRef<ActionJournal>();
        auto observer = makeRef<test::MessageRecorder>();
        j->addObserver(observer.get());
        for (const char* name : {"A", "B", "C", "D"}) {
            clock.advance(1000);
            ASSERT_TRUE(j->execute(action(name)));
        }
        EXPECT_EQ(j->countUndo(), c.kept);
        ASSERT_NE(j->peekUndo(), nullptr);
        EXPECT_EQ(j->peekUndo()->getTitle().toUTF8(), "D");
        CallLog reduced;
        // rfind with position 0 can match only at the start, so this picks the messages that begin
        // with "undoReduced".
        for (const std::string& m : observer->messages)
            if (m.rfind("undoReduced", 0) == 0) reduced.push_back(m);
        EXPECT_EQ(reduced, c.reduced);
        // Every recorded action was announced, including the newest at limit 0.
        EXPECT_EQ(observer->messages.back(), "executed D");
        j->removeObserver(observer.get());
    }
}

// The limit is lowered to 1 while both actions are undone. Redoing them brings both back, because
// trimming happens when an action is recorded, not when one returns from the redo stack.
TEST_F(JournalTest, RedoNeverTrims) {
    ASSERT_TRUE(journal->execute(action("A")));
    clock.advance(1000);
    ASSERT_TRUE(journal->execute(action("B")));
    ASSERT_TRUE(journal->undo());
    ASSERT_TRUE(journal->undo());
    setUndoLimit(Variant(1));
    ASSERT_TRUE(journal->redo());
    ASSERT_TRUE(journal->redo());
    EXPECT_EQ(journal->countUndo(), 2);
}

// Long runs of undos and redos over a stack that is trimmed and grows, step by step against plain stacks of
// names, and the order in which a destroyed journal releases what it kept (the redo stack, then the undo
// stack, each oldest first).
TEST_F(JournalTest, LongRunsOfUndoAndRedoKeepTheStacksInOrder) {
    struct Case {
        const char* what;
        std::int32_t limit;
        std::int32_t laterLimit; // from the last run of records on
    };
    // Limits below the 15 undone at first, above it and absent, and changes in both directions, so
    // that the stacks shrink and grow from different fill levels.
    const Case cases[] = {
        {"no limit", -1, -1},
        {"limit 20", 20, 20},
        {"limit 10, then none", 10, -1},
        {"no limit, then 5", -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setUndoLimit(Variant(c.limit));
        // SIZE_MAX stands for no limit, so the trimming loop of the model below never runs.
        std::size_t limit = c.limit < 0 ? SIZE_MAX : std::size_t(c.limit);
        std::vector<std::string> undone;   // the expected undo stack, oldest first
        std::vector<std::string> redoable; // the expected redo stack, the next to redo last
        auto j = makeRef<ActionJournal>();
        int next = 0;
        // An ASSERT returns only from the function it stands in, here the lambda, so the run goes
        // on after a failed step. The step name in the trace tells which kind of step it was.
        const auto check = [&](const char* step) {
            SCOPED_TRACE(step);
            ASSERT_EQ(j->countUndo(), std::int32_t(undone.size()));
            ASSERT_EQ(j->countRedo(), std::int32_t(redoable.size()));
            EXPECT_EQ(j->peekUndo() ? j->peekUndo()->getTitle().toUTF8() : "",
                      undone.empty() ? "" : undone.back());
            EXPECT_EQ(j->peekRedo() ? j->peekRedo()->getTitle().toUTF8() : "",
                      redoable.empty() ? "" : redoable.back());
        };
        // The clock does not move here, yet nothing merges, because these actions do not absorb.
        // Names are numbered on across all runs of a case, so each action in the model can be told
        // from the others.
        const auto record = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const std::string name = "A" + std::to_string(next++);
                ASSERT_TRUE(j->execute(action(name.c_str())));
                undone.push_back(name);
                while (undone.size() > limit)
                    undone.erase(undone.begin());
                redoable.clear();
                check("record");
            }
        };
        // Stops when the model is empty, so counts larger than the stack, such as undo(100), mean
        // "all of them".
        const auto undo = [&](int count) {
            for (int i = 0; i < count && !undone.empty(); ++i) {
                ASSERT_TRUE(j->undo());
                redoable.push_back(undone.back());
                undone.pop_back();
                check("undo");
            }
        };
        const auto redo = [&](int count) {
            for (int i = 0; i < count && !redoable.empty(); ++i) {
                ASSERT_TRUE(j->redo());
                undone.push_back(redoable.back());
                redoable.pop_back();
                check("redo");
            }
        };
        // With limit 20, as undo/redo counts: record(50) leaves 20/0, undo(15) 5/15, redo(10)
        // 15/5, record(5) 20/0, undo(100) 0/20, redo(30) 20/0 and undo(3) 17/3. After record(40)
        // it is 20/0, and undo(7) ends at 13/7.
        record(50);
        undo(15);
        redo(10);
        record(5);
        undo(100);
        EXPECT_FALSE(j->undo());
        redo(30);
        undo(3);
        // Changed under a journal already filled. Where the limit drops from none to 5, the stack
        // holds 27 actions; the next record makes it 28 and must trim 23 of them in one go.
        setUndoLimit(Variant(c.laterLimit));
        limit = c.laterLimit < 0 ? SIZE_MAX : std::size_t(c.laterLimit);
        record(40);
        undo(7);

        // Drops everything logged so far, so that only the releases caused by destroying the
        // journal remain to be compared.
        calls.clear();
        j = nullptr;
        CallLog released;
        for (const std::string& name : redoable)
            released.push_back("free " + name);
        for (const std::string& name : undone)
            released.push_back("free " + name);
        EXPECT_EQ(calls, released);
    }
}

// Recording lets go of what the limit trims (announced) before what was undone, least recently undone
// first, and each only after the new action is on the stack.
TEST_F(JournalTest, RecordingReleasesTheTrimmedActionsBeforeTheUndoneOnes) {
    for (const char* name : {"A", "B", "C", "D"}) {
        clock.advance(1000);
        ASSERT_TRUE(journal->execute(action(name)));
    }
    // After the two undos A and B are on the undo stack and D and C were undone in that order.
    // With the limit at 1, recording E must let go of all four: A and B as trimmed, D and C as no
    // longer redoable.
    ASSERT_TRUE(journal->undo());
    ASSERT_TRUE(journal->undo());
    setUndoLimit(Variant(1));
    calls.clear();
    recorder->messages.clear();
    clock.advance(1000);
    ASSERT_TRUE(journal->execute(action("E")));
    EXPECT_EQ(calls, (CallLog{"exec E", "free A", "free B", "free D", "free C"}));
    // Only trimmed actions are announced as "undoReduced"; the undone ones are released without a
    // message.
    EXPECT_EQ(recorder->messages, (CallLog{"undoReduced A", "undoReduced B", "executed E"}));
    EXPECT_EQ(journal->countUndo(), 1);
    EXPECT_EQ(journal->countRedo(), 0);
    EXPECT_EQ(journal->peekUndo()->getTitle().toUTF8(), "E");
}

// What a group leaves behind depends on how many members it has and how it is closed; calls and
// messages are compared whole, so nothing may run or be announced twice.
TEST_F(JournalTest, Groups) {
    struct Case {
        const char* what;
        std::vector<const char*> members;
        bool cancel;
        std::int32_t recorded;
        const char* topTitle;
        CallLog calls;
        CallLog messages;
    };
    // The single member is recorded in place of its group but takes over the group's title and
    // description, which is why "Group" is expected in both recorded cases. A cancelled group ends
    // without any message, like an empty one.
    const Case cases[] = {
        {"empty group leaves nothing", {}, false, 0, nullptr, {}, {}},
        {"group of one gives way to its member", {"A"}, false, 1, "Group", {"exec A"}, {"executed Group"}},
        {"group of two is recorded", {"A", "B"}, false, 1, "Group", {"exec A", "exec B"}, {"executed Group"}},
        {"cancelled group undoes executed members last first",
         {"A", "B"},
         true,
         0,
         nullptr,
         {"exec A", "exec B", "undo B", "undo A", "free A", "free B"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The journal of the case before released its actions into this log when its iteration
        // ended, so the log is cleared at the start and not at the end.
        calls.clear();
        recorder->messages.clear();
        auto j = makeRef<ActionJournal>();
        j->addObserver(recorder.get());
        ASSERT_NE(j->beginMultiple(String("Group"), String("Described")), nullptr);
        // Members normally wait until the group closes. The cancelled case runs them at once,
        // since only members that have run can show the undo in reverse order.
        for (const char* name : c.members)
            ASSERT_TRUE(j->execute(action(name), c.cancel ? ActionJournal::kExecuteImmediately : 0));
        EXPECT_FALSE(j->canUndo());
        // Cancelling a group counts as closing it, so the answer is true in every case here.
        EXPECT_TRUE(j->endMultiple(c.cancel));
        EXPECT_EQ(j->countOpenGroups(), 0);
        EXPECT_EQ(j->countUndo(), c.recorded);
        if (c.topTitle) {
            EXPECT_EQ(j->peekUndo()->getTitle().toUTF8(), c.topTitle);
            EXPECT_EQ(j->peekUndo()->getDescription().toUTF8(), "Described");
            EXPECT_EQ(j->peekUndo()->isClass(MultiAction::typeInfo), c.members.size() > 1);
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(recorder->messages, c.messages);
        j->removeObserver(recorder.get());
    }
    // No group is open on the fixture's own journal, so there is nothing to close and the answer
    // is false.
    EXPECT_FALSE(journal->endMultiple(false));
}

TEST_F(JournalTest, GroupOfOneTakesTheGroupsState) {
    // Executed immediately and untitled: the member keeps its title, takes the executed state and the
    // not-mergeable bit of a group that would not merge.
    auto group = retainRef(journal->beginMultiple(String(), String()));
    auto member = action("A");
    member->setFlag(Action::kNotMergeable);
    ASSERT_TRUE(journal->execute(std::move(member), ActionJournal::kExecuteImmediately));
    ASSERT_TRUE(journal->endMultiple(false));
    Action* top = journal->peekUndo();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->isClass(RecordingAction::typeInfo));
    EXPECT_EQ(top->getTitle().toUTF8(), "A");
    EXPECT_TRUE(top->hasFlag(Action::kNotMergeable));
    EXPECT_EQ(calls, (CallLog{"exec A"})); // executed once
    EXPECT_EQ(group->getSubActions().count(), 0);
}

// Only a plain MultiAction gives way to a single member. A derived group may mean more than its
// members, so its class must still be found on the stack.
TEST_F(JournalTest, DerivedGroupOfOneStaysAGroup) {
    auto derived = makeRef<test::DerivedGroup>(String("Derived"));
    derived->addSubAction(action("A"));
    ASSERT_TRUE(journal->execute(std::move(derived)));
    EXPECT_TRUE(journal->peekUndo()->isClass(test::DerivedGroup::typeInfo));
    EXPECT_EQ(logLines().back(), "exec Derived: DerivedGroup, RecordingAction");
}

TEST_F(JournalTest, NestedGroupsReachTheStackAsOne) {
    journal->beginMultiple(String("Outer"), String());
    ASSERT_TRUE(journal->execute(action("A")));
    // Closing this inner group files it into the outer one as a single member; only closing the
    // outer one puts something on the undo stack. That is why canUndo stays false in between.
    journal->beginMultiple(String("Inner"), String());
    ASSERT_TRUE(journal->execute(action("B")));
    ASSERT_TRUE(journal->execute(action("C")));
    ASSERT_TRUE(journal->endMultiple(false));
    EXPECT_FALSE(journal->canUndo());
    ASSERT_TRUE(journal->endMultiple(false));
    EXPECT_EQ(journal->countUndo(), 1);
    Action* top = journal->peekUndo();
    EXPECT_EQ(top->getTitle().toUTF8(), "Outer");
    ASSERT_EQ(top->getSubActions().count(), 2);
    EXPECT_EQ(top->subActionAt(1)->getTitle().toUTF8(), "Inner");
    // None of the members ran before the outer group closed; then they ran depth first. Undo below
    // goes exactly the other way, through the inner group before A.
    EXPECT_EQ(calls, (CallLog{"exec A", "exec B", "exec C"}));
    // The whole nest makes one line. RecordingAction stands in it once, although there are three
    // such actions.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"exec Outer: MultiAction, RecordingAction"}));
    calls.clear();
    ASSERT_TRUE(journal->undo());
    EXPECT_EQ(calls, (CallLog{"undo C", "undo B", "undo A"}));
}

TEST_F(JournalTest, MergeIntoTheGroupsLastMember) {
    // Merging inside a group has to be asked for with a flag, and the immediate flag makes each
    // member run as it arrives.
    const std::int32_t flags = ActionJournal::kExecuteImmediately | ActionJournal::kMergeIntoGroup;
    journal->beginMultiple(String("Drag"), String());
    ASSERT_TRUE(journal->execute(action("A", true), flags));
    ASSERT_TRUE(journal->execute(action("B"), flags));
    ASSERT_TRUE(journal->execute(action("C"), ActionJournal::kExecuteImmediately)); // no merge bit
    ASSERT_TRUE(journal->endMultiple(false, flags));
    // Unlike a merge on the undo stack, B runs first and is absorbed afterwards. C comes without
    // the merge bit and so stays a member of its own, which leaves two: A with B in it, and C.
    EXPECT_EQ(calls, (CallLog{"exec A", "exec B", "merge A<-B", "free B", "exec C"}));
    EXPECT_EQ(journal->peekUndo()->getSubActions().count(), 2);
}

// A disabled journal still runs actions. It does so at once even with a group open, files nothing,
// releases the action and tells no observer; only the log line remains.
TEST_F(JournalTest, DisabledJournalRunsAndKeepsNothing) {
    journal->setEnabled(false);
    journal->beginMultiple(String("G"), String());
    ASSERT_TRUE(journal->execute(action("A")));
    EXPECT_EQ(calls, (CallLog{"exec A", "free A"}));
    EXPECT_FALSE(journal->canUndo());
    EXPECT_TRUE(recorder->messages.empty());
    EXPECT_EQ(logLines(), (std::vector<std::string>{"exec A: RecordingAction"}));
    EXPECT_TRUE(journal->endMultiple(false)); // the group stayed empty
}

// An action may execute others while it runs. They must be undone together with it, so they are
// attached to it instead of becoming steps of their own.
TEST_F(JournalTest, ActionsExecutedByAnActionBecomeItsMembers) {
    auto outer = action("A");
    // The hook runs inside the outer execute, so the inner call meets a busy journal and its
    // action is filed under A.
    outer->onExecute = [this] {
        EXPECT_TRUE(journal->isBusy()); // an execute is under way
        ASSERT_TRUE(journal->execute(action("B")));
    };
    ASSERT_TRUE(journal->execute(std::move(outer)));
    EXPECT_EQ(journal->countUndo(), 1);
    EXPECT_EQ(journal->peekUndo()->getSubActions().count(), 1);
    EXPECT_EQ(calls, (CallLog{"exec A", "exec B"}));
    EXPECT_FALSE(journal->isBusy());
    calls.clear();
    ASSERT_TRUE(journal->undo());
    // The member is undone before A itself, the reverse of the order in which they ran.
    EXPECT_EQ(calls, (CallLog{"undo B", "undo A"}));
}

// An undo must not create new steps: X runs and is released, and afterwards only A is there, on
// the redo stack. A nested undo or redo is refused because the stacks are in the middle of a move.
TEST_F(JournalTest, ActionsExecutedDuringUndoRunAndAreNotRecorded) {
    auto a = action("A");
    a->onUndo = [this] {
        EXPECT_TRUE(journal->isBusy());
        EXPECT_TRUE(journal->execute(action("X")));
        EXPECT_FALSE(journal->undo()); // nested undo refused
        EXPECT_FALSE(journal->redo());
    };
    ASSERT_TRUE(journal->execute(std::move(a)));
    calls.clear();
    ASSERT_TRUE(journal->undo());
    EXPECT_EQ(calls, (CallLog{"undo A", "exec X", "free X"}));
    EXPECT_FALSE(journal->canUndo());
    EXPECT_EQ(journal->countRedo(), 1);
}

// What an undo or redo executes, from the action's own undo or from a "willRedo" observer, runs at once and
// leaves no trace: it is neither merged into a recorded action within the merge window nor filed into a
// group that happens to be open, which would run it later as an edit of its own and clear the redo stack.
TEST_F(JournalTest, ActionsExecutedDuringUndoOrRedoAreNeitherMergedNorGrouped) {
    struct Case {
        const char* what;
        bool redo;
        bool groupOpen;
    };
    const Case cases[] = {
        {"from the undone action's own undo", false, false},
        {"from a willRedo observer", true, false},
        {"during an undo with a group open", false, true},
        {"during a redo with a group open", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallLog log;
        auto j = makeRef<ActionJournal>();
        auto observer = makeRef<test::MessageRecorder>();
        j->addObserver(observer.get());
        const auto made = [&](const char* name) {
            // All three actions are willing to absorb, so if X is not merged, it is because of the
            // undo or redo under way and not because the top action refused.
            auto a = recording(&log, name, String(name));
            a->absorbs = true;
            return a;
        };
        const auto executeX = [&] { EXPECT_TRUE(j->execute(made("X"))); };
        ASSERT_TRUE(j->execute(made("M")));
        // Beyond the merge window, since M would otherwise absorb A and there would be only one
        // step.
        clock.advance(1000);
        auto a = made("A");
        if (!c.redo) a->onUndo = executeX;
        ASSERT_TRUE(j->execute(std::move(a)));
        // The redo cases first need an undone action. A has no undo hook in them, so this undo
        // does not run X; the observer that does is attached only afterwards.
        if (c.redo) {
            ASSERT_TRUE(j->undo());
            observer->onMessage = [&](const std::string& message) {
                if (message == "willRedo A") executeX();
            };
        }
        log.clear();
        // Opened just before the undo or redo, after the log was cleared. Were X filed here, it
        // would be missing from the log now and would run when the group closes.
        if (c.groupOpen) j->beginMultiple(String("Open"), String());
        // "willRedo" comes before the redo; the action's own undo runs X from within.
        const CallLog ran =
            c.redo ? CallLog{"exec X", "free X", "redo A"} : CallLog{"undo A", "exec X", "free X"};
        ASSERT_TRUE(c.redo ? j->redo() : j->undo());
        EXPECT_EQ(log, ran);
        // The hook is taken away before the group is closed, so what follows can only come from
        // the journal itself.
        observer->onMessage = nullptr;
        if (c.groupOpen) {
            EXPECT_TRUE(j->endMultiple(false)); // the group stayed empty
        }
        // After a redo both M and A are on the undo stack; after an undo M is there and A waits on
        // the redo stack. X is counted nowhere.
        EXPECT_EQ(j->countUndo(), c.redo ? 2 : 1);
        EXPECT_EQ(j->countRedo(), c.redo ? 0 : 1);
        // Compared a second time because a wrongly grouped X would have run only when the group
        // was closed above.
        EXPECT_EQ(log, ran);
        j->removeObserver(observer.get());
    }
}

TEST_F(JournalTest, ObserverUndoingDuringRedoIsRefused) {
    ASSERT_TRUE(journal->execute(action("A")));
    ASSERT_TRUE(journal->undo());
    // Starts as true, so the test also fails if the observer is never called and the nested undo
    // never tried.
    bool answered = true;
    recorder->onMessage = [&](const std::string& message) {
        if (message == "willRedo A") answered = journal->undo();
    };
    ASSERT_TRUE(journal->redo());
    EXPECT_FALSE(answered);
    EXPECT_EQ(journal->countUndo(), 1);
}

/** Adds a follow-up named after the action to every action that wants them. */
class FollowUps : public Counted<IActionFollowUpProvider> {
public:
    FollowUps(CallLog* log, bool active, bool executed) : log(log), active(active), executed(executed) {}
    bool isActive() const override { return active; }
    Action* createFollowUpAction(Action& action) override {
        auto made = recording(log, "follow " + action.getTitle().toUTF8());
        if (executed) made->setFlag(Action::kExecuted);
        // Gives the reference away with the raw pointer. Without detach the action would be
        // released on return and the caller would get a dangling pointer.
        return made.detach();
    }

private:
    CallLog* log;
    bool active;
    bool executed;
};

TEST_F(JournalTest, FollowUpProviders) {
    auto active = makeRef<FollowUps>(&calls, true, false);
    auto inactive = makeRef<FollowUps>(&calls, false, false);
    // Providers are registered for all journals at once, hence the removal at the end. The
    // inactive one is registered first and would add a second "exec follow A" if it were asked in
    // spite of isActive.
    ActionJournal::addFollowUpProvider(inactive.get());
    ActionJournal::addFollowUpProvider(active.get());

    struct Case {
        const char* what;
        bool wants;
        std::int32_t flags;
        CallLog calls;
    };
    // A follow-up needs three things: an active provider, an action that wants one and the absence
    // of the kNoFollowUps flag. It runs after its action, whether or not immediate execution is
    // asked for.
    const Case cases[] = {
        {"a wanting action gets a member", true, 0, {"exec A", "exec follow A"}},
        {"executed at once, the follow-up runs at once",
         true,
         ActionJournal::kExecuteImmediately,
         {"exec A", "exec follow A"}},
        {"no follow-ups by flag", true, ActionJournal::kNoFollowUps, {"exec A"}},
        {"an action that does not want them", false, 0, {"exec A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        auto j = makeRef<ActionJournal>();
        auto a = action("A");
        a->wantsFollowUps = c.wants;
        ASSERT_TRUE(j->execute(std::move(a), c.flags));
        EXPECT_EQ(calls, c.calls);
        // The mark says that collecting was done, not that something was found: it is also
        // expected on the action that wants no follow-ups. Only the case that switches them off by
        // flag is left out of the check.
        if (c.flags != ActionJournal::kNoFollowUps) {
            EXPECT_TRUE(j->peekUndo()->hasFlag(Action::kFollowUpsCollected));
        }
    }
    ActionJournal::removeFollowUpProvider(active.get());
    ActionJournal::removeFollowUpProvider(inactive.get());
}

/** Hands out fake indicators that write into a log. */
class FakeProgressProvider : public Counted<IActionProgressProvider> {
public:
    explicit FakeProgressProvider(CallLog* log) : log(log) {}
    // Every indicator writes into the same log, so the steps of successive operations can be read
    // in one sequence.
    IProgressIndicator* createIndicator() override { return new test::FakeIndicator(log); }

private:
    CallLog* log;
};

// The indicator is titled, configured and begun before the first member runs, and ended after the
// last one.
TEST_F(JournalTest, ProgressComesFromTheProvider) {
    CallLog progress;
    // The temporary reference ends with this statement, so from here on the journal's own
    // reference keeps the provider alive.
    journal->setProgressProvider(makeRef<FakeProgressProvider>(&progress).get());
    auto group = makeRef<MultiAction>(String("G"));
    group->addSubAction(action("A"));
    group->addSubAction(action("B"));
    ASSERT_TRUE(journal->execute(std::move(group)));
    // Progress is reported before each member as the share already done: 0 of 2, then 1 of 2,
    // which is 0.5. The value 1 is never reported; "end" takes its place.
    EXPECT_EQ(progress, (CallLog{"title G", "options 0", "begin", "text A", "progress 0.000000", "text B",
                                 "progress 0.500000", "end"}));
    progress.clear();
    ASSERT_TRUE(journal->undo());
    // An undo counts up from 0 as well, but starts with B, since members are undone last first.
    EXPECT_EQ(progress, (CallLog{"title G", "options 0", "begin", "text B", "progress 0.000000", "text A",
                                 "progress 0.500000", "end"}));
    // The provider points at progress, a local that ends before the fixture's journal does, so it
    // is taken out here.
    journal->setProgressProvider(nullptr);
}

// Titles may hold any Unicode text, but the log writes plain ASCII and keeps a fixed number of
// lines.
TEST_F(JournalTest, LogLinesAreAsciiAndKeepThirty) {
    ASSERT_TRUE(
        journal->execute(recording(&calls, "x", String::fromUTF8("Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB5"))));
    EXPECT_EQ(logLines().back(), "exec Gr?? ?: RecordingAction");
    // With the line above this makes 41 lines, of which the log keeps 30.
    for (int i = 0; i < 40; ++i) {
        clock.advance(1000);
        ASSERT_TRUE(journal->execute(action("N")));
    }
    EXPECT_EQ(journal->getLog().countLines(), 30);
}

// Lines are written out when the log is read: each must still show the action as it was when logged, even
// once the action has been renamed, given a title by its members, or released.
TEST_F(JournalTest, LogLinesShowTheActionAsItWasWhenLogged) {
    ASSERT_TRUE(journal->execute(action("A")));
    // Renames the action after its line was logged: the first line must still say "A", while the
    // later undo line must say "Renamed".
    journal->peekUndo()->setTitle(String("Renamed"));

    // The group has no title when it is logged, so its line reads "exec : ". It takes the title of
    // its first member only afterwards, which is why its undo line says "B".
    journal->beginMultiple(String(), String());
    ASSERT_TRUE(journal->execute(action("B")));
    ASSERT_TRUE(journal->execute(action("C")));
    ASSERT_TRUE(journal->endMultiple(false));
    EXPECT_EQ(journal->peekUndo()->getTitle().toUTF8(), "B"); // filled in after the line
    clock.advance(1000);

    auto failing = action("F");
    failing->succeeds = false;
    EXPECT_FALSE(journal->execute(std::move(failing)));
    ASSERT_TRUE(journal->undo());
    ASSERT_TRUE(journal->undo());
    // Both undone steps are released here, the group first and A last, so at the time the log is
    // read none of the actions behind its earlier lines exists any more.
    ASSERT_TRUE(journal->execute(action("D"))); // releases both undone actions
    EXPECT_EQ(calls.back(), "free A");
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"exec A: RecordingAction", "exec : MultiAction, RecordingAction",
                                        "ignr F: RecordingAction", "undo B: MultiAction, RecordingAction",
                                        "undo Renamed: RecordingAction", "exec D: RecordingAction"}));
}

// The members were executed without the immediate flag and so were still waiting. Destroying the
// journal must not run them now; the innermost group goes first, hence B before A.
TEST_F(JournalTest, DestroyedWithOpenGroupsReleasesThemWithoutRunning) {
    auto j = makeRef<ActionJournal>();
    j->beginMultiple(String("Outer"), String());
    ASSERT_TRUE(j->execute(action("A")));
    j->beginMultiple(String("Inner"), String());
    ASSERT_TRUE(j->execute(action("B")));
    j = nullptr;
    EXPECT_EQ(calls, (CallLog{"free B", "free A"})); // released (AddressSanitizer checks nothing leaks)
}

TEST_F(JournalTest, ReferencesAreHandedOverOnEveryPath) {
    // Each path ends with the journal holding the only reference or none; a kept reference of ours shows
    // the count.
    auto kept = action("A");
    // Passed as a copy and not moved, so the test keeps one reference while the journal gets
    // another.
    ASSERT_TRUE(journal->execute(kept));
    // retain returns the new count, so the probe counts itself and has to be released again right
    // after. Here that makes 1 + 1 + 1 = 3.
    EXPECT_EQ(kept->retain(), 3); // ours, the undo stack's, this probe
    kept->release();
    ASSERT_TRUE(journal->undo());
    ASSERT_TRUE(journal->execute(action("B")));
    EXPECT_EQ(kept->retain(), 2); // the redo stack let go
    kept->release();

    auto failing = action("F");
    failing->succeeds = false;
    // Taken before the move below empties failing, so that the action outlives the failed execute
    // and can be counted.
    auto failingKept = failing;
    EXPECT_FALSE(journal->execute(std::move(failing)));
    // Our reference and the probe: the one handed to execute is gone although the action was never
    // recorded.
    EXPECT_EQ(failingKept->retain(), 2);
    failingKept->release();
}

// Recorded actions belong to one history and are not copied: the clone starts with an empty stack
// and an empty log.
TEST_F(JournalTest, CloneIsANewEmptyJournal) {
    ASSERT_TRUE(journal->execute(action("A")));
    ObjectRef<Object> copy = adoptRef(journal->clone());
    auto* clone = static_cast<ActionJournal*>(copy.get());
    EXPECT_FALSE(clone->canUndo());
    EXPECT_TRUE(clone->isEnabled());
    EXPECT_EQ(clone->getLog().countLines(), 0);
}

TEST_F(JournalTest, AnswersItsInterface) {
    IActionJournal* face = nullptr;
    ASSERT_EQ(journal->queryInterface(IActionJournal::iid, reinterpret_cast<void**>(&face)), kResultOk);
    // The reference from queryInterface is already counted, so it is adopted and released at the
    // end of the test.
    ObjectRef<IActionJournal> held = adoptRef(face);
    EXPECT_FALSE(held->canUndo());
}

// The journal reads the clocks itself on its hot paths. These run on the real tick source (the fixture above
// fakes it), where two steps usually fall within one tick of the coarse clocks.
class JournalClockTest : public ::testing::Test {
protected:
    CallLog calls;
    ObjectRef<ActionJournal> journal = makeRef<ActionJournal>();

    // The clock is static; put back here, it is restored even when a test ends early at a failed
    // ASSERT.
    ~JournalClockTest() override { ActionJournal::setClock(nullptr); }

    bool execute(const char* name) { return journal->execute(recording(&calls, name, String(name))); }
};

// The edit time of every step is the system ticks of that step, from the real clock and from a fake one
// installed, and removed again, between steps.
TEST_F(JournalClockTest, EditTimeIsTheSystemTicksOfEachStep) {
    struct Step {
        const char* what;
        std::function<bool()> run;
    };
    // Execute, undo and redo in this order can be repeated: each round leaves one more action on
    // the undo stack, so undo and redo always find something to work on.
    const Step steps[] = {
        {"execute", [this] { return execute("A"); }},
        {"undo", [this] { return journal->undo(); }},
        {"redo", [this] { return journal->redo(); }},
    };
    const auto realClockSteps = [&](const char* phase) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(phase) + ", " + step.what);
            // The exact tick of a step on the real clock cannot be known, so it is enclosed
            // between two readings. Both may be equal, which is why the comparisons allow
            // equality.
            const std::int64_t before = ZorvGetCoarseSystemTicks();
            ASSERT_TRUE(step.run());
            const std::int64_t after = ZorvGetCoarseSystemTicks();
            EXPECT_LE(before, journal->getLastEditTime());
            EXPECT_LE(journal->getLastEditTime(), after);
        }
    };
    realClockSteps("real clock");
    {
        // Replaces the tick source for this block only; at its end the real one is back, and the
        // last round checks that the journal follows.
        FakeClock fake(5000);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string("fake clock, ") + step.what);
            // Every step gets a tick of its own, so an edit time kept from the step before would
            // be noticed.
            fake.advance(7);
            ASSERT_TRUE(step.run());
            EXPECT_EQ(journal->getLastEditTime(), fake.now());
        }
    }
    realClockSteps("real clock again");
}

// A stamp comes from the clock in use at its step, also when the clock was replaced or put back within the
// same tick as the step before.
TEST_F(JournalClockTest, StampsComeFromTheClockInUseAtEachStep) {
    // Fields from the largest to the smallest, so that comparing the tuples compares the times.
    const auto key = [](const DateTime& t) {
        return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
    };
    // Like the edit time above, a stamp from the real clock can only be enclosed between a reading
    // before and one after.
    const auto stampedByRealClock = [&](const char* name) {
        const DateTime before = ZorvGetCoarseLocalTime();
        EXPECT_TRUE(execute(name));
        const DateTime after = ZorvGetCoarseLocalTime();
        const DateTime stamp = journal->peekUndo()->getTime();
        EXPECT_LE(key(before), key(stamp)) << name;
        EXPECT_LE(key(stamp), key(after)) << name;
    };
    const auto stampedByFixedClock = [&](const char* name) {
        EXPECT_TRUE(execute(name));
        EXPECT_EQ(journal->peekUndo()->getTime(), kStamp) << name;
    };
    // A few rounds: each puts the real clock back soon after a fixed stamp, most often within its tick.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        stampedByRealClock("A");
        ActionJournal::setClock(&fixedStamp);
        stampedByFixedClock("B");
        ActionJournal::setClock(nullptr);
        // This is the first step after the real clock came back. A journal that reused its last
        // reading because the tick had not changed would still give the fixed stamp here; D then
        // checks the step after the switch.
        stampedByRealClock("C");
        stampedByRealClock("D");
    }
}

/** The local time as a clock that moves with the fake ticks, a second per tick, so that a log line's time
    of day shows the tick it was read at. */
DateTime timeOfTicks() {
    // Tick 100, where the test below starts, gives 00:01:40: 100 / 60 = 1 minute and 100 % 60 = 40
    // seconds. The times repeat after 86400 ticks, far more than the test uses.
    const std::int64_t t = ZorvGetSystemTicks();
    return DateTime(2026, 12, 14, static_cast<std::int32_t>(t / 3600 % 24),
                    static_cast<std::int32_t>(t / 60 % 60), static_cast<std::int32_t>(t % 60));
}

/** A line as the log shows it, stamped with time. */
std::string lineAt(const DateTime& time, const char* text) {
    // Lets a log buffer do the formatting, so the expected lines follow its layout without
    // repeating it.
    LogLineBuffer probe;
    probe.addLine(text, time);
    return probe.getLines().front().str();
}

// On the fake clock every stamp is a reading at its step: the merge window's start (lastEditTime) before an
// action runs, the recorded action's time and its "exec " line after it ran, an undo's or redo's line and
// edit time at the step. Steps follow each other within one tick or several, also when the clock moves while
// an action runs, and when the journal's clock is replaced between steps.
TEST(JournalFakeClockTest, StampsEqualAReadingAtEachStep) {
    FakeClock clock(100);
    ActionJournal::setClock(&timeOfTicks);
    CallLog calls;
    auto journal = makeRef<ActionJournal>();
    std::vector<std::string> expected;
    const auto mergeable = [&](const char* name, std::int64_t runsFor) {
        auto made = recording(&calls, name, String(name));
        made->absorbs = true;
        // The clock moves while the action runs, which separates a reading taken before the run
        // from one taken after it.
        made->onExecute = [&clock, runsFor] { clock.advance(runsFor); };
        return made;
    };
    struct Step {
        const char* what;
        std::int64_t gap;     // ticks since the step before
        std::int64_t runsFor; // ticks the action's own change takes
        enum Kind { kExecute, kMerge, kFail, kUndo, kRedo, kFixedClock } kind;
    };
    // From tick 100, the first two actions run at 105 and the merges at 105 and 106. The gap of
    // 700 to tick 806 is needed because the top action absorbs by then and would take the next one
    // within 500. That next action ends at 809, the failing one at 811, the undos come at 811 and
    // 812, and the second redo at 4412.
    const Step steps[] = {
        {"execute", 5, 0, Step::kExecute},
        {"execute within the same tick", 0, 0, Step::kExecute},
        {"merge within the same tick", 0, 0, Step::kMerge},
        {"merge a tick later", 1, 0, Step::kMerge},
        {"execute that runs for 3 ticks", 700, 3, Step::kExecute},
        {"failing execute that runs for 2 ticks", 0, 2, Step::kFail},
        {"undo", 0, 0, Step::kUndo},
        {"undo a tick later", 1, 0, Step::kUndo},
        {"redo within the same tick", 0, 0, Step::kRedo},
        {"redo far later", 3600, 0, Step::kRedo},
        {"execute with the journal's clock replaced", 0, 0, Step::kFixedClock},
        {"execute with it back within the same tick", 0, 0, Step::kExecute},
        {"undo within the same tick", 0, 0, Step::kUndo},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clock.advance(step.gap);
        // Read after the gap and before the step, so these are the values a reading at the start
        // of the step must give.
        const std::int64_t before = clock.now();
        const DateTime timeBefore = timeOfTicks();
        const std::string name = "N" + std::to_string(n++);
        switch (step.kind) {
        case Step::kExecute:
        case Step::kFail: {
            auto a = mergeable(name.c_str(), step.runsFor);
            // Turned off again so that this action, once on top, refuses the ones that follow and
            // each execute makes a step of its own.
            a->absorbs = false;
            a->succeeds = step.kind == Step::kExecute;
            EXPECT_EQ(journal->execute(std::move(a)), step.kind == Step::kExecute);
            const DateTime after = timeOfTicks();
            if (step.kind == Step::kExecute) {
                // For the action that runs from tick 806 to 809 the edit time is 806, while its
                // stamp and its log line show 809.
                EXPECT_EQ(journal->getLastEditTime(), before);
                EXPECT_EQ(journal->peekUndo()->getTime(), after);
                expected.push_back(lineAt(after, ("exec " + name + ": RecordingAction").c_str()));
            } else {
                expected.push_back(lineAt(after, ("ignr " + name + ": RecordingAction").c_str()));
            }
            break;
        }
        case Step::kMerge: {
            // The action on top was recorded as one that does not absorb. Both the flag and the
            // action's own answer have to be changed for the merge to happen.
            journal->peekUndo()->setFlag(Action::kNotMergeable, false);
            static_cast<RecordingAction*>(journal->peekUndo())->absorbs = true;
            const std::int32_t kept = journal->countUndo();
            ASSERT_TRUE(journal->execute(mergeable(name.c_str(), step.runsFor)));
            EXPECT_EQ(journal->countUndo(), kept);
            EXPECT_EQ(journal->getLastEditTime(), before);
            // The absorbed action is not run, so there is no later reading: its line carries the
            // time at the start of the step.
            expected.push_back(lineAt(timeBefore, ("mrge " + name + ": RecordingAction").c_str()));
            break;
        }
        case Step::kUndo:
        case Step::kRedo: {
            // Fetched before the step, because the action then moves to the other stack and would
            // no longer be on top of this one.
            Action* top = step.kind == Step::kUndo ? journal->peekUndo() : journal->peekRedo();
            ASSERT_NE(top, nullptr);
            const std::string line = std::string(step.kind == Step::kUndo ? "undo " : "redo ") +
                                     top->getTitle().toUTF8() + ": RecordingAction";
            ASSERT_TRUE(step.kind == Step::kUndo ? journal->undo() : journal->redo());
            EXPECT_EQ(journal->getLastEditTime(), before);
            expected.push_back(lineAt(timeBefore, line.c_str()));
            break;
        }
        case Step::kFixedClock: {
            ActionJournal::setClock(&fixedStamp);
            ASSERT_TRUE(journal->execute(recording(&calls, name, String(name.c_str()))));
            EXPECT_EQ(journal->peekUndo()->getTime(), kStamp);
            // The log line takes the journal's clock too, so the replaced clock shows in the line
            // as well as in the action's stamp.
            expected.push_back(lineAt(kStamp, ("exec " + name + ": RecordingAction").c_str()));
            // Put back without moving the ticks: the next step runs in the same tick and must not
            // reuse the fixed stamp.
            ActionJournal::setClock(&timeOfTicks);
            break;
        }
        }
        std::vector<std::string> lines;
        for (const MutableCString& line : journal->getLog().getLines())
            lines.push_back(line.str());
        // Compares the whole log after every step, so earlier lines may not change later. The 13
        // steps stay below the log's 30 lines, so none drops out.
        EXPECT_EQ(lines, expected);
    }
    ActionJournal::setClock(nullptr);
}

} // namespace
} // namespace tz
