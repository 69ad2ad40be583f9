// WorkerThread: runs one long task on a native thread of its own, the one worker of the libraries above
// the platform.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/system/threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace tz {

/** Runs a task on a thread of its own; start and stop are called on the owner's thread.

    Stopping is cooperative: a thread is never killed, because a killed task could not clean up and would
    leave its locks taken. stop() raises the stop request, which the task may poll (isStopRequested), and
    waits for the task to return. When the time-out passes first, the answer is false and what happens next
    follows from who owns what the task uses:

    - A Task given to start(Task) owns what it uses (its captures hold counted references). The running
      thread holds the task, so the owner may letGo of a task that overran: its thread is handed to the
      process's list of let-go threads, which the kernel's shut-down joins, and the worker is free to start
      again. The destructor waits kDestroyTimeout ms and then lets go.
    - run(), which a derived owner implements and start() runs, uses the owner's members. The worker keeps
      the thread and the owner must not free what the task uses until a later stop answers true; the
      destructor waits kDestroyTimeout ms like any stop and, when the task has still not ended, goes on
      waiting until it does rather than free memory under it. A class whose run uses its own members must
      stop the worker in its own destructor: the base destructor runs only after those members are gone.

    A task must not destroy its own worker. */
class WorkerThread {
public:
    static constexpr std::int32_t kDestroyTimeout = 1000;
    /** A task that owns what it uses; its answer is the thread's result. */
    using Task = std::function<std::int32_t()>;

    /** name labels the thread (not copied: it must outlive the worker). destroyTimeout is how long the
        destructor waits before it lets go of a Task, or waits without limit for run. */
    explicit WorkerThread(const char* name, std::int32_t destroyTimeout = kDestroyTimeout);
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    /** Starts run on a new thread, unless the worker still holds a thread (running, or finished and not
        stopped yet); answers whether it started one. */
    bool start();
    /** Starts task on a new thread, as start does; the thread holds the task until it has returned. */
    bool start(Task task);
    /** Asks the task to stop and waits at most timeout ms (negative: without limit) for it to end. When it
        ended, the thread is let go and the answer is true (also when there was no thread); otherwise the
        thread is kept, still running, and the answer is false. */
    bool stop(std::int32_t timeout);
    /** As stop, but a Task still running after timeout ms is let go (see above) and the worker holds no
        thread afterwards either way; answers whether the task had ended in time. A task of run is kept as
        stop keeps it. */
    bool letGo(std::int32_t timeout);

    /** Whether the task is under way: set by start, cleared when the task returns. */
    bool isRunning() const { return state && state->running.load(); }
    /** Asks the task to end early without waiting for it. */
    void requestStop() {
        if (state) state->stopRequested.store(true);
    }
    bool isStopRequested() const { return state && state->stopRequested.load(); }
    /** Whether the worker holds a thread; start does nothing until stop has let it go. */
    bool hasThread() const { return thread.get() != nullptr; }

    /** Waits for every let-go thread to end; the kernel's shut-down does this too. */
    static void joinLetGoThreads();
    static std::int32_t countLetGoThreads();

protected:
    /** The task of start(), on the worker's thread; its result is the thread's result. Poll
        isStopRequested. */
    virtual std::int32_t run() { return 0; }
    /** The native thread while the worker holds one (for the owner's thread, and for the task itself). */
    INativeThread* getThread() const { return thread.get(); }

private:
    /** What the worker and its thread share; a let-go thread keeps its own. */
    struct State {
        std::atomic<bool> running{false};
        std::atomic<bool> stopRequested{false};
    };
    struct Launch;
    static std::int32_t threadEntry(void* launch);
    bool launch(Task task, bool owned);

    const char* name;
    const std::int32_t destroyTimeout;
    ObjectRef<INativeThread> thread;
    std::shared_ptr<State> state;
    bool taskOwned = false; // the running task was given to start(Task)
};

} // namespace tz
