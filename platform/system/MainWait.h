// The main thread's one place to wait: its wake-up and the descriptors of whoever has input for it.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tz {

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
        reads in one step, rather than waking, then leaving the source to read. */
    virtual bool readsAhead() const { return false; }
    /** Lends the buffer the wait reads descriptor index (of those this source appended) into; null leaves
        it unread by this wait. A lent buffer is the wait's until serveReadAhead for it (main thread). */
    virtual std::uint8_t* readAheadBuffer(std::size_t /*index*/, std::size_t& /*size*/) { return nullptr; }
    /** Gives a lent buffer back, after the wait, with what came into it: result bytes, 0 at the end of the
        input, -errno when the read failed, -ECANCELED when the wait ended before anything came. Called
        for every buffer lent, before waitEnded; instead of serveWaitDescriptors (main thread). */
    virtual void serveReadAhead(std::size_t /*index*/, std::ptrdiff_t /*result*/) {}

protected:
    virtual ~IWaitSource() = default;
};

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
/** Ends the wait under way or the next one. Cheap when a wake-up is pending already. Any thread. */
void ZorvWakeMainThread();

} // namespace tz
