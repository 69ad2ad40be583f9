/*
 * Exercises the event actions on a small list of notes whose pitches serve as names, so the order
 * can be compared as a row of numbers. The fixture builds the list and binds actions to it.
 * Actions are run directly, or through a journal where merging matters. The checks cover order,
 * changed range, change scopes, notifications and reference counts, as well as edits that must be
 * refused without a trace.
 */
#include "music/model/actions/EventActions.h"

#include "foundation/objects/core/ClassDescription.h"
#include "framework/application/actions/ActionJournal.h"
#include "music/model/events/MidiEvents.h"
#include "music/model/events/SymbolicControlEvent.h"
#include "platform/system/core/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A list of note events with the given starts and pitches (pitch tells them apart). */
class EventListFixture : public ::testing::Test {
protected:
    ObjectRef<TimeEventList> list = makeRef<TimeEventList>();

    // The list takes over the reference that new gives, so the returned pointer is valid only
    // while the list holds the note.
    NoteEvent* add(double start, std::int32_t pitch, double length = 1) {
        auto* note = new NoteEvent;
        note->setStart(start);
        note->setPitch(pitch);
        note->setLength(length);
        EXPECT_TRUE(list->addEvent(note));
        return note;
    }
    /** The pitches in list order. */
    std::vector<std::int32_t> order() const {
        std::vector<std::int32_t> pitches;
        for (TimeEvent* e = list->getFirst(); e; e = e->getNextEvent())
            pitches.push_back(static_cast<NoteEvent*>(e)->getPitch());
        return pitches;
    }
    // The event is bound before the caller sets any values, which a resize needs in order to read
    // the old start and end.
    template <class A>
    ObjectRef<A> actionOn(TimeEvent* event) {
        auto action = makeRef<A>();
        action->setEventList(list.get());
        action->setEvent(event);
        return action;
    }
};

// The count has no getter here, so it is read from what release() returns after a balancing
// retain(). The result is the count before the call.
std::int32_t referencesOf(Object& object) {
    object.retain();
    return object.release();
}

/** Counts the scopes a protector sees. */
class Protector : public Object, public IChangeTarget {
public:
    // A balanced order change reads as "begin 2" followed by "end 2", 2 being kOrderChange.
    std::vector<std::string> calls;
    void beginChange(std::int32_t kind) override { calls.push_back("begin " + std::to_string(kind)); }
    void endChange(std::int32_t kind) override { calls.push_back("end " + std::to_string(kind)); }
};

// The steps build on one another: each expected order starts from the one before it, so rows
// cannot be swapped or dropped alone.
TEST_F(EventListFixture, MovesGoBeforeEqualStartsWhenEarlierAndAfterWhenLater) {
    NoteEvent* a = add(1, 1);
    NoteEvent* b = add(2, 2);
    NoteEvent* c = add(3, 3);
    add(4, 4);
    const struct {
        TimeEvent* event;
        double to;
        std::vector<std::int32_t> order;
    } steps[] = {
        {c, 2, {1, 3, 2, 4}}, // earlier onto b's start: before b
        {a, 2, {3, 2, 1, 4}}, // later onto their start: after both
        {a, 0, {1, 3, 2, 4}}, // earlier than all: the head
        {b, 9, {1, 3, 4, 2}}, // later than all: the tail
        {b, 9, {1, 3, 4, 2}}, // the same start: nothing
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.to);
        auto move = actionOn<MoveEventAction>(step.event);
        move->setStart(step.to);
        // Read before executing, which changes the start. Only the last row expects false, since b
        // is already at 9.
        const bool moved = step.event->getStart() != step.to;
        EXPECT_EQ(move->executeSelf(), moved);
        EXPECT_EQ(order(), step.order);
        // The last step changes nothing and still passes, because the steps before it left the
        // value at -1.
        EXPECT_EQ(list->getSpareTime(), -1);
    }
    // The tail event stays where it is when it moves later; the head when it moves earlier.
    auto last = actionOn<MoveEventAction>(b);
    // Going from 9 to 12 the event has no next neighbour, so it is never taken out. The undo walks
    // back from 12, finds the event at 4 starting earlier and puts b behind it again.
    last->setStart(12);
    EXPECT_TRUE(last->executeSelf());
    EXPECT_EQ(order(), (std::vector<std::int32_t>{1, 3, 4, 2}));
    EXPECT_TRUE(last->undoSelf());
    EXPECT_EQ(b->getStart(), 9);
}

TEST_F(EventListFixture, ChangedRangeIsWidenedWithAFloorForZeroLength) {
    auto* marker = new SymbolicControlEvent; // "stac" has no length
    marker->setSymbol(eventKindTag("stac"));
    marker->setStart(5);
    ASSERT_TRUE(list->addEvent(marker));
    auto vertical = actionOn<VerticalEventAction>(marker);
    // Applies 2 over a current 0. After execute the pair is swapped, so the undo sets 0.
    vertical->setValues(2, 0);
    ASSERT_TRUE(vertical->executeSelf());
    EXPECT_EQ(list->getChangedStart(), 5);
    // A range from 5 to 5 would be empty, so the end is raised by 1e-8.
    EXPECT_EQ(list->getChangedEnd(), 5 + 1e-8);
    EXPECT_EQ(marker->getVertical(), 2);
    EXPECT_TRUE(vertical->undoSelf());
    EXPECT_EQ(marker->getVertical(), 0);
    // Both values are 0, so execute reports that there is nothing to do.
    auto same = actionOn<VerticalEventAction>(marker);
    same->setValues(0, 0);
    EXPECT_FALSE(same->executeSelf());
    EXPECT_FALSE(same->merge(*vertical));
}

TEST_F(EventListFixture, MergedMovesAndResizesUndoInOneStep) {
    FakeClock clock;
    NoteEvent* a = add(1, 1);
    add(5, 2);
    auto journal = makeRef<ActionJournal>();
    // The first move keeps 1 as its stored start. The moves to 3 and 6 run inside its merge and
    // are absorbed, so the single undo goes from 6 straight back to 1 and stores 6 for the redo.
    for (const double to : {2.0, 3.0, 6.0}) {
        auto move = actionOn<MoveEventAction>(a);
        move->setStart(to);
        ASSERT_TRUE(journal->execute(move));
        clock.advance(100);
    }
    EXPECT_EQ(journal->countUndo(), 1);
    // At 6 the first note has passed the one at 5.
    EXPECT_EQ(order(), (std::vector<std::int32_t>{2, 1}));
    ASSERT_TRUE(journal->undo());
    EXPECT_EQ(a->getStart(), 1);
    EXPECT_EQ(order(), (std::vector<std::int32_t>{1, 2}));
    ASSERT_TRUE(journal->redo());
    EXPECT_EQ(a->getStart(), 6);

    clock.advance(1000);
    // A move refuses to merge with a resize, so these form a second undo entry. The note runs from
    // 6 to 7. The first resize keeps 7 as its old end and takes over 9 from the second, so one
    // undo skips the 8.
    for (const double end : {8.0, 9.0}) {
        auto resize = actionOn<ResizeEventAction>(a);
        resize->setNewState(6, end);
        ASSERT_TRUE(journal->execute(resize));
        clock.advance(100);
    }
    EXPECT_EQ(journal->countUndo(), 2);
    EXPECT_EQ(a->getEndTime(), 9);
    ASSERT_TRUE(journal->undo());
    // Back to the end before both resizes; the start is untouched, as the moves are a separate
    // entry.
    EXPECT_EQ(a->getEndTime(), 7);
    EXPECT_EQ(a->getStart(), 6);
}

TEST_F(EventListFixture, ResizesReorderOnlyWhenTheStartMovesAndAlwaysNotify) {
    NoteEvent* a = add(1, 1);
    add(3, 2);
    auto log = makeRef<Protector>(); // reused as a plain observer below
    struct Counter : public Object {
        std::int32_t changed = 0;
        void notify(ISubject*, IMessage&) override { ++changed; }
    };
    // Counts the notifications that reach an observer of the list, which shows how often an action
    // flushed its changes.
    auto counter = makeRef<Counter>();
    list->addObserver(counter.get());

    auto same = actionOn<ResizeEventAction>(a);
    // The note already runs from 1 to 2. Execute returns before touching the list, so nothing is
    // sent.
    same->setNewState(1, 2);
    EXPECT_FALSE(same->executeSelf());
    EXPECT_EQ(counter->changed, 0);

    auto longer = actionOn<ResizeEventAction>(a);
    // Only the end changes, so the order stays, but the flush still sends one notification and
    // leaves no changes pending.
    longer->setNewState(1, 4);
    ASSERT_TRUE(longer->executeSelf());
    EXPECT_EQ(counter->changed, 1);
    EXPECT_EQ(order(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_FALSE(list->hasChanges());
    EXPECT_EQ(longer->getOldEnd(), 2);
    EXPECT_EQ(longer->getNewEnd(), 4);

    auto moved = actionOn<ResizeEventAction>(a);
    moved->setProtector(log.get(), log.get());
    // The start goes from 1 to 3, where another note already starts, so this one lands behind it.
    // The order change opens exactly one scope.
    moved->setNewState(3, 5);
    ASSERT_TRUE(moved->executeSelf());
    EXPECT_EQ(order(), (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(a->getEndTime(), 5);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"begin 2", "end 2"}));
    EXPECT_TRUE(moved->undoSelf());
    EXPECT_EQ(order(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(a->getStart(), 1);
    // The undo returns to the end that was current when this resize got its new state, 4, and not
    // to the note's first end, 2.
    EXPECT_EQ(a->getEndTime(), 4);
    // One each for the longer resize, the move and its undo.
    EXPECT_EQ(counter->changed, 3);
    // The list belongs to the fixture and outlives the counter, so the observer has to come off
    // before the test ends.
    list->removeObserver(counter.get());
}

TEST_F(EventListFixture, ModificationsRestoreSnapshotsAndRefuseLyingSizes) {
    NoteEvent* a = add(1, 1);
    add(4, 2);
    const ModifyEventAction::Snapshot before = ModifyEventAction::snapshotOf(*a);
    // The note is edited by hand just to record a second state, then set back so that execute
    // starts from the first. Its place in the list is not updated meanwhile, which is why the
    // start must be 1 again before an action runs.
    a->setStart(4);
    a->setPitch(9);
    const ModifyEventAction::Snapshot after = ModifyEventAction::snapshotOf(*a);
    a->setStart(1);
    a->setPitch(1);

    auto modify = actionOn<ModifyEventAction>(a);
    modify->setSnapshots(before, after);
    ASSERT_TRUE(modify->executeSelf());
    // Pitch 9 shows that the whole record came over, not just the start.
    EXPECT_EQ(order(), (std::vector<std::int32_t>{2, 9})); // after the event of the same start
    ASSERT_TRUE(modify->undoSelf());
    // The start goes back from 4 to 1, so the note is taken out and added again at the front.
    EXPECT_EQ(order(), (std::vector<std::int32_t>{1, 2}));

    // Records whose size claims more than the snapshot holds, or snapshots too short for a record.
    const auto lying = [&](std::int32_t claimed, std::size_t length) {
        ModifyEventAction::Snapshot snapshot = after;
        snapshot.resize(length);
        // The record's size field begins at byte 4 and is four bytes long, so a snapshot needs at
        // least 8 bytes to carry a claim.
        if (length >= 8) std::memcpy(snapshot.data() + 4, &claimed, sizeof claimed);
        return snapshot;
    };
    const struct {
        const char* what;
        ModifyEventAction::Snapshot snapshot;
    } cases[] = {
        {"claims 4096 bytes", lying(4096, after.size())},
        {"claims the note's size, holds the base", lying(static_cast<std::int32_t>(after.size()), 24)},
        {"shorter than a record", lying(16, 16)},
        {"negative size", lying(-1, after.size())},
    };
    // The rows fail on different conditions: a claim larger than the snapshot in the first two, a
    // length below the record header in the third although its claim of 16 is true, and a negative
    // claim in the last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto refused = actionOn<ModifyEventAction>(a);
        refused->setSnapshots(before, c.snapshot);
        // Clears what earlier edits left pending, so that hasChanges() below speaks only for the
        // refused action.
        list->flushChanges();
        EXPECT_FALSE(refused->executeSelf());
        EXPECT_EQ(a->getPitch(), 1);
        EXPECT_EQ(a->getStart(), 1);
        EXPECT_FALSE(list->hasChanges());
    }
    // Its two snapshots are both empty and count as equal, so it stops before looking for a
    // target.
    auto fresh = makeRef<ModifyEventAction>();
    EXPECT_FALSE(fresh->executeSelf());
}

TEST_F(EventListFixture, InsertAndDeleteHoldTheListsReferenceOnlyWhenItTookTheEvent) {
    auto* kept = new NoteEvent;
    kept->setStart(2);
    // Takes over the reference from new, so the test itself accounts for exactly one.
    ObjectRef<NoteEvent> event = adoptRef(kept);
    auto insert = actionOn<InsertEventAction>(event.get());
    event->retain();
    EXPECT_EQ(event->release(), 2); // ours and the action's
    ASSERT_TRUE(insert->executeSelf());
    // The third reference is the list's, taken when the insert succeeded and let go again by the
    // undo.
    EXPECT_EQ(referencesOf(*event), 3);
    ASSERT_TRUE(insert->undoSelf());
    EXPECT_EQ(referencesOf(*event), 2);
    EXPECT_EQ(list->getFirst(), nullptr);
    ASSERT_TRUE(insert->redoSelf());
    EXPECT_EQ(referencesOf(*event), 3);

    // An event already in another list is neither added nor retained.
    auto other = makeRef<TimeEventList>();
    auto* elsewhere = new NoteEvent;
    ASSERT_TRUE(other->addEvent(elsewhere));
    auto insertElsewhere = actionOn<InsertEventAction>(elsewhere);
    // Covers the other list's reference and the insert action's. The insert retains the event
    // before trying and must release it once the list refuses.
    const std::int32_t before = referencesOf(*elsewhere);
    EXPECT_FALSE(insertElsewhere->executeSelf());
    EXPECT_EQ(referencesOf(*elsewhere), before);
    EXPECT_EQ(elsewhere->getNextEvent(), nullptr);

    // Deleting an event of another list releases nothing.
    auto deleteElsewhere = actionOn<DeleteEventAction>(elsewhere);
    EXPECT_FALSE(deleteElsewhere->executeSelf());
    EXPECT_EQ(referencesOf(*elsewhere), before + 1); // the delete action's own
    EXPECT_EQ(other->getFirst(), elsewhere);

    // Binding this action raises the count to 4: the test's, the list's and one for each action.
    // Execute then drops the list's.
    auto remove = actionOn<DeleteEventAction>(event.get());
    ASSERT_TRUE(remove->executeSelf());
    EXPECT_EQ(referencesOf(*event), 3); // ours, the two actions'
    ASSERT_TRUE(remove->undoSelf());
    EXPECT_EQ(referencesOf(*event), 4);
    ASSERT_TRUE(remove->redoSelf());
    EXPECT_EQ(referencesOf(*event), 3);
    // Both actions let go of the event, which leaves only the test's own reference.
    insert = nullptr;
    remove = nullptr;
    EXPECT_EQ(referencesOf(*event), 1);
}

TEST(EventActionTest, FreshActionsExecuteToNothingAndAreNotMadeByName) {
    registerEventActionClasses();
    const ObjectRef<Action> actions[] = {makeRef<MoveEventAction>(),   makeRef<VerticalEventAction>(),
                                         makeRef<ResizeEventAction>(), makeRef<ModifyEventAction>(),
                                         makeRef<InsertEventAction>(), makeRef<DeleteEventAction>()};
    for (const ObjectRef<Action>& action : actions) {
        SCOPED_TRACE(action->getTypeInfo().getClassName());
        // None has a list or an event. The resize stops even earlier, since its old and new states
        // are all 0, and so does the modification with its two empty snapshots.
        EXPECT_FALSE(action->executeSelf());
        // The classes have records but are not listed, so making one by name gives null even after
        // registration.
        EXPECT_EQ(ClassList::instance().createObject(action->getTypeInfo().getClassName()), nullptr);
        IProtectedAction* face = nullptr;
        ASSERT_EQ(action->queryInterface(IProtectedAction::iid, reinterpret_cast<void**>(&face)), kResultOk);
        EXPECT_EQ(face->getChangeScope(), nullptr);
        // queryInterface handed out a counted reference, which has to be given back by hand.
        face->release();
        ObjectRef<Object> copy = adoptRef(action->clone());
        // A class that forgot to override clone() would give a copy of its parent's type and fail
        // here.
        EXPECT_TRUE(copy->isClass(action->getTypeInfo()));
    }
    EXPECT_EQ(ClassList::instance().createObject("ProtectedAction"), nullptr);
}

} // namespace
} // namespace tz
