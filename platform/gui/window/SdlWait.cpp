// Waiting for SDL's input in the main thread's wait.
#include "platform/gui/window/SdlWait.h"

#include "platform/gui/window/SdlDisplay.h"

#include <algorithm>
#include <chrono>

namespace tz {

// Puts the main thread to sleep until input, a wake or a deadline. watch registers the display's
// descriptor as a wait source, wait loops over short or open-ended sleeps, and wake sets a flag
// under the mutex that wait checks before each sleep and clears on leaving.
void SdlWait::watch(SDL_Window* window) {
    if (waitSource) return;
    descriptor = sdl_internal::displayDescriptor(window);
    if (descriptor < 0) return;
    waitSource = true;
    ZorvAddWaitSource(this);
}

void SdlWait::stop() {
    if (waitSource) ZorvRemoveWaitSource(this);
    waitSource = false;
}

void SdlWait::wait(std::int64_t timeout, const std::function<bool()>& ready) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(timeout, 0));
    for (;;) {
        // Nothing SDL read already may stay in its buffers while the thread sleeps on the descriptor.
        const bool queued = ready();
        std::int64_t left = -1;
        {
            MutexLock lock(mutex);
            if (woken || queued) break;
        }
        if (timeout >= 0) {
            // Rounded up, so 0.4 ms left still sleeps 1 ms instead of ending early.
            left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                       .count();
            if (left <= 0) break;
        }
        // Without a descriptor ready must be asked again regularly: 250 ms left sleeps 10, 4 left
        // sleeps 4.
        if (!waitSource) left = left < 0 ? kSlice : std::min(left, kSlice);
        ZorvWaitOnMainThread(left);
    }
    MutexLock lock(mutex);
    woken = false;
}

void SdlWait::wake() {
    {
        MutexLock lock(mutex);
        woken = true;
    }
    // Comes after the flag, so the woken loop finds it set.
    ZorvWakeMainThread();
}

void SdlWait::collectWaitDescriptors(std::vector<pollfd>& descriptors) {
    TZ_ASSERT_MAIN_THREAD();
    if (descriptor >= 0) descriptors.push_back({descriptor, POLLIN, 0});
}

} // namespace tz
