// Native threads and re-entrant locks of the system library.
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

/** Whether address lies in the calling thread's stack. An object there ends with its scope whatever its
    reference count, so nothing may keep it. */
bool ZorvIsOnCurrentThreadStack(const void* address);

} // namespace tz
