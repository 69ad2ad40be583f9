// The idle tasks of the main thread: the faces a task answers and the list the run loop calls on each idle
// pass. It lives apart from the GUI so that component timers exist in a program that draws nothing.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

/** A task the run loop calls on each idle pass. */
class IIdleTask : public IUnknown {
public:
    static constexpr UID iid{0x6E55FF36, 0x0FD5, 0x43A9, 0x9D, 0x0A, 0xBC, 0xC3, 0x78, 0x21, 0x00, 0xA3};
    /** getNextDue's answer for a task with no work until something on the main thread changes that. */
    static constexpr std::int64_t kNeverDue = INT64_MAX;

    virtual void onIdle() = 0;
    /** The system tick from which the task has work (0: on every idle pass, the default). A task that
        answers a later tick promises that onIdle does nothing before it: the loop neither wakes for it nor
        calls it until then. Asked again after every pass. */
    virtual std::int64_t getNextDue() const { return 0; }

protected:
    ~IIdleTask() = default;
};

/** The tasks, in the order they were added. Tasks are not retained: each removes itself before it goes.
    Main thread only. */
class IdleTaskList {
public:
    /** False, nothing changed, for null or a task already there. */
    bool add(IIdleTask* task);
    /** False when the task is not there. During a pass the task is skipped and the list shrinks after it. */
    bool remove(IIdleTask* task);
    std::int32_t count() const;
    /** Whether no task was added since the last pass emptied the list. */
    bool isEmpty() const TZ_REQUIRES(theMainThread) { return tasks.empty(); }
    /** The earliest tick at which a task has work; IIdleTask::kNeverDue without one. */
    std::int64_t earliestDue() const;
    /** Calls onIdle of each task that was there when the pass began and is still there. Passes may nest (a
        task that runs the loop). */
    void runPass() TZ_REQUIRES(theMainThread);
    /** Forgets every task (the GUI's terminate); a pass under way calls no more. */
    void clear() TZ_REQUIRES(theMainThread);

private:
    std::vector<IIdleTask*> tasks TZ_GUARDED_BY(theMainThread); // null: removed during a pass
    int depth TZ_GUARDED_BY(theMainThread) = 0;
};

/** The process's list, which the GUI's run loop runs. */
IdleTaskList& ZorvGetIdleTasks();

} // namespace tz
