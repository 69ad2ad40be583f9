// A bound on a scope for tests of real windows: a main thread that waits inside the window system for ever
// cannot report its own failure.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tz::test {

/** Ends the test program with a failure when the scope has not ended within bound. */
class Watchdog {
public:
    Watchdog(std::chrono::seconds bound, const char* what)
        : thread([this, bound, what] {
              std::unique_lock<std::mutex> lock(mutex);
              if (changed.wait_for(lock, bound, [this] { return done; })) return;
              std::fprintf(stderr, "failure: %s (not done within %lld s)\n", what,
                           static_cast<long long>(bound.count()));
              std::_Exit(1);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
        thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread thread;
};

} // namespace tz::test
