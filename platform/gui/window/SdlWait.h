// SdlWait: the main thread's wait between passes of the SDL back end — on the display connection's
// descriptor where there is one, in short slices where there is none — and its wake from any thread.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/MainWait.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct SDL_Window;

namespace tz {

class SdlWait final : private IWaitSource {
public:
    SdlWait() = default;
    ~SdlWait() { stop(); }
    SdlWait(const SdlWait&) = delete;
    SdlWait& operator=(const SdlWait&) = delete;

    /** Watches the display connection of window, unless one is watched already. */
    void watch(SDL_Window* window) TZ_REQUIRES(theMainThread);
    /** Stops watching. */
    void stop() TZ_REQUIRES(theMainThread);
    /** Whether the display connection has a descriptor the wait watches (none on the dummy driver). */
    bool hasDescriptor() const TZ_REQUIRES(theMainThread) { return waitSource; }
    /** Waits at most timeout ms (forever below 0) until woken or until ready, asked before each wait
        (it takes what SDL has first), says input is queued. Main thread. */
    void wait(std::int64_t timeout, const std::function<bool()>& ready) TZ_REQUIRES(theMainThread);
    /** Ends a wait under way, or the next one; any thread. */
    void wake();

private:
    static constexpr std::int64_t kSlice = 10; // ms a wait lasts at most without a display descriptor

    // IWaitSource: the display connection. SDL reads it itself when pumped after the wait.
    void collectWaitDescriptors(std::vector<pollfd>& descriptors) override;
    void serveWaitDescriptors(const pollfd*, std::size_t) override {}

    int descriptor TZ_GUARDED_BY(theMainThread) = -1;
    bool waitSource TZ_GUARDED_BY(theMainThread) = false;
    Mutex mutex;
    bool woken TZ_GUARDED_BY(mutex) = false;
};

} // namespace tz
