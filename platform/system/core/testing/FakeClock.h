// A fake system clock for tests: installed while the object lives, advanced by hand.
#pragma once

#include "platform/system/core/SystemTicks.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tz {

/** Replaces the system ticks with a counter that moves only when advanced; the real clock is back when the
    object goes. One at a time. */
class FakeClock {
public:
    static constexpr std::int64_t kStart = 1000000;

    explicit FakeClock(std::int64_t start = kStart)
        : counter(std::make_shared<std::atomic<std::int64_t>>(start)) {
        ZorvSetTickSource([now = counter] { return now->load(); });
    }
    ~FakeClock() { ZorvSetTickSource({}); }

    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void advance(std::int64_t milliseconds) { counter->fetch_add(milliseconds); }
    void set(std::int64_t ticks) { counter->store(ticks); }
    std::int64_t now() const { return counter->load(); }

private:
    // Shared with the installed source, which may still be running on another thread when this goes.
    std::shared_ptr<std::atomic<std::int64_t>> counter;
};

} // namespace tz
