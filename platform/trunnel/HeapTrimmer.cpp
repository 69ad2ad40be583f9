#include "platform/trunnel/HeapTrimmer.h"

#include "platform/system/threads/Thread.h"

#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tz::trunnel {

HeapTrimmer::~HeapTrimmer() {
    INativeThread* running = nullptr;
    {
        MutexLock lock(mutex);
        ending = true;
        running = thread;
        thread = nullptr;
    }
    wake.notifyAll();
    if (!running) return;
    running->wait(-1);
    running->release();
}

void HeapTrimmer::freed(std::uint64_t bytes) {
    {
        MutexLock lock(mutex);
        if (ending) return;
        freedBytes += bytes;
        if (freedBytes < kTrimAfterBytes) return;
        if (!thread && !threadFailed) {
            INativeThread* made = ZorvCreateNativeThread(&HeapTrimmer::entry, "heap trim", this);
            if (made && !made->start()) {
                made->release(); // never started: nothing else holds it
                made = nullptr;
            }
            // Without a thread the pages stay with the heap, for later frames, as before.
            threadFailed = !made;
            thread = made;
        }
    }
    wake.notifyAll();
}

std::int32_t HeapTrimmer::entry(void* argument) {
    static_cast<HeapTrimmer*>(argument)->run();
    return 0;
}

void HeapTrimmer::run() {
    MutexLock lock(mutex);
    for (;;) {
        wake.wait(lock, [&]() TZ_REQUIRES(mutex) { return ending || freedBytes >= kTrimAfterBytes; });
        if (ending) return;
        freedBytes = 0;
        lock.unlock();
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
        ++trimCount;
        lock.lock();
        // What is freed meanwhile waits for the next trim: a trim stops every thread that needs an arena
        // of the heap while it walks it, so they are spaced out.
        wake.waitFor(lock, std::chrono::milliseconds(kGapMs), [&]() TZ_REQUIRES(mutex) { return ending; });
    }
}

} // namespace tz::trunnel
