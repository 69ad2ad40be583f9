/*
 * Drives trees of actions through execute, undo, redo, merge and clone and checks the order of
 * calls, the members left over, the texts and the progress values. Recording actions write each
 * call into a log that the test owns, so the log has to be declared before the tree: a member
 * still writes "free" into it when the tree goes. Table tests build their objects anew for each
 * case, apart from the progress test, which runs execute, undo and redo in turn on one tree. The
 * last part makes actions of many sizes, releases them, also on another thread, and checks that
 * their bytes stay intact.
 */
#include "framework/application/actions/Action.h"

#include "foundation/objects/core/ClassDescription.h"
#include "framework/application/actions/tests/ActionTesting.h"
#include "platform/base/Sanitizers.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tz {

namespace test {
// The two recording classes have no constructor that works without a log and a name, which fits
// the abstract form. DerivedGroup needs no arguments and takes the plain one.
DEFINE_CLASS_ABSTRACT(RecordingAction, Action, "RecordingAction");
DEFINE_CLASS_ABSTRACT(OtherRecordingAction, RecordingAction, "OtherRecordingAction");
DEFINE_CLASS(DerivedGroup, MultiAction, "DerivedGroup");
} // namespace test

namespace {

using test::CallLog;
using test::recording;

/** root(r) holding a, g(b, c) and d, all recording into log. */
ObjectRef<Action> sampleTree(CallLog& log) {
    auto root = recording(&log, "r");
    root->addSubAction(recording(&log, "a"));
    auto g = recording(&log, "g");
    g->addSubAction(recording(&log, "b"));
    g->addSubAction(recording(&log, "c"));
    // g gets its own members first: after the move this local reference no longer holds it.
    root->addSubAction(std::move(g));
    root->addSubAction(recording(&log, "d"));
    return root;
}

// Undo and redo run here on a tree that was never executed, as each case gets a new one, and they
// still answer true and visit every member. Undo is the exact mirror of execute: r a g b c d
// becomes d c b g a r, so a group's own change goes last, after its members.
TEST(ActionTest, TreeRunsInItsOrder) {
    struct Case {
        const char* what;
        std::function<void(Action&)> run;
        CallLog expected;
    };
    const Case cases[] = {
        {"execute own change then members first to last",
         [](Action& a) {
             ActionProgress p;
             EXPECT_TRUE(a.execute(p));
         },
         {"exec r", "exec a", "exec g", "exec b", "exec c", "exec d"}},
        {"undo members last to first then own change",
         [](Action& a) {
             ActionProgress p;
             EXPECT_TRUE(a.undo(p));
         },
         {"undo d", "undo c", "undo b", "undo g", "undo a", "undo r"}},
        {"redo own change then members first to last",
         [](Action& a) {
             ActionProgress p;
             EXPECT_TRUE(a.redo(p));
         },
         {"redo r", "redo a", "redo g", "redo b", "redo c", "redo d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallLog log;
        auto tree = sampleTree(log);
        c.run(*tree);
        // Compared while the tree is still alive; its end would append one "free" entry for each
        // of the six actions.
        EXPECT_EQ(log, c.expected);
    }
}

// The flag set by the first execute makes the second one answer true without reaching any
// executeSelf. As undo does not clear the flag, execute after an undo would change nothing either:
// redo is the way forward again.
TEST(ActionTest, ExecutedActionAnswersTrueAndCallsNothing) {
    CallLog log;
    auto tree = sampleTree(log);
    ActionProgress p;
    ASSERT_TRUE(tree->execute(p));
    EXPECT_TRUE(tree->isExecuted());
    log.clear();
    EXPECT_TRUE(tree->execute(p));
    EXPECT_TRUE(log.empty());
    // Undo and redo leave the flag alone.
    EXPECT_TRUE(tree->undo(p));
    EXPECT_TRUE(tree->isExecuted());
}

// The versions of undoSelf and redoSelf in Action simply run executeSelf again, which suits a
// change that is its own inverse. Toggle names Action explicitly to get past whatever MultiAction
// supplies. The counter shows it: 1 after execute, 2 after undo, 3 after redo.
TEST(ActionTest, BaseUndoAndRedoRepeatTheChange) {
    struct Toggle : MultiAction {
        int runs = 0;
        bool executeSelf() override { return ++runs > 0; }
        bool undoSelf() override { return Action::undoSelf(); }
        bool redoSelf() override { return Action::redoSelf(); }
    };
    auto toggle = makeRef<Toggle>();
    ActionProgress p;
    EXPECT_TRUE(toggle->execute(p));
    EXPECT_TRUE(toggle->undo(p));
    EXPECT_TRUE(toggle->redo(p));
    EXPECT_EQ(toggle->runs, 3);
}

// Execute answers true when the action's own change or at least one member succeeds. A member that
// fails is removed and released during the run, so a later undo no longer meets it. With own
// change false and members true, false, true the answer is true, two members stay and "free m1" is
// in the log.
TEST(ActionTest, FailingMembersAreDroppedForGood) {
    struct Case {
        const char* what;
        bool ownSucceeds;
        std::vector<bool> members;
        bool expected;
        std::int32_t membersLeft;
    };
    const Case cases[] = {
        {"one member fails", false, {true, false, true}, true, 2},
        {"every member fails", false, {false, false}, false, 0},
        {"own change alone succeeds", true, {false}, true, 0},
        {"no members and own change fails", false, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallLog log;
        auto root = recording(&log, "r");
        root->succeeds = c.ownSucceeds;
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            auto member = recording(&log, "m" + std::to_string(i));
            member->succeeds = c.members[i];
            // From here on root is the only holder, so a member dropped by root is destroyed at
            // once and logs its "free" entry.
            root->addSubAction(std::move(member));
        }
        ActionProgress p;
        EXPECT_EQ(root->execute(p), c.expected);
        EXPECT_EQ(root->isExecuted(), c.expected);
        EXPECT_EQ(root->getSubActions().count(), c.membersLeft);
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            const std::string freed = "free m" + std::to_string(i);
            // Counted while root is alive: a member that stayed has not logged its end, and a
            // dropped one must have done so exactly once.
            EXPECT_EQ(std::count(log.begin(), log.end(), freed), c.members[i] ? 0 : 1) << freed;
        }
    }
}

// A group without members has nothing that could succeed, so execute answers false, while undo and
// redo answer true. It counts as one leaf, not zero, which keeps a progress total taken from it
// usable as a divisor. Two empty groups may merge by canMerge, yet merge itself answers false.
TEST(ActionTest, EmptyMultiAction) {
    auto group = makeRef<MultiAction>();
    ActionProgress p;
    EXPECT_FALSE(group->execute(p));
    EXPECT_EQ(group->countLeaves(), 1);
    EXPECT_TRUE(group->canMerge());
    auto other = makeRef<MultiAction>();
    EXPECT_FALSE(group->merge(*other));
    EXPECT_EQ(group->getFlags(), std::uint32_t(Action::kMultiple));
    EXPECT_TRUE(group->undo(p));
    EXPECT_TRUE(group->redo(p));
}

TEST(ActionTest, NewActionIsUnstampedAndEmpty) {
    // A null log is allowed: the recording action then checks the pointer and writes nothing.
    auto action = recording(nullptr, "x", String("Title"));
    // The first day of 1900 marks an action that no one has given a time yet.
    EXPECT_EQ(action->getTime(), DateTime(1900, 1, 1));
    EXPECT_EQ(action->getFlags(), 0u);
    EXPECT_TRUE(action->getDescription().isEmpty());
    EXPECT_EQ(action->countLeaves(), 1);
    EXPECT_FALSE(action->queryExtension());
    EXPECT_EQ(action->getExtensionObject(), nullptr);
    EXPECT_EQ(action->createExtensionObject(), nullptr);
}

// The total comes from the leaves, but each member reached, group or leaf, is one step; the root
// is none. The fraction is shown before its step is counted, so the five steps give 0/3, 1/3, 2/3,
// 3/3 and 4/3, the last one cut to 1. H and z have no title and therefore show no text.
TEST(ActionTest, ProgressStepsPerMemberAtEveryDepthAndClampsTheFraction) {
    // G(x, H(I(y, z))): three leaves but five steps (x, H, I, y, z).
    CallLog log;
    auto g = makeRef<MultiAction>(String("G"));
    g->addSubAction(recording(&log, "x", String("X")));
    auto h = makeRef<MultiAction>();
    auto i = makeRef<MultiAction>(String("I"));
    i->addSubAction(recording(&log, "y", String("Y")));
    i->addSubAction(recording(&log, "z"));
    h->addSubAction(std::move(i));
    g->addSubAction(std::move(h));
    EXPECT_EQ(g->countLeaves(), 3);

    struct Case {
        const char* what;
        bool (Action::*run)(ActionProgress&);
        std::vector<std::string> texts;
    };
    // Execute may stand in this table only once: the tree is shared by the cases, and an executed
    // tree answers without visiting its members. Undo goes through H, I, z, y and then x, hence
    // the texts I, Y, X.
    const Case cases[] = {
        {"execute", &Action::execute, {"text X", "text I", "text Y"}},
        {"undo", &Action::undo, {"text I", "text Y", "text X"}},
        {"redo", &Action::redo, {"text X", "text I", "text Y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto indicator = makeRef<test::FakeIndicator>();
        // Each run gets its own counter starting at 0; one carried over from the run before would
        // start at 5 and show 1.0 throughout.
        ActionProgress progress{indicator.get(), g->countLeaves(), 0};
        (void)(g.get()->*c.run)(progress);
        EXPECT_EQ(progress.current, 5); // steps are counted unclamped
        EXPECT_EQ(indicator->fractions, (std::vector<double>{0.0, 1.0 / 3, 2.0 / 3, 1.0, 1.0})); // not 4/3
        std::vector<std::string> texts;
        // Looks for the prefix only, which leaves out the "progress" entries written between the
        // texts.
        for (const std::string& call : indicator->calls)
            if (call.rfind("text ", 0) == 0) texts.push_back(call);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(ActionTest, FractionNeverPassesOne) {
    // Five levels of single groups over one leaf: one leaf, five steps.
    ObjectRef<Action> tree = recording(nullptr, "leaf");
    // Each round wraps the tree so far into a new group. The outermost group is nobody's member,
    // so the steps are the four inner groups and the leaf. With a total of 1 the raw fractions
    // would be 0, 1, 2, 3 and 4.
    for (int level = 0; level < 5; ++level) {
        auto group = makeRef<MultiAction>();
        group->addSubAction(std::move(tree));
        tree = std::move(group);
    }
    auto indicator = makeRef<test::FakeIndicator>();
    ActionProgress progress{indicator.get(), tree->countLeaves(), 0};
    ASSERT_TRUE(tree->execute(progress));
    ASSERT_EQ(indicator->fractions.size(), 5u);
    for (double fraction : indicator->fractions) {
        EXPECT_GE(fraction, 0.0);
        EXPECT_LE(fraction, 1.0);
    }
}

// The kNotMergeable flag is decisive on a leaf and on a group alike, whatever the group holds.
// Without it a group merges when all of its members can, and a plain action only when it has no
// members.
TEST(ActionTest, CanMergeInItsOrder) {
    struct Case {
        const char* what;
        std::function<ObjectRef<Action>()> make;
        bool expected;
    };
    const auto mergeableLeaf = [] { return recording(nullptr, "m"); };
    const Case cases[] = {
        {"leaf", [&] { return ObjectRef<Action>(mergeableLeaf()); }, true},
        {"not mergeable leaf",
         [&] {
             ObjectRef<Action> a = mergeableLeaf();
             a->setFlag(Action::kNotMergeable);
             return a;
         },
         false},
        {"plain action with members",
         [&] {
             ObjectRef<Action> a = mergeableLeaf();
             a->addSubAction(mergeableLeaf());
             return a;
         },
         false},
        {"group of mergeable members",
         [&] {
             ObjectRef<Action> a = makeRef<MultiAction>();
             a->addSubAction(mergeableLeaf());
             a->addSubAction(mergeableLeaf());
             return a;
         },
         true},
        {"group with one member that does not merge",
         [&] {
             ObjectRef<Action> a = makeRef<MultiAction>();
             a->addSubAction(mergeableLeaf());
             ObjectRef<Action> b = mergeableLeaf();
             b->setFlag(Action::kNotMergeable);
             a->addSubAction(std::move(b));
             return a;
         },
         false},
        {"not mergeable group whatever its members",
         [&] {
             ObjectRef<Action> a = makeRef<MultiAction>();
             a->addSubAction(mergeableLeaf());
             a->setFlag(Action::kNotMergeable);
             return a;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary reference from make lives until the whole expression is done, so the
        // action is still there while canMerge runs.
        EXPECT_EQ(c.make()->canMerge(), c.expected);
    }
}

/** A group of recording members named by names, the members absorbing as absorbs says. */
ObjectRef<MultiAction> groupOf(CallLog& log, const String& title,
                               std::vector<std::pair<std::string, bool>> members, bool derived = false) {
    // The derived branch is converted by hand because both branches of the conditional need one
    // common type.
    ObjectRef<MultiAction> group =
        derived ? ObjectRef<MultiAction>(makeRef<test::DerivedGroup>(title)) : makeRef<MultiAction>(title);
    for (auto& [name, absorbs] : members) {
        auto member = recording(&log, name);
        // Only the receiving member's setting counts in a merge. That of the other side is never
        // asked, which is why the tables can leave it false for "theirs".
        member->absorbs = absorbs;
        group->addSubAction(std::move(member));
    }
    return group;
}

// The cast is unchecked, so this is only for groups whose members are all recording actions, such
// as those groupOf makes.
std::vector<std::string> memberNames(const Action& action) {
    std::vector<std::string> names;
    for (Object* member : action.getSubActions())
        names.push_back(static_cast<test::RecordingAction*>(member)->getName());
    return names;
}

// Groups merge only with the exact same class, the same title and the same number of members; then
// the members are paired by position. A refusal in the first pair ends the merge with false and
// leaves the group as it was. A refusal in a later pair appends the other's member instead and the
// merge still answers true: a takes c, b refuses d, and the result is a, b, d.
TEST(ActionTest, MergeOfGroups) {
    struct Case {
        const char* what;
        String otherTitle;
        std::vector<std::pair<std::string, bool>> mine;
        std::vector<std::pair<std::string, bool>> theirs;
        bool otherDerived;
        bool expected;
        std::vector<std::string> membersAfter;
    };
    const Case cases[] = {
        {"every member absorbs",
         String("T"),
         {{"a", true}, {"b", true}},
         {{"c", false}, {"d", false}},
         false,
         true,
         {"a", "b"}},
        {"a later refusal appends the other's member",
         String("T"),
         {{"a", true}, {"b", false}},
         {{"c", false}, {"d", false}},
         false,
         true,
         {"a", "b", "d"}},
        {"a refusal at the first member ends it",
         String("T"),
         {{"a", false}, {"b", true}},
         {{"c", false}, {"d", false}},
         false,
         false,
         {"a", "b"}},
        {"titles differ", String("U"), {{"a", true}}, {{"c", false}}, false, false, {"a"}},
        {"member counts differ",
         String("T"),
         {{"a", true}},
         {{"c", false}, {"d", false}},
         false,
         false,
         {"a"}},
        {"derived class is not the same class",
         String("T"),
         {{"a", true}},
         {{"c", false}},
         true,
         false,
         {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallLog log;
        auto mine = groupOf(log, String("T"), c.mine);
        auto theirs = groupOf(log, c.otherTitle, c.theirs, c.otherDerived);
        EXPECT_EQ(mine->merge(*theirs), c.expected);
        EXPECT_EQ(memberNames(*mine), c.membersAfter);
    }
}

// A group that is already executed has to bring an appended member to the same state, so d runs
// during the merge. c was absorbed by a and is not run by itself.
TEST(ActionTest, MergeIntoExecutedGroupExecutesTheAppendedMember) {
    CallLog log;
    auto mine = groupOf(log, String(), {{"a", true}, {"b", false}});
    ActionProgress p;
    ASSERT_TRUE(mine->execute(p));
    auto theirs = groupOf(log, String(), {{"c", false}, {"d", false}});
    log.clear();
    ASSERT_TRUE(mine->merge(*theirs));
    // Compared before theirs is released, since the end of its members may add further entries.
    EXPECT_EQ(log, (CallLog{"merge a<-c", "exec d"}));
    theirs = nullptr; // d stays alive in mine
    EXPECT_EQ(memberNames(*mine), (std::vector<std::string>{"a", "b", "d"}));
}

// A text is skipped when it equals the one taken just before, so A, A, B gives "A, B" while A, B,
// A stays whole. Four texts are the limit and only a fifth brings the dots: four members show no
// dots at all.
TEST(ActionTest, DescriptionJoinsAtMostFourMembers) {
    struct Case {
        const char* what;
        std::vector<const char*> members;
        const char* expected;
    };
    const Case cases[] = {
        {"consecutive repeats skipped and a fifth elided", {"A", "A", "B", "C", "D", "E"}, "A, B, C, D, ..."},
        {"repeats apart are kept", {"A", "B", "A"}, "A, B, A"},
        {"exactly four", {"A", "B", "C", "D"}, "A, B, C, D"},
        {"empty descriptions skipped", {"", "A", "", "B"}, "A, B"},
        {"none", {"", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto group = makeRef<MultiAction>();
        for (const char* text : c.members) {
            auto member = recording(nullptr, "m");
            member->setDescription(String(text));
            group->addSubAction(std::move(member));
        }
        EXPECT_EQ(group->getDescription().toUTF8(), c.expected);
    }
}

// The limits and the skipping of repeats work across levels: the inner group contributes "Move,
// Delete" from its three members, and "Paste" follows from the outer one.
TEST(ActionTest, DescriptionIsBuiltThroughNestedGroups) {
    auto outer = makeRef<MultiAction>();
    auto inner = makeRef<MultiAction>();
    for (const char* text : {"Move", "Move", "Delete"}) {
        auto member = recording(nullptr, "m");
        member->setDescription(String(text));
        inner->addSubAction(std::move(member));
    }
    outer->addSubAction(std::move(inner));
    auto last = recording(nullptr, "m");
    last->setDescription(String("Paste"));
    outer->addSubAction(std::move(last));
    EXPECT_EQ(outer->getDescription().toUTF8(), "Move, Delete, Paste");
}

// The search goes first to last. In the group, y has no title, so the untitled inner group is
// searched next and its "Deep" wins over "Later". The plain action passes the untitled inner group
// over and takes "Later".
TEST(ActionTest, FillTitleDescendsThroughGroupsOnly) {
    // A group descends into an untitled member group; a plain action takes only direct titles.
    auto inner = makeRef<MultiAction>();
    inner->addSubAction(recording(nullptr, "x", String("Deep")));
    auto group = makeRef<MultiAction>();
    group->addSubAction(recording(nullptr, "y"));
    group->addSubAction(std::move(inner));
    group->addSubAction(recording(nullptr, "z", String("Later")));
    group->fillTitleFromSubActions();
    EXPECT_EQ(group->getTitle().toUTF8(), "Deep");

    auto plain = recording(nullptr, "p");
    auto plainInner = makeRef<MultiAction>();
    plainInner->addSubAction(recording(nullptr, "x", String("Deep")));
    plain->addSubAction(std::move(plainInner));
    plain->addSubAction(recording(nullptr, "z", String("Later")));
    plain->fillTitleFromSubActions();
    EXPECT_EQ(plain->getTitle().toUTF8(), "Later");
}

TEST(ActionTest, ClassRecords) {
    // Has to come before the lookups below, which find only registered classes. Action itself is
    // abstract: it has a description but cannot be found by name.
    registerActionClasses();
    EXPECT_EQ(ClassList::instance().findByName("Action"), nullptr);
    EXPECT_TRUE(Action::typeInfo.getFlags() & ClassDescription::kAbstract);

    const ClassDescription* multi = ClassList::instance().findByName("MultiAction");
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->getClassNamespace(), nullptr);
    EXPECT_EQ(multi->getParent(), &Action::typeInfo);
    // The created object comes with one reference for the caller, which adoptRef takes over
    // without adding another.
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("MultiAction"));
    ASSERT_NE(made, nullptr);
    auto* group = static_cast<MultiAction*>(made.get());
    EXPECT_TRUE(group->isClass(MultiAction::typeInfo));
    EXPECT_TRUE(group->getTitle().isEmpty());
    EXPECT_EQ(group->getFlags(), std::uint32_t(Action::kMultiple));

    ObjectRef<Object> point = adoptRef(ClassList::instance().createObject("RestorePointAction"));
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(point->isClass(RestorePointAction::typeInfo));
}

/** A recording leaf with a copy of its own, which records under the name followed by "'". */
class CopiedRecordingAction : public test::RecordingAction {
public:
    CopiedRecordingAction(CallLog* log, const std::string& name) : RecordingAction(log, name), log(log) {}
    // The new object's first reference goes to the caller. The added mark, a becoming a', lets the
    // log tell whether the copy or the original was called.
    Object* clone() const override { return new CopiedRecordingAction(log, getName() + "'"); }

private:
    // Kept a second time because the base class holds its own pointer privately and clone needs it
    // for the copy.
    CallLog* log;
};

TEST(ActionTest, CloneCopiesFieldsAndClonesMembers) {
    test::CallLog log;
    auto group = makeRef<MultiAction>(String("G"));
    group->setDescription(String("D"));
    group->addSubAction(makeRef<RestorePointAction>(String("R")));
    // Without a copy of its own a member clones into a plain object, which the copy cannot run.
    group->addSubAction(makeRef<test::RecordingAction>(&log, "uncopied"));
    group->addSubAction(makeRef<CopiedRecordingAction>(&log, "a"));
    ActionProgress p;
    ASSERT_TRUE(group->execute(p));
    group->setTime(DateTime(2026, 5, 4, 3, 2, 1, 9));
    ObjectRef<Object> copy = adoptRef(group->clone());
    auto* clone = static_cast<MultiAction*>(copy.get());
    EXPECT_TRUE(clone->isClass(MultiAction::typeInfo));
    EXPECT_EQ(clone->getTitle().toUTF8(), "G");
    EXPECT_EQ(clone->getDescription().toUTF8(), "D");
    EXPECT_EQ(clone->getFlags(), group->getFlags());
    EXPECT_EQ(clone->getTime(), group->getTime());
    // Two of three: the restore point and "a" are there, "uncopied" is left out.
    ASSERT_EQ(clone->getSubActions().count(), 2);
    EXPECT_NE(clone->subActionAt(0), group->subActionAt(0));
    EXPECT_EQ(clone->subActionAt(0)->getTitle().toUTF8(), "R");
    log.clear();
    clone->undo(p);
    // The restore point writes no log entry, so a single line is all an undo of the copy may
    // produce. An entry "undo a" would mean that the copy shares the original's member.
    EXPECT_EQ(log, CallLog{"undo a'"}) << "the copy undoes its own clones only";
}

TEST(ActionTest, TextsSetLaterBelongToEachCopy) {
    // Title and description of a leaf are made only when set: setting, replacing and copying keep each
    // copy's own.
    auto plain = makeRef<RestorePointAction>();
    EXPECT_TRUE(plain->getTitle().isEmpty());
    // Taken before any text is set, to show at the end that texts given to the original later do
    // not reach an earlier copy.
    ObjectRef<Object> untitled = adoptRef(plain->clone());
    plain->setTitle(String("First"));
    plain->setTitle(String("Second"));
    plain->setDescription(String("About"));
    ObjectRef<Object> titled = adoptRef(plain->clone());
    auto* copy = static_cast<Action*>(titled.get());
    copy->setTitle(String("Copy"));
    // Clearing the text on the copy must leave "About" in place on the original.
    copy->setDescription(String());
    EXPECT_EQ(plain->getTitle().toUTF8(), "Second");
    EXPECT_EQ(plain->getDescription().toUTF8(), "About");
    EXPECT_EQ(copy->getTitle().toUTF8(), "Copy");
    EXPECT_TRUE(copy->getDescription().isEmpty());
    EXPECT_TRUE(static_cast<Action*>(untitled.get())->getTitle().isEmpty());
    EXPECT_TRUE(static_cast<Action*>(untitled.get())->getDescription().isEmpty());
}

TEST(ActionTest, RestorePointChangesNothingAndClonesItsState) {
    auto point = makeRef<RestorePointAction>();
    ActionProgress p;
    EXPECT_TRUE(point->execute(p));
    EXPECT_TRUE(point->undo(p));
    EXPECT_TRUE(point->redo(p));
    // Both 32-bit halves hold different digits, so a copy that kept only one of them would be
    // noticed.
    point->setWord(0x1122334455667788ull);
    // The stack owns its items, so detach hands it the reference instead of releasing it at the
    // end of the line.
    point->getStack().add(makeRef<RestorePointAction>(String("inner")).detach());
    ObjectRef<Object> copy = adoptRef(point->clone());
    auto* clone = static_cast<RestorePointAction*>(copy.get());
    EXPECT_EQ(clone->getWord(), 0x1122334455667788ull);
    ASSERT_EQ(clone->getStack().count(), 1);
    EXPECT_NE(clone->getStack().at(0), point->getStack().at(0));
    EXPECT_TRUE(clone->getStack().ownsItems());
}

// The constructor calls beginChange and the destructor endChange with the same kind, once each. A
// null target is accepted and nothing is called.
TEST(ActionTest, ChangeScopeBracketsOnce) {
    struct Target : IChangeTarget {
        virtual ~Target() = default;
        CallLog calls;
        void beginChange(std::int32_t kind) override { calls.push_back("begin " + std::to_string(kind)); }
        void endChange(std::int32_t kind) override { calls.push_back("end " + std::to_string(kind)); }
    } target;
    {
        ChangeScope scope(&target, 2);
        EXPECT_EQ(target.calls, (CallLog{"begin 2"}));
    }
    EXPECT_EQ(target.calls, (CallLog{"begin 2", "end 2"}));
    { ChangeScope none(nullptr, 0); }
}

TEST(ActionTest, ProgressIndicatorComesFromThePlugInManager) {
    // Removes any factory registered earlier in the process, so that the first check really runs
    // without one: the answer is then null, not a failure.
    ZorvGetPlugInManager().unregisterFactory(kProgressIndicatorClass);
    EXPECT_EQ(createProgressIndicator(), nullptr);

    CallLog calls;
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(kProgressIndicatorClass, [&calls] {
        return static_cast<IUnknown*>(static_cast<IProgressIndicator*>(new test::FakeIndicator(&calls)));
    }));
    ObjectRef<IProgressIndicator> indicator = createProgressIndicator();
    ASSERT_NE(indicator, nullptr);
    // Takes the reference itself, not a copy: it calls endProgress and then sets the caller's
    // reference to null, which makes the second call below harmless.
    finishProgress(indicator);
    EXPECT_EQ(indicator, nullptr);
    EXPECT_EQ(calls, (CallLog{"end"}));
    finishProgress(indicator); // nothing held: nothing to do
    // The factory refers to the local call list, so it must not stay registered after this test.
    ZorvGetPlugInManager().unregisterFactory(kProgressIndicatorClass);
}

/** A leaf carrying n bytes of its own, written when made and checked when it goes. */
template <std::size_t n>
class PaddedAction : public Action {
public:
    explicit PaddedAction(unsigned char fill) : fill(fill) { std::memset(payload, fill, n); }
    // A byte that differs here means that another object wrote into this block while the action
    // was alive.
    ~PaddedAction() override {
        for (unsigned char byte : payload)
            EXPECT_EQ(byte, fill);
    }
    bool executeSelf() override { return true; }

private:
    unsigned char fill;
    unsigned char payload[n];
};

/** Makes one action of the i-th size. */
ObjectRef<Action> paddedAction(std::size_t i, unsigned char fill) {
    switch (i) {
    case 0:
        return makeRef<PaddedAction<1>>(fill);
    case 1:
        return makeRef<PaddedAction<8>>(fill);
    case 2:
        return makeRef<PaddedAction<12>>(fill);
    case 3:
        return makeRef<PaddedAction<24>>(fill);
    case 4:
        return makeRef<PaddedAction<40>>(fill);
    case 5:
        return makeRef<PaddedAction<150>>(fill);
    default:
        return makeRef<PaddedAction<400>>(fill); // larger than any kept block
    }
}
// The six numbered cases of paddedAction plus its default. A size added there is reached by the
// loops only when this number grows with it.
constexpr std::size_t kPaddedSizes = 7;

TEST(ActionTest, FreedBlocksServeActionsOfEverySize) {
    // Every size after every other, so that a freed block is handed to each neighbour of its size: each
    // action fills all of its bytes, which the sanitizer checks against the block it got.
    for (std::size_t first = 0; first < kPaddedSizes; ++first) {
        // All 49 ordered pairs, a size after itself included. The list is declared after the
        // trace, so byte checks in the destructors at the end of a round still name the pair they
        // belong to.
        for (std::size_t second = 0; second < kPaddedSizes; ++second) {
            SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
            std::vector<ObjectRef<Action>> held;
            for (int i = 0; i < 3; ++i)
                held.push_back(paddedAction(first, static_cast<unsigned char>(0x10 + i)));
            // Gives back three blocks of the first size directly before three of the second size
            // are asked for.
            held.clear();
            // Each of the three gets its own fill value; with equal values, overlapping blocks
            // would go unnoticed.
            for (int i = 0; i < 3; ++i)
                held.push_back(paddedAction(second, static_cast<unsigned char>(0x20 + i)));
            // Two alive at once never share a block.
            EXPECT_NE(held[0].get(), held[1].get());
        }
    }
}

TEST(ActionTest, ActionsReleasedOnAnotherThreadLeaveNothingBehind) {
    // The leak checker sees whatever a finished thread kept for reuse.
    std::vector<ObjectRef<Action>> made;
    for (std::size_t i = 0; i < 200; ++i)
        made.push_back(paddedAction(i % kPaddedSizes, 0x5A));
    std::thread releaser([&made] {
        made.clear();
        // Made and released again on this thread, after its cache holds blocks.
        for (std::size_t i = 0; i < 50; ++i)
            (void)paddedAction(i % kPaddedSizes, 0x33);
    });
    // The thread works on this function's list by reference, so nothing here may touch the list
    // before the join. The thread's own thread-local objects are destroyed by the time it returns.
    releaser.join();
    EXPECT_TRUE(made.empty());
    // Blocks made there and freed here mix with this thread's own.
    EXPECT_NE(paddedAction(1, 0x44), nullptr);
}

#if defined(TZ_ADDRESS_SANITIZER)
// The threadsafe style runs the test program anew for the child instead of continuing in a forked
// copy, which matters in a process where other tests start threads.
TEST(ActionDeathTest, UseOfAReleasedActionIsStillReported) {
    // A released action's block waits for reuse; it stays out of bounds meanwhile.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The release drops the only reference, so the read that follows hits a dead block. Which of
    // the two reports appears depends on whether the block is kept for reuse or has gone back to
    // the heap.
    EXPECT_DEATH(
        {
            Action* action = makeRef<PaddedAction<8>>(0x11).detach();
            action->release();
            std::printf("%u\n", action->getFlags());
        },
        "use-after-poison|use-after-free");
}
#endif

} // namespace
} // namespace tz
