// The network route's transport thread: one asio context, run by one thread, with the links' deadlines.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace asio {
class io_context;
}

namespace tz::trunnel {

/** Owns the io_context that every socket, timer and report of the network route runs on, and the one
    thread that runs it. The thread starts on first need and runs until stop. It has no fixed tick: pass
    runs on it when the deadline the last pass answered (system ticks) comes, or when passSoon asks, and
    otherwise the thread sleeps until a socket is ready. Any thread may ask for it and post to it. */
class TransportThread {
public:
    /** Answered by a pass that holds no deadline. */
    static constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

    /** pass does what is due and answers its next deadline, or kNoDeadline. */
    explicit TransportThread(std::function<std::int64_t()> pass);
    /** Stops (see stop). Sockets and timers made on the context must be gone by then. */
    ~TransportThread();
    TransportThread(const TransportThread&) = delete;
    TransportThread& operator=(const TransportThread&) = delete;

    asio::io_context& context();
    /** Starts the thread unless it runs; false once stop was called or no thread could be made. */
    bool ensureRunning();
    bool isRunning() const;
    /** Whether the calling thread is the transport thread. */
    bool isCurrent() const;
    /** Runs job on the transport thread (queued while it does not run). */
    void post(std::function<void()> job);
    /** Returns once the thread has run what was posted to it before the call; at once while it does not
        run. Not from the thread itself. */
    void waitForPosted();
    /** Runs a pass soon: something new holds a deadline (any thread). */
    void passSoon();
    /** Passes run so far, each one a wake of the thread by its timer or by passSoon (tests, benchmarks). */
    std::uint64_t passCount() const;
    /** The deadline the last pass answered (tests). */
    std::int64_t nextDeadline() const;
    /** Refuses to start again, ends the thread's run and waits for it. Not from the thread itself. */
    void stop();
    /** Lets a thread ended by stop start again (a test's reset): what was posted and not run yet runs
        then. */
    void reopen();

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace tz::trunnel
