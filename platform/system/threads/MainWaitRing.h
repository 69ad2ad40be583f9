// The ring the main thread's wait sleeps in where the system gives one: an io_uring, driven through liburing.
// Only the main wait uses it.
#pragma once

#include <liburing.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace tz {

/** A submission ring of the waiting thread: the wait queues reads of the sources' descriptors and of its own
    wake-up, and sleeps in the same call that submits them. Its completions run only when the thread asks for
    them (deferred task work), so an armed read of the wake-up takes nothing from a wait that polls instead.
    Every entry is tagged; its completion carries the tag. Used by the thread that opened it alone. */
class WaitRing {
public:
    static constexpr unsigned kEntries = 128;
    /** The tag of entries whose completion says nothing (cancels, and entries that did not go out). */
    static constexpr std::uint64_t kSilentTag = 0;

    WaitRing() = default;
    WaitRing(const WaitRing&) = delete;
    WaitRing& operator=(const WaitRing&) = delete;
    ~WaitRing();

    /** False when the system has no such ring or refuses one (then the wait polls). */
    bool open();

    /** Entries that can still be queued before the next enter. */
    unsigned room() const { return io_uring_sq_space_left(&ring); }

    // Queue an entry each (room() > 0).
    void queueSend(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t tag);
    /** A receive that watches the socket first (the input a wait reads is rarely there yet). */
    void queueReceive(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t tag);
    void queueRead(int fd, void* buffer, std::size_t size, std::uint64_t tag);
    void queueCancel(std::uint64_t cancelled);
    /** A timer at an absolute time of CLOCK_MONOTONIC; time stays the caller's until it completes. */
    void queueTimer(__kernel_timespec* time, std::uint64_t tag);
    /** Moves the timer tagged timer to time; its own completion is tagged tag. */
    void queueTimerUpdate(__kernel_timespec* time, std::uint64_t timer, std::uint64_t tag);

    /** Submits what is queued and waits until at least atLeast completions are there (those of entries that
        complete as they go out count); answers 0 or -errno (-EINTR: a signal). unsent counts the queued
        entries, last first, that did not go out (a call refused, or short of resources): they never go out
        as queued (each goes as a no-op with kSilentTag, or not at all), and the call did not wait. */
    int enter(unsigned& unsent, unsigned atLeast);

    /** Calls done(tag, result) for each completion there, in order. */
    template <class Done>
    void reap(Done done) {
        unsigned head = 0;
        unsigned count = 0;
        io_uring_cqe* entry = nullptr;
        io_uring_for_each_cqe(&ring, head, entry) {
            done(entry->user_data, entry->res);
            ++count;
        }
        io_uring_cq_advance(&ring, count);
    }

private:
    io_uring_sqe& next();

    io_uring ring{};
    bool opened = false;
    // The entries queued since the last enter, in order.
    std::array<io_uring_sqe*, kEntries> queuedEntries{};
    unsigned queued = 0;
};

} // namespace tz
