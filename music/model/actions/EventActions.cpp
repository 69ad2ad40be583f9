/*
 * Runs and reverses edits of one event in a list kept in start order. A move or vertical edit
 * swaps its stored value with the event's, while a resize or whole-data edit flips an index
 * between two states, so undo and redo share the code of execute. Insert and delete are built from
 * the same two helpers in opposite order. Changes of order or membership run inside a change scope
 * on the protector's target. Since a run starts from the state the last one left, undo and redo
 * must alternate after execute.
 */
#include "music/model/actions/EventActions.h"

#include "foundation/objects/core/ClassDescription.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace tz {

DEFINE_CLASS_ABSTRACT(ProtectedAction, Action, "ProtectedAction");
DEFINE_CLASS_ABSTRACT(TimeEventAction, ProtectedAction, "TimeEventAction");
DEFINE_CLASS(MoveEventAction, TimeEventAction, "MoveEventAction");
DEFINE_CLASS(VerticalEventAction, TimeEventAction, "VerticalEventAction");
DEFINE_CLASS(ResizeEventAction, TimeEventAction, "ResizeEventAction");
DEFINE_CLASS(ModifyEventAction, TimeEventAction, "ModifyEventAction");
DEFINE_CLASS(InsertEventAction, TimeEventAction, "InsertEventAction");
DEFINE_CLASS(DeleteEventAction, TimeEventAction, "DeleteEventAction");

namespace eventactionrecords {
// constinit guarantees that these records need no start-up code, so other static initialisers can
// already refer to them. A null factory marks a class that cannot be instantiated.
constinit ClassDescription moveEventDirectAction(&MoveEventAction::typeInfo, nullptr,
                                                 "MoveEventDirectAction");
constinit ClassDescription convertEventTimesAction(&TimeEventAction::typeInfo, &newInstanceOf<Object>,
                                                   "ConvertEventTimesAction");
constinit ClassDescription modifyRegionAction(&MultiAction::typeInfo, nullptr, "ModifyRegionAction");
constinit ClassDescription timeEventTransaction(&Action::typeInfo, nullptr, "TimeEventTransaction");
} // namespace eventactionrecords

void registerEventActionClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        using namespace eventactionrecords;
        ClassDescription* const records[] = {
            &ProtectedAction::typeInfo,     &TimeEventAction::typeInfo,   &timeEventTransaction,
            &ModifyEventAction::typeInfo,   &MoveEventAction::typeInfo,   &moveEventDirectAction,
            &VerticalEventAction::typeInfo, &InsertEventAction::typeInfo, &DeleteEventAction::typeInfo,
            &ResizeEventAction::typeInfo,   &convertEventTimesAction,     &modifyRegionAction,
        };
        // done() fills in the record without listing it, so a lookup by class name finds nothing
        // to create.
        for (ClassDescription* record : records)
            ClassDescription::Initializer(*record).classNamespace("Music").done();
    });
}

// ---- ProtectedAction and TimeEventAction -----------------------------------------------------------------

void ProtectedAction::setProtector(Object* owner, IChangeTarget* changeTarget) {
    protector.assign(owner);
    // The target pointer is not counted; it stays valid only because the protector that owns it is
    // held. Without an owner it is therefore dropped.
    target = owner ? changeTarget : nullptr;
}

// The start must already be set, while the event still sits at its old place. With starts 1, 2, 3,
// 4, moving the third to 2 walks back past the equal 2, stops at 1 and inserts after it. Moving
// the first to 2 instead walks forward past 2, stops at 3 and inserts before it.
void TimeEventAction::repositionEvent(TimeEventList& list, TimeEvent& event, double oldStart) {
    const double start = event.getStart();
    if (start <= oldStart) {
        TimeEvent* walked = event.getPreviousEvent();
        if (!walked) return;
        // Removing leaves the list's reference on the event and the insertion below takes it up
        // again, so the count is not touched here.
        list.remove(&event);
        while (walked && start <= walked->getStart())
            walked = walked->getPreviousEvent();
        // Running off the front means that nothing starts earlier, so the event becomes the head.
        // The list cannot be empty, as the event had a neighbour.
        if (walked)
            list.insertEventAfter(walked, &event);
        else
            list.insertEventBefore(list.getFirst(), &event);
    } else {
        TimeEvent* walked = event.getNextEvent();
        if (!walked) return;
        list.remove(&event);
        while (walked && walked->getStart() <= start)
            walked = walked->getNextEvent();
        if (walked)
            list.insertEventBefore(walked, &event);
        else
            list.insertEventAfter(list.getLast(), &event);
    }
}

bool TimeEventAction::insertEvent() {
    if (!hasTarget()) return false;
    bool added = false;
    {
        ChangeScope scope(getChangeScope(), kOrderChange);
        // The list takes over a reference of its own, and only when it took the event.
        event->retain();
        added = list->addEvent(event.get());
        // The reference was taken beforehand so that the list never holds an event it has no count
        // for; a refusal gives it back.
        if (!added) event->release();
        list->setSpareTime(-1);
    }
    widenChangedRange();
    return added;
}

bool TimeEventAction::removeEvent() {
    if (!hasTarget()) return false;
    bool removed = false;
    {
        ChangeScope scope(getChangeScope(), kOrderChange);
        removed = list->remove(event.get());
        // The list's reference goes only when the list gave the event up; the action still holds one.
        if (removed) event->release();
        list->setSpareTime(-1);
    }
    widenChangedRange();
    return removed;
}

// ---- MoveEventAction -------------------------------------------------------------------------------------

bool MoveEventAction::swap(bool executing) {
    // Without a target, or with the start already in place, execute reports that nothing was done,
    // while undo and redo still report success.
    if (!hasTarget()) return !executing;
    if (event->getStart() == storedStart) return !executing;
    // The range is widened before and after the move so that it covers both places: an event from
    // 1 to 2 moved to 6 marks 1 to 7.
    widenChangedRange();
    {
        ChangeScope scope(getChangeScope(), kOrderChange);
        const double old = event->getStart();
        event->setStart(storedStart);
        if (old != storedStart) {
            repositionEvent(*list, *event, old);
            list->setSpareTime(-1);
            // The start just left becomes the one the next undo or redo applies.
            storedStart = old;
        }
    }
    widenChangedRange();
    return true;
}

bool MoveEventAction::merge(Action& other) {
    if (!other.canCast(MoveEventAction::typeInfo)) return false;
    auto& move = static_cast<MoveEventAction&>(other);
    if (!event || move.event.get() != event.get()) return false;
    // This action keeps its stored start: one undo goes back to where the first move began.
    move.executeSelf();
    return true;
}

// ---- VerticalEventAction ---------------------------------------------------------------------------------

bool VerticalEventAction::swap(bool executing) {
    if (!hasTarget()) return !executing;
    // Compares the two values given, not the event's own. Undo and redo skip this test and always
    // apply. With 2 to apply and 0 as current, execute sets 2 and the swap leaves 0 for undo.
    if (executing && value == other) return false;
    event->setVertical(value);
    std::swap(value, other);
    widenChangedRange();
    return true;
}

// ---- ResizeEventAction -----------------------------------------------------------------------------------

void ResizeEventAction::setNewState(double start, double end) {
    newStart = start;
    newEnd = end;
    // The event must be set before this call, as the old state is read from it here; otherwise the
    // old start and end keep their earlier values.
    if (event) {
        oldStart = event->getStart();
        oldEnd = event->getEndTime();
    }
}

bool ResizeEventAction::executeSelf() {
    if (newStart == oldStart && newEnd == oldEnd) return false;
    return apply();
}

bool ResizeEventAction::apply() {
    if (!hasTarget()) return false;
    widenChangedRange();
    // Taken from the event rather than from oldStart, because repositioning needs the start it
    // really has at this moment.
    const double old = event->getStart();
    const double start = stateIndex == 0 ? newStart : oldStart;
    const double end = stateIndex == 0 ? newEnd : oldEnd;
    // The start first, so a length derived from the end uses the new start.
    event->setStart(start);
    event->setEndTime(end);
    // Index 0 means the new state is applied next, 1 the old one, so each run that finds its
    // target reverses the one before.
    stateIndex = stateIndex == 1 ? 0 : 1;
    if (start != old) {
        ChangeScope scope(getChangeScope(), kOrderChange);
        repositionEvent(*list, *event, old);
    }
    widenChangedRange();
    // Observers hear of the resize here, once per run and after the event is in its final place.
    list->flushChanges();
    return true;
}

bool ResizeEventAction::merge(Action& other) {
    if (!other.canCast(ResizeEventAction::typeInfo)) return false;
    auto& resize = static_cast<ResizeEventAction&>(other);
    if (!event || resize.event.get() != event.get()) return false;
    // The later resize runs but its old state is dropped. Resizing an end from 7 to 8 and then to
    // 9 leaves old end 7 and new end 9, so one undo returns to 7.
    resize.executeSelf();
    newStart = resize.newStart;
    newEnd = resize.newEnd;
    return true;
}

// ---- ModifyEventAction -----------------------------------------------------------------------------------

ModifyEventAction::Snapshot ModifyEventAction::snapshotOf(const TimeEvent& event) {
    const std::int32_t size = std::max(event.getDataSize(), TimeEvent::kRecordSize);
    // Doubles in the record: the buffer is the allocator's, aligned for any field.
    Snapshot snapshot(static_cast<std::size_t>(size));
    auto* record = reinterpret_cast<EventDataRecord*>(snapshot.data());
    record->size = size;
    // An event that cannot give its data yields an empty snapshot, which restore() refuses as too
    // short.
    if (!event.getData(record, size)) snapshot.clear();
    return snapshot;
}

bool ModifyEventAction::executeSelf() {
    // Two empty or two identical snapshots mean there is nothing to change.
    if (snapshotA.size() == snapshotB.size() && (snapshotA.empty() || snapshotA == snapshotB)) return false;
    return restore();
}

bool ModifyEventAction::restore() {
    if (!hasTarget()) return false;
    const Snapshot& snapshot = stateIndex == 0 ? snapshotB : snapshotA;
    // A snapshot whose record claims more bytes than it holds is refused before anything changes.
    EventDataRecord header;
    if (snapshot.size() < sizeof header) return false;
    std::memcpy(&header, snapshot.data(), sizeof header);
    if (header.size < 0 || static_cast<std::size_t>(header.size) > snapshot.size()) return false;
    widenChangedRange();
    bool restored = false;
    {
        ChangeScope scope(getChangeScope(), kOrderChange);
        // Compared before setData, which overwrites the start. An unchanged start keeps the
        // event's place among its equals.
        const bool startDiffers = header.start != event->getStart();
        restored = event->setData(reinterpret_cast<const EventDataRecord*>(snapshot.data()),
                                  static_cast<std::int32_t>(snapshot.size()));
        if (restored) {
            // The index moves only on success, so a failed restore leaves the same snapshot next
            // in turn.
            stateIndex = stateIndex == 0 ? 1 : 0;
            // Back in after the events of an equal start.
            if (startDiffers && list->remove(event.get())) list->addEvent(event.get());
            list->setSpareTime(-1);
        }
    }
    widenChangedRange();
    return restored;
}

} // namespace tz
