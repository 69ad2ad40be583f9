// WorkerThread: a base that runs one long task of its owner on a native thread of its own.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/system/threads/Thread.h"

#include <atomic>
#include <cstdint>

namespace tz {

/** The owner derives from it, implements run, and calls start and stop on its own thread; run goes on the
    worker's thread.

    Stopping is cooperative: a thread is never killed, because a killed task could not clean up and would
    leave its locks taken. stop() raises the stop request, which run polls (isStopRequested), and waits for
    the task to return. When the time-out passes first, the worker keeps the thread and answers false: the
    task is still under way, and its owner must not free what the task uses until a later stop answers true.
    The destructor waits kDestroyTimeout ms like any stop and, when the task has still not ended, goes on
    waiting until it does rather than free memory under it.

    A class whose run uses its own members must stop the worker in its own destructor: the base destructor
    runs only after those members are gone. run must not destroy its own worker. */
class WorkerThread {
public:
    static constexpr std::int32_t kDestroyTimeout = 1000;

    /** name labels the thread (not copied: it must outlive the worker). destroyTimeout is how long the
        destructor waits before it waits without limit. */
    explicit WorkerThread(const char* name, std::int32_t destroyTimeout = kDestroyTimeout);
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    /** Starts run on a new thread, unless the worker still holds a thread (running, or finished and not
        stopped yet); answers whether it started one. */
    bool start();
    /** Asks the task to stop and waits at most timeout ms (negative: without limit) for it to end. When it
        ended, the thread is let go and the answer is true (also when there was no thread); otherwise the
        thread is kept, still running, and the answer is false. */
    bool stop(std::int32_t timeout);

    /** Whether the task is under way: set by start, cleared when run returns. */
    bool isRunning() const { return running.load(std::memory_order_acquire); }
    /** Asks the task to end early without waiting for it. */
    void requestStop() { stopRequested.store(true, std::memory_order_release); }
    bool isStopRequested() const { return stopRequested.load(std::memory_order_acquire); }
    /** Whether the worker holds a thread; start does nothing until stop has let it go. */
    bool hasThread() const { return thread.get() != nullptr; }

protected:
    /** The task, on the worker's thread; its result is the thread's result. Poll isStopRequested. */
    virtual std::int32_t run() = 0;
    /** The native thread while the worker holds one (for the owner's thread, and for run itself). */
    INativeThread* getThread() const { return thread.get(); }

private:
    static std::int32_t threadEntry(void* worker);

    const char* name;
    const std::int32_t destroyTimeout;
    ObjectRef<INativeThread> thread;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
};

} // namespace tz
