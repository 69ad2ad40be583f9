// A one-way gate for tests that hand work between threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tz::test {

/** wait() blocks until open() was called, on any thread. */
class Gate {
public:
    /** Notifies under the lock, so a waiter that then destroys the gate cannot race the notification. */
    void open() {
        std::lock_guard guard(mutex);
        isOpen = true;
        changed.notify_all();
    }
    void wait() {
        std::unique_lock guard(mutex);
        changed.wait(guard, [this] { return isOpen; });
    }
    /** Waits at most timeout for the gate; answers whether it is open. */
    template <class Rep, class Period>
    bool waitFor(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, timeout, [this] { return isOpen; });
    }
    /** Waits for the gate or for done() to turn true, checking done every millisecond. */
    template <class Done>
    void waitUnless(Done done) {
        std::unique_lock guard(mutex);
        while (!isOpen && !done())
            changed.wait_for(guard, std::chrono::milliseconds(1));
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool isOpen = false;
};

} // namespace tz::test
