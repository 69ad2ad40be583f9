// ActionJournal: executes the actions it is given and keeps them for undo and redo; groups them between
// beginMultiple and endMultiple, merges close successors, trims to the configured limit, announces and
// logs what it did. Main thread only.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Object.h"
#include "foundation/storage/logging/LogEvent.h"
#include "framework/application/actions/Action.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tz {

class IActionJournal : public IUnknown {
public:
    static constexpr UID iid{0xD70F5DC5, 0xD9BD, 0x4230, 0xB9, 0x08, 0xF5, 0x57, 0xCC, 0x41, 0x79, 0x3F};

    virtual std::int64_t getLastEditTime() const = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual bool undo() = 0;
    virtual bool redo() = 0;
    virtual bool isBusy() const = 0;

protected:
    ~IActionJournal() = default;
};

/** Makes the progress indicator of one execution, undo or redo of a journal. */
class IActionProgressProvider : public IUnknown {
public:
    static constexpr UID iid{0x685FF7F5, 0xC14C, 0x4D89, 0x8E, 0x65, 0x36, 0x24, 0xDF, 0x9B, 0x21, 0x19};

    /** A new indicator (the caller owns it), or null. */
    virtual IProgressIndicator* createIndicator() = 0;

protected:
    ~IActionProgressProvider() = default;
};

/** Adds actions to an executed one; registered in the process-wide list of the journal. */
class IActionFollowUpProvider : public IUnknown {
public:
    static constexpr UID iid{0x76DD2DA9, 0x3815, 0x4BD4, 0x82, 0x36, 0x5D, 0x26, 0xE3, 0x0D, 0xD8, 0x5C};

    /** An inactive provider is skipped. */
    virtual bool isActive() const = 0;
    /** A new follow-up of action (the caller owns it), or null. */
    virtual Action* createFollowUpAction(Action& action) = 0;

protected:
    ~IActionFollowUpProvider() = default;
};

class ActionJournal : public Implements<Object, IActionJournal> {
    DECLARE_CLASS(ActionJournal, Object)
public:
    enum ExecuteFlags : std::int32_t {
        kExecuteImmediately = 1,
        kNoFollowUps = 2,
        kMergeIntoGroup = 4,
    };
    /** A top action at most this old absorbs a new one. */
    static constexpr std::int64_t kMergeWindowMs = 500;

    ActionJournal();
    /** Open groups go with the journal; their members that never ran are released, not run. */
    ~ActionJournal() override;
    ActionJournal(const ActionJournal&) = delete;
    ActionJournal& operator=(const ActionJournal&) = delete;

    /** A new empty journal: recorded actions belong to the journal that ran them. */
    Object* clone() const override { return new ActionJournal; }

    // IActionJournal
    std::int64_t getLastEditTime() const override {
        TZ_ASSERT_MAIN_THREAD();
        return lastEditTime;
    }
    bool canUndo() const override {
        TZ_ASSERT_MAIN_THREAD();
        return actions.countUndo() > 0;
    }
    bool canRedo() const override {
        TZ_ASSERT_MAIN_THREAD();
        return actions.countRedo() > 0;
    }
    bool undo() override;
    bool redo() override;
    bool isBusy() const override {
        TZ_ASSERT_MAIN_THREAD();
        return executingAction != nullptr || busy;
    }

    /** Executes, groups, merges or records action; the journal keeps or releases it on every path. */
    bool execute(ObjectRef<Action> action, std::int32_t flags = 0);
    /** Opens a group; the answer is the group stack's (retain it to keep it). */
    MultiAction* beginMultiple(const String& title, const String& description);
    /** Opens group, a caller's own kind of group; false when it could not be opened. */
    bool beginMultiple(ObjectRef<MultiAction> group);
    bool endMultiple(bool cancel, std::int32_t flags = 0);
    /** Closes group as endMultiple does; groups opened after it and still open are closed first, with a
        warning. False when group is not open. */
    bool endMultipleThrough(const MultiAction& group, std::int32_t flags = 0);
    bool isGroupOpen(const MultiAction& group) const {
        TZ_ASSERT_MAIN_THREAD();
        return groupStack.index(&group) >= 0;
    }

    bool isEnabled() const {
        TZ_ASSERT_MAIN_THREAD();
        return enabled;
    }
    void setEnabled(bool state) {
        TZ_ASSERT_MAIN_THREAD();
        enabled = state;
    }

    /** Where indicators come from; retained, or none. */
    void setProgressProvider(IActionProgressProvider* provider);

    /** Top of the undo stack, the most recent action, or null. */
    Action* peekUndo() const;
    Action* peekRedo() const;
    std::int32_t countUndo() const {
        TZ_ASSERT_MAIN_THREAD();
        return undoCount;
    }
    std::int32_t countRedo() const {
        TZ_ASSERT_MAIN_THREAD();
        return static_cast<std::int32_t>(actions.countRedo());
    }
    std::int32_t countOpenGroups() const {
        TZ_ASSERT_MAIN_THREAD();
        return groupStack.count();
    }

    /** The "Actions:" log. */
    LogLineBuffer& getLog() const { return *log; }

    /** Adds to, or removes from, the process-wide list of follow-up providers (retained while listed). */
    static void addFollowUpProvider(IActionFollowUpProvider* provider);
    static void removeFollowUpProvider(IActionFollowUpProvider* provider);

    /** The local time stamped on recorded actions and their log lines, to the system's tick (a few
        milliseconds; reading it exactly costs more than an action); replaceable so that tests see fixed
        times. */
    using Clock = DateTime (*)();
    static void setClock(Clock clock);

private:
    /** Every action kept, in the order it was recorded, each held by the ring: the undo stack up to the
        cursor (its top just below it), then the redo stack (its top at the cursor, the least recently undone
        at the far end). An undo or redo step moves the cursor only, and the steps are inline. The oldest
        actions are let go of from the front. */
    class ActionRing {
    public:
        ActionRing() = default;
        /** Lets go of the redo stack, then of the undo stack, each oldest first. */
        ~ActionRing();
        ActionRing(const ActionRing&) = delete;
        ActionRing& operator=(const ActionRing&) = delete;

        std::size_t countUndo() const { return cursor; }
        std::size_t countRedo() const { return count - cursor; }
        Action* undoTop() const { return at(cursor - 1); }
        Action* redoTop() const { return at(cursor); }
        /** The undo stack's top becomes the redo stack's. */
        void stepBack() { --cursor; }
        /** The redo stack's top becomes the undo stack's. */
        void stepForward() { ++cursor; }
        /** Onto the undo stack, as its top; the redo stack must be empty. */
        void push(ObjectRef<Action> action) {
            if (count == slots.size()) grow(); // before the reference leaves its holder
            slots[(first + count) & mask] = action.detach();
            cursor = ++count;
        }
        /** Takes the undo stack's oldest action off it, with its reference. */
        ObjectRef<Action> takeOldest();
        /** Takes the redo stack's oldest action (the least recently undone) off it, with its reference. */
        ObjectRef<Action> takeLastUndone();

    private:
        std::vector<Action*> slots; // a power of two of them, or none
        std::size_t first = 0;
        std::size_t count = 0;
        std::size_t cursor = 0;
        std::size_t mask = 0;

        Action* at(std::size_t index) const { return slots[(first + index) & mask]; }
        void grow();
    };

    bool enabled TZ_GUARDED_BY(theMainThread) = true;
    ObjectRef<IActionProgressProvider> progressProvider TZ_GUARDED_BY(theMainThread);
    ActionRing actions TZ_GUARDED_BY(theMainThread); // the undo and the redo stack
    // Open groups, innermost at the head; the entries hold their groups.
    ObjectStack groupStack TZ_GUARDED_BY(theMainThread);
    std::int32_t undoCount TZ_GUARDED_BY(theMainThread) = 0;
    std::int64_t lastEditTime TZ_GUARDED_BY(theMainThread) = 0;
    // The last stamp read and the tick it was read at: within one tick the local time stands still too.
    std::int64_t stampTicks TZ_GUARDED_BY(theMainThread) = -1;
    DateTime lastStamp TZ_GUARDED_BY(theMainThread);
    ObjectRef<LogLineBuffer> log;
    Action* executingAction TZ_GUARDED_BY(theMainThread) = nullptr;
    Action* collectingAction TZ_GUARDED_BY(theMainThread) = nullptr;
    bool busy TZ_GUARDED_BY(theMainThread) = false;
    // The indicator of the undo or redo under way (they do not nest), held here rather than on the step's
    // stack, which keeps the step free of clean-up code.
    ObjectRef<IProgressIndicator> stepIndicator TZ_GUARDED_BY(theMainThread);

    void collectFollowUps(Action& action) TZ_REQUIRES(theMainThread);
    void record(ObjectRef<Action> action, std::int64_t now, const DateTime& stamp) TZ_REQUIRES(theMainThread);
    void trimUndoStack() TZ_REQUIRES(theMainThread);
    /** Logs the line stamped with the journal's clock as of ticks (a reading of the coarse system ticks,
        with the clock marks read before it) and answers the stamp, which a recorded action shares. */
    const DateTime& logAction(const char* verb, Action& action, std::int64_t ticks, unsigned marks)
        TZ_REQUIRES(theMainThread);
    /** logAction, inline in an undo or redo step. */
    [[gnu::always_inline]] inline const DateTime& logLine(const char* verb, Action& action,
                                                          std::int64_t ticks, unsigned marks)
        TZ_REQUIRES(theMainThread);
    /** The log's class of a group's first member that is no group, or null (also for what is no group). */
    static const char* firstMemberClass(const Action& action);
    /** The journal's clock as of ticks: read again only when the tick moved on (or the clocks are not
        the real ones). */
    [[gnu::always_inline]] inline const DateTime& stampAt(std::int64_t ticks, unsigned marks)
        TZ_REQUIRES(theMainThread);
    const DateTime& restamp(std::int64_t ticks, unsigned marks) TZ_REQUIRES(theMainThread);
    void send(const char* message, Action& action) {
        if (hasSignalsKept()) sendNow(message, action); // else nobody has ever observed this journal
    }
    void sendNow(const char* message, Action& action);
    ObjectRef<IProgressIndicator> beginProgress(Action& action, ActionProgress& progress)
        TZ_REQUIRES(theMainThread);
    /** Takes the innermost open group off the group stack, with its reference. */
    ObjectRef<MultiAction> popGroup() TZ_REQUIRES(theMainThread);
};

} // namespace tz
