// The system library's pool of worker threads: work items of several owners run in scheduling order off
// the main thread, and one owner's items can be cancelled together.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/Subject.h"
#include "platform/base/ThreadAnnotations.h"

#include <cstdint>
#include <string>

namespace tz {

/** One piece of work for a pool. */
class IWorkItem : public IUnknown {
public:
    static constexpr UID iid{0x5E0B7A31, 0xC4D2, 0x4F18, 0x9B, 0x6A, 0x21, 0x7C, 0xE8, 0x40, 0x5D, 0x13};

    /** Whose item this is: cancelWork finds items by it. Compared by address only, never called. */
    virtual const void* getOwner() const = 0;
    /** The work, on a worker thread. */
    virtual void work() = 0;
    /** Called on the cancelling thread: for a queued item (which then never runs) or while work runs. */
    virtual void cancel() = 0;

protected:
    ~IWorkItem() = default;
};

/** The usual work item: its result reaches the main thread only as a message posted through the signal
    handler, and once cancel has returned it posts nothing. A subclass does its work in run. */
class WorkItem : public ::tz::Counted<IWorkItem> {
public:
    explicit WorkItem(const void* owner) : owner(owner) {}

    const void* getOwner() const final { return owner; }
    void work() final { run(); }
    void cancel() final;
    bool isCancelled() const;

protected:
    ~WorkItem() override = default;

    virtual void run() = 0;
    /** Called by cancel, after the item is marked cancelled and on the cancelling thread: a long run may
        take it as its cue to stop early. */
    virtual void onCancel() {}
    /** Posts message to observer (delivered when the main thread pumps the signal handler) unless the
        item was cancelled; takes over the caller's reference to message either way. True when posted. */
    bool post(IObserver* observer, IMessage* message);

private:
    const void* const owner;
    mutable Mutex mutex; // makes "not cancelled, so post" one step against cancel
    bool cancelled TZ_GUARDED_BY(mutex) = false;
};

/** How a pool is made. */
struct ThreadPoolDescription {
    std::string name; // labels the threads; may be empty
    std::int32_t minimumThreads = 1;
    std::int32_t maximumThreads = 1; // counts below 1 give one thread
    std::int32_t limit = -1;         // queued items at most; below 1: no limit
};

/** Worker threads and their queue. Threads are made on first need, up to the maximum count, and kept
    until terminate. The pool never constructs objects of its callers: whatever a work item uses must exist
    before it is scheduled (made on the main thread where it must be). Any thread may schedule and cancel. */
class IThreadPool : public IUnknown {
public:
    static constexpr UID iid{0x7A4C2E18, 0x3B9F, 0x4C61, 0x8D, 0x05, 0xE9, 0x12, 0x6F, 0xB4, 0x3A, 0xC7};

    enum CancelFlags : std::int32_t { kCancelOwner = 1 };

    /** Queues item (retained) behind the others; false, nothing kept, for null, once the pool is
        terminated, or when the queue is at its limit. */
    virtual bool scheduleWork(IWorkItem* item) = 0;
    /** With kCancelOwner: the queued items of owner are taken out, cancelled and released without running,
        and a running item of owner is cancelled (it runs on until it returns; it posts nothing more).
        Other flags, an owner without items, or a second call do nothing. */
    virtual void cancelWork(const void* owner, std::int32_t flags) = 0;
    /** Stops taking items, cancels and releases the queued ones, cancels the running ones and waits until
        every thread has ended; threads are never killed. A second call does nothing. Not from a work item. */
    virtual void terminate() = 0;
    /** The worker threads made so far. */
    virtual std::int32_t countThreads() const = 0;

protected:
    ~IThreadPool() = default;
};

/** A new pool (the first reference); it is terminated when its last reference goes. */
IThreadPool* ZorvCreateThreadPool(const ThreadPoolDescription& description);

/** Terminates every pool that still exists: the framework calls it as it shuts down, so no worker thread
    outlives the objects its items use. */
void ZorvTerminateThreadPools();

} // namespace tz
