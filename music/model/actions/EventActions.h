// Undoable edits of single time events: moving an event, changing its vertical position, its start and end
// or its whole data, inserting and deleting it. Each keeps its list in start order and widens the list's
// changed range; a protector, when set, brackets changes of order and membership with a change scope.
#pragma once

#include "foundation/objects/core/Object.h"
#include "framework/application/actions/Action.h"
#include "music/model/events/TimeEventList.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tz {

/** An action whose changes of a list's order or membership a protector brackets. */
class IProtectedAction : public IUnknown {
public:
    static constexpr UID iid{0xD2038D6E, 0x3169, 0x4681, 0xAA, 0x3C, 0xD5, 0xA3, 0xD0, 0x9A, 0x8A, 0x86};
    /** The protector's change-scope target; null without protector. */
    virtual IChangeTarget* getChangeScope() = 0;

protected:
    ~IProtectedAction() = default;
};

class ProtectedAction : public Implements<Action, IProtectedAction> {
    DECLARE_CLASS(ProtectedAction, Action)
public:
    /** The change-scope kind of order and membership changes. */
    static constexpr std::int32_t kOrderChange = 2;

    ProtectedAction() = default;
    ProtectedAction(const ProtectedAction& other) = default;

    /** protector is held; target belongs to it (null protector: none). */
    void setProtector(Object* protector, IChangeTarget* target);
    IChangeTarget* getChangeScope() override { return protector ? target : nullptr; }

private:
    ObjectRef<Object> protector;
    IChangeTarget* target = nullptr;
};

/** An action on one event of one list; without both it changes nothing. */
class TimeEventAction : public ProtectedAction {
    DECLARE_CLASS(TimeEventAction, ProtectedAction)
public:
    TimeEventAction() = default;
    TimeEventAction(const TimeEventAction& other) = default;

    void setEventList(TimeEventList* value) { list.assign(value); }
    void setEvent(TimeEvent* value) { event.assign(value); }
    TimeEventList* getEventList() const { return list.get(); }
    TimeEvent* getEvent() const { return event.get(); }

    virtual bool isTimeEventAction() const { return true; }

    /** Moves an event whose start was just set from oldStart to its place: moved earlier it goes before
        events of an equal start, moved later after them; an event without a neighbour in the direction
        of the move stays. */
    static void repositionEvent(TimeEventList& list, TimeEvent& event, double oldStart);

protected:
    ObjectRef<TimeEventList> list;
    ObjectRef<TimeEvent> event;

    bool hasTarget() const { return list && event; }
    /** The list's changed range grows to the event as it stands (at least 1e-8 long). */
    void widenChangedRange() { list->noteChange(*event); }
    /** Adds the event; the list's reference is taken only when the list took it. */
    bool insertEvent();
    /** Removes the event; the list's reference is let go only when the list gave it up. */
    bool removeEvent();
};

/** Sets an event's start; merged moves of the same event undo in one step. */
class MoveEventAction : public TimeEventAction {
    DECLARE_CLASS(MoveEventAction, TimeEventAction)
public:
    MoveEventAction() = default;
    MoveEventAction(const MoveEventAction& other) = default;

    /** The start the next step applies. */
    void setStart(double value) { storedStart = value; }
    double getStoredStart() const { return storedStart; }

    Object* clone() const override { return new MoveEventAction(*this); }
    /** A following move of the same event runs at once and is absorbed. */
    bool merge(Action& other) override;
    bool executeSelf() override { return swap(true); }
    bool undoSelf() override { return swap(false); }
    bool redoSelf() override { return swap(false); }

private:
    double storedStart = 0;
    bool swap(bool executing);
};

/** Sets an event's vertical position; never merged. */
class VerticalEventAction : public TimeEventAction {
    DECLARE_CLASS(VerticalEventAction, TimeEventAction)
public:
    VerticalEventAction() = default;
    VerticalEventAction(const VerticalEventAction& other) = default;

    /** The value to apply, and the event's current one. */
    void setValues(std::int32_t apply, std::int32_t current) {
        value = apply;
        other = current;
    }

    Object* clone() const override { return new VerticalEventAction(*this); }
    bool merge(Action&) override { return false; }
    bool executeSelf() override { return swap(true); }
    bool undoSelf() override { return swap(false); }
    bool redoSelf() override { return swap(false); }

private:
    std::int32_t value = 0;
    std::int32_t other = 0;
    bool swap(bool executing);
};

/** Sets an event's start and end; signals the list's change itself. */
class ResizeEventAction : public TimeEventAction {
    DECLARE_CLASS(ResizeEventAction, TimeEventAction)
public:
    ResizeEventAction() = default;
    ResizeEventAction(const ResizeEventAction& other) = default;

    /** The target state; the old state is the event's start and end now. */
    void setNewState(double start, double end);

    virtual double getOldStart() const { return oldStart; }
    virtual double getNewStart() const { return newStart; }
    virtual double getOldEnd() const { return oldEnd; }
    virtual double getNewEnd() const { return newEnd; }

    Object* clone() const override { return new ResizeEventAction(*this); }
    /** A following resize of the same event runs at once and its new state becomes this one's. */
    bool merge(Action& other) override;
    bool executeSelf() override;
    bool undoSelf() override { return apply(), true; }
    bool redoSelf() override { return apply(), true; }

private:
    double newStart = 0;
    double newEnd = 0;
    double oldStart = 0;
    double oldEnd = 0;
    std::int32_t stateIndex = 0;
    bool apply();
};

/** Replaces an event's whole state by one of two snapshots (event data records). */
class ModifyEventAction : public TimeEventAction {
    DECLARE_CLASS(ModifyEventAction, TimeEventAction)
public:
    using Snapshot = std::vector<std::byte>;

    ModifyEventAction() = default;
    ModifyEventAction(const ModifyEventAction& other) = default;

    /** The event's record as its data face gives it, sized by the event's class. */
    static Snapshot snapshotOf(const TimeEvent& event);
    /** before is restored by undo, after by execute and redo. */
    void setSnapshots(Snapshot before, Snapshot after) {
        snapshotA = std::move(before);
        snapshotB = std::move(after);
    }

    Object* clone() const override { return new ModifyEventAction(*this); }
    bool executeSelf() override;
    bool undoSelf() override { return restore(); }
    bool redoSelf() override { return restore(); }

private:
    Snapshot snapshotA;
    Snapshot snapshotB;
    std::int32_t stateIndex = 0;
    bool restore();
};

/** Puts an event into its list; undo takes it out again. */
class InsertEventAction : public TimeEventAction {
    DECLARE_CLASS(InsertEventAction, TimeEventAction)
public:
    InsertEventAction() = default;
    InsertEventAction(const InsertEventAction& other) = default;

    Object* clone() const override { return new InsertEventAction(*this); }
    bool executeSelf() override { return insertEvent(); }
    bool undoSelf() override { return removeEvent(); }
    bool redoSelf() override { return insertEvent(), true; }
};

/** Takes an event out of its list; undo puts it back. */
class DeleteEventAction : public TimeEventAction {
    DECLARE_CLASS(DeleteEventAction, TimeEventAction)
public:
    DeleteEventAction() = default;
    DeleteEventAction(const DeleteEventAction& other) = default;

    Object* clone() const override { return new DeleteEventAction(*this); }
    bool executeSelf() override { return removeEvent(); }
    bool undoSelf() override { return insertEvent(); }
    bool redoSelf() override { return removeEvent(), true; }
};

/** The records of the family's classes that have no operations here. */
namespace eventactionrecords {
extern ClassDescription moveEventDirectAction;   ///< parent MoveEventAction, abstract
extern ClassDescription convertEventTimesAction; ///< parent TimeEventAction, the root factory
extern ClassDescription modifyRegionAction;      ///< parent MultiAction, abstract
extern ClassDescription timeEventTransaction;    ///< parent Action, abstract
} // namespace eventactionrecords

/** Fills the records of the event actions and of the four related classes without operations, without
    listing them: no action of this family is made by name. Start-up calls it once; main thread. */
void registerEventActionClasses();

} // namespace tz
