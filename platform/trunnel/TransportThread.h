// The network route's transport thread: one asio context, run by one thread, with the links' tick.
#pragma once

#include <functional>
#include <memory>

namespace asio {
class io_context;
}

namespace tz::trunnel {

/** Owns the io_context that every socket, timer and report of the network route runs on, and the one
    thread that runs it. The thread starts on first need and runs until stop; while it runs, tick is called
    every 10 ms on it. Any thread may ask for it and post to it. */
class TransportThread {
public:
    explicit TransportThread(std::function<void()> tick);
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
    /** Refuses to start again, ends the thread's run and waits for it. Not from the thread itself. */
    void stop();

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace tz::trunnel
