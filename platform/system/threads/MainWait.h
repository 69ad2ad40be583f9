// The main thread's one place to wait: its wake-up and the descriptors of whoever has input for it.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tz {

/** A read of a source's descriptor that the main thread's wait makes into the source's buffer, kept from
    wait to wait while the source's descriptors stay the same (IWaitSource::lendAgain). */
struct WaitRead {
    int fd = -1;
    std::uint8_t* buffer = nullptr;
    std::size_t size = 0;
    /** As serveReadAhead's. */
    std::ptrdiff_t result = 0;
};

/** Input the main thread reads itself while it waits, so that what arrives reaches it without first
    waking another thread that would then wake it. */
class IWaitSource {
public:
    /** Appends the descriptors to watch during the coming wait (main thread, before each wait). */
    virtual void collectWaitDescriptors(std::vector<pollfd>& descriptors) = 0;
    /** Serves the descriptors this source appended, revents filled in, after a wait in which one of the
        waiting thread's descriptors was ready (main thread). */
    virtual void serveWaitDescriptors(const pollfd* descriptors, std::size_t count) = 0;
    /** The wait that collected its descriptors is over, served or not (main thread). */
    virtual void waitEnded() {}

    /** Whether the wait may read this source's descriptors itself (stream sockets): it then waits and
        reads in one step, rather than waking, then leaving the source to read. Asked as the source joins
        the waits; the answer holds for as long as it takes part. */
    virtual bool readsAhead() const { return false; }
    /** Lends the buffer the wait reads descriptor index (of those this source appended) into; null leaves
        it unread by this wait. A lent buffer is the wait's until serveReadAhead for it (main thread). */
    virtual std::uint8_t* readAheadBuffer(std::size_t /*index*/, std::size_t& /*size*/) { return nullptr; }
    /** Gives a lent buffer back, after the wait, with what came into it: result bytes, 0 at the end of the
        input, -errno when the read failed, -ECANCELED when the wait ended before anything came. Called
        for every buffer lent, before waitEnded; instead of serveWaitDescriptors (main thread). */
    virtual void serveReadAhead(std::size_t /*index*/, std::ptrdiff_t /*result*/) {}
    /** For the coming wait, in place of collectWaitDescriptors and readAheadBuffer for each descriptor:
        when this source would append the descriptors of the wait before again, and that wait lent a buffer
        for each (count reads, in the order appended), lends them again (each read's buffer and size set
        anew) and answers true. False leaves nothing lent, and the wait collects as usual. Asked only of a
        wait's one source (main thread). */
    virtual bool lendAgain(WaitRead* /*reads*/, std::size_t /*count*/) { return false; }
    /** Gives back the buffers lent again, each read's result filled in: in place of serveReadAhead for
        each, before waitEnded (main thread). */
    virtual void serveLentAgain(const WaitRead* /*reads*/, std::size_t /*count*/) {}

protected:
    virtual ~IWaitSource() = default;
};

/** Whoever hands a send to the main thread's next wait. */
class IWaitSend {
public:
    /** The send is over: result bytes went out (fewer than asked when the socket took no more), or -errno
        (-EAGAIN: the socket took nothing; -ECANCELED: it did not go out). It went out as the wait began;
        this comes as the wait ends, on the waiting thread, before it serves the sources. The bytes are the
        sender's again. */
    virtual void waitSendDone(std::ptrdiff_t result) = 0;

protected:
    virtual ~IWaitSend() = default;
};

/** Hands a send on a stream socket to the next wait of this thread, which makes it in the system call that
    begins the wait (one call where a send and a wait took two); it does not block. size bytes at data stay
    the sender's concern until waitSendDone. False when this thread does not wait that way (its last wait
    that could sleep did not read in a ring: no ring, or a source that does not read ahead) or holds as many
    sends as a wait takes: the caller sends itself. The waiting thread, outside its wait. */
bool ZorvSendWithNextWait(int fd, const std::uint8_t* data, std::size_t size, IWaitSend* sender);
/** Whether ZorvSendWithNextWait may take a send from this thread now (cheap). */
bool ZorvMaySendWithNextWait();
/** Takes back the sender's send while no wait has taken it up: it never goes out then, and waitSendDone
    does not come. False when none is held, or a wait made it (waitSendDone comes as that wait ends;
    ZorvWakeMainThread ends it sooner). Any thread. */
bool ZorvTakeBackWaitSend(IWaitSend* sender);
/** As ZorvTakeBackWaitSend, but a send that a wait makes now is awaited (the wait is woken to end): once
    this returns, no wait holds the sender any more (for its destructor). Any thread. */
void ZorvForgetWaitSend(IWaitSend* sender);

/** A source takes part in every wait that begins after the call; removal returns once no wait serves it
    any more (unless called from inside its own serving), so it may go right after. Any thread. */
void ZorvAddWaitSource(IWaitSource* source);
void ZorvRemoveWaitSource(IWaitSource* source);

/** Waits until ZorvWakeMainThread is called, a source's descriptor is ready (the source is served before
    this returns) or timeoutMs pass (-1: no limit). When every source reads ahead and the system lets it,
    the wait reads their descriptors as it waits (one system call where a poll and a read took two). A wake-up
   that came since the last wait ends the next one at once. Wakes may be spurious: callers check what they
   wait for and wait again. One thread waits at a time: the main thread. */
void ZorvWaitOnMainThread(std::int64_t timeoutMs);
/** As ZorvWaitOnMainThread, until deadline rather than for a time: a caller that keeps a deadline spares
    the wait a reading of the clock (where it sleeps in the ring). One that has passed ends it at once. */
void ZorvWaitOnMainThreadUntil(std::chrono::steady_clock::time_point deadline);
/** Ends the wait under way or the next one. Cheap when a wake-up is pending already. Any thread. */
void ZorvWakeMainThread();

/** How a wait whose sources all read ahead sleeps. ring (the default): one system call sends, reads and
    sleeps, but a socket's input wakes the thread from the ring's task work, so it goes back to its own CPU
    and waits there for it to wake. poll: a send, a poll and a read, each a call, but a socket wakes the
    thread on the waker's CPU, as it wakes a thread blocked in recv. Waits with a source that does not read
    ahead always poll. Any thread; from the next wait on. */
enum class MainWaitSleep { ring, poll };
void ZorvSetMainWaitSleep(MainWaitSleep sleep);
MainWaitSleep ZorvGetMainWaitSleep();

} // namespace tz
