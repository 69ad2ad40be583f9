// Native threads, re-entrant locks and reader/writer locks of the system library.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

/** The function a native thread runs; its answer is the thread's result. */
using NativeThreadEntry = std::int32_t (*)(void* argument);

/** A thread of the operating system running one entry function once.

    There is no safe way to kill a thread from outside: whatever it holds (locks, the allocator, half-built
    data) would stay taken or broken. So terminate() never kills. It only raises a request that the running
    code may poll (isTerminateRequested), and the thread runs on until its entry returns. The running thread
    holds a reference of its own to this object, so releasing the last outside reference while it still
    runs frees nothing under it: the object goes when the entry has returned. What the entry uses is its
    owner's business: the owner must not free it before wait() has answered true. */
class INativeThread : public IUnknown {
public:
    static constexpr UID iid{0xFBDE983B, 0x5B15, 0x4B20, 0x8D, 0xE6, 0xB7, 0x80, 0xE1, 0xC5, 0x50, 0x39};

    /** A scheduling hint given before start; threads of this platform are all scheduled alike, so the
        value is only kept. */
    virtual void setPriority(std::int32_t priority) = 0;
    virtual std::int32_t getPriority() const = 0;
    /** Starts the entry on a new thread; false when it was started before or no thread could be made. */
    virtual bool start() = 0;
    /** Waits at most timeout ms (negative: without limit) for the entry to return; answers whether it has.
        A thread never started counts as ended. Called on the thread itself it answers false at once, since
        the thread cannot end while it waits for itself. */
    virtual bool wait(std::int32_t timeout) = 0;
    /** Asks the running code to end early; never kills the thread (see above). */
    virtual void terminate() = 0;
    virtual bool isTerminateRequested() const = 0;

protected:
    ~INativeThread() = default;
};

/** Makes a thread that will run entry(argument) once started; name labels it for debuggers (cut to the
    operating system's 15 characters; the text is copied). Answers the first reference, or null when entry
    is null. */
INativeThread* ZorvCreateNativeThread(NativeThreadEntry entry, const char* name, void* argument);

/** A re-entrant lock: the thread that holds it may take it again, and must give it back as often. */
class ISyncPrimitive : public IUnknown {
public:
    static constexpr UID iid{0xE7CDB083, 0xE3A6, 0x44BA, 0xBF, 0xDA, 0xBD, 0x19, 0x1B, 0x0B, 0x76, 0xFA};
    /** The class identifier under which other parts of the system name this kind of lock. */
    static constexpr UID cid{0xD50316C0, 0x6C0A, 0x455B, 0x9B, 0x0C, 0x5A, 0x22, 0x49, 0x0F, 0xB1, 0x8E};

    /** Waits until the calling thread holds the lock. */
    virtual void lock() = 0;
    /** Takes the lock when that needs no waiting. */
    virtual bool tryLock() = 0;
    /** Gives back one hold; false (and nothing changes) when the calling thread does not hold the lock. */
    virtual bool unlock() = 0;

protected:
    ~ISyncPrimitive() = default;
};

/** A new, free lock (the first reference). */
ISyncPrimitive* ZorvCreateSyncPrimitive();

/** A reader/writer lock: any number of threads hold it shared, or one thread holds it exclusively.

    A writer is not starved: once a thread waits for the exclusive hold, threads that do not hold the lock
    yet wait behind it for a shared one. A thread that holds it shared may take it shared again at any time
    (it is let in past a waiting writer, which waits for it anyway), and gives it back as often.

    The exclusive hold is not re-entrant: a thread that holds the lock exclusively and asks for it again,
    in either mode, or one that holds it shared and asks for the exclusive hold, would wait for itself
    forever; it is refused at once (false) instead. Holds belong to threads: unlock on a thread that has
    no hold of that mode is refused. */
class IAdvancedLock : public IUnknown {
public:
    static constexpr UID iid{0x3B8C2F5E, 0x9A71, 0x4D06, 0xB2, 0x4E, 0x5F, 0x1C, 0x07, 0xD3, 0x6A, 0x92};
    /** The class identifier under which other parts of the system name this kind of lock. */
    static constexpr UID cid{0x900461D4, 0x63C1, 0x41DF, 0xA7, 0xA2, 0x87, 0x06, 0x60, 0xA4, 0x8D, 0x89};

    enum Mode : std::int32_t { kShared = 0, kExclusive = 2 };

    /** Waits until the calling thread holds the lock in mode; false at once for an unknown mode or a
        request that could never be met (see above). */
    virtual bool lock(std::int32_t mode) = 0;
    /** Takes the lock in mode when that needs no waiting. */
    virtual bool tryLock(std::int32_t mode) = 0;
    /** Gives back one hold of mode; false (and nothing changes) when the calling thread has none. */
    virtual bool unlock(std::int32_t mode) = 0;

protected:
    ~IAdvancedLock() = default;
};

/** A new, free reader/writer lock (the first reference). */
IAdvancedLock* ZorvCreateAdvancedLock();

/** Whether address lies in the calling thread's stack. An object there ends with its scope whatever its
    reference count, so nothing may keep it. */
bool ZorvIsOnCurrentThreadStack(const void* address);

} // namespace tz
