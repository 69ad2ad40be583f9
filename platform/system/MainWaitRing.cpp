#include "platform/system/MainWaitRing.h"

#include <sys/socket.h>

#include <algorithm>
#include <climits>

namespace tz {

WaitRing::~WaitRing() {
    if (opened) io_uring_queue_exit(&ring);
}

bool WaitRing::open() {
    io_uring_params params{};
    // Every entry goes out even when one of them fails (that one completes with its error).
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_SUBMIT_ALL;
    if (io_uring_queue_init_params(kEntries, &ring, &params) < 0) return false;
    opened = true;
    if ((params.features & IORING_FEAT_NODROP) == 0) return false;
    // Entered by its index among this thread's registered rings, the call spares looking the descriptor up
    // on every wait. A system without them takes the descriptor.
    io_uring_register_ring_fd(&ring);
    return true;
}

io_uring_sqe& WaitRing::next() {
    // The caller looked at room(), and every enter takes up or silences all that was queued.
    io_uring_sqe* const entry = io_uring_get_sqe(&ring);
    queuedEntries[queued++] = entry;
    return *entry;
}

void WaitRing::queueSend(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t tag) {
    io_uring_sqe& entry = next();
    io_uring_prep_send(&entry, fd, data, std::min<std::size_t>(size, UINT32_MAX),
                       MSG_DONTWAIT | MSG_NOSIGNAL);
    io_uring_sqe_set_data64(&entry, tag);
}

void WaitRing::queueReceive(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t tag) {
    io_uring_sqe& entry = next();
    io_uring_prep_recv(&entry, fd, buffer, std::min<std::size_t>(size, UINT32_MAX), 0);
    // The thread sent, then waits for the answer: the ring watches the socket at once rather than first
    // trying a read that finds nothing.
    entry.ioprio |= IORING_RECVSEND_POLL_FIRST;
    io_uring_sqe_set_data64(&entry, tag);
}

void WaitRing::queueRead(int fd, void* buffer, std::size_t size, std::uint64_t tag) {
    io_uring_sqe& entry = next();
    io_uring_prep_read(&entry, fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, UINT32_MAX)), 0);
    io_uring_sqe_set_data64(&entry, tag);
}

void WaitRing::queueCancel(std::uint64_t cancelled) {
    io_uring_sqe& entry = next();
    io_uring_prep_cancel64(&entry, cancelled, 0);
    io_uring_sqe_set_data64(&entry, kSilentTag);
}

void WaitRing::queueTimer(__kernel_timespec* time, std::uint64_t tag) {
    io_uring_sqe& entry = next();
    io_uring_prep_timeout(&entry, time, 0, IORING_TIMEOUT_ABS);
    io_uring_sqe_set_data64(&entry, tag);
}

void WaitRing::queueTimerUpdate(__kernel_timespec* time, std::uint64_t timer, std::uint64_t tag) {
    io_uring_sqe& entry = next();
    io_uring_prep_timeout_update(&entry, time, timer, IORING_TIMEOUT_ABS);
    io_uring_sqe_set_data64(&entry, tag);
}

int WaitRing::enter(unsigned& unsent, unsigned atLeast) {
    const int done = io_uring_submit_and_wait(&ring, atLeast);
    // What the system did not take stays in the ring, the last entries queued: each goes out as a no-op
    // with the next call, so that nothing of it happens after the caller gave its buffers back.
    unsent = std::min(queued, io_uring_sq_ready(&ring));
    for (unsigned i = queued - unsent; i < queued; ++i) {
        io_uring_prep_nop(queuedEntries[i]);
        io_uring_sqe_set_data64(queuedEntries[i], kSilentTag);
    }
    queued = 0;
    return done < 0 ? done : 0;
}

} // namespace tz
