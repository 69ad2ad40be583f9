// Gives the heap's free pages back to the system after large backlogs were freed.
#pragma once

#include "platform/base/ThreadAnnotations.h"

#include <atomic>
#include <cstdint>

namespace tz {
class INativeThread;
}

namespace tz::trunnel {

/** The output a closed link had queued goes back to the heap as many small blocks among others still in
    use, and the heap keeps their pages: once kTrimAfterBytes of it have been freed, a thread of this
    trimmer's own gives the heap's free pages back to the system, at most once every kGapMs. A trim holds
    each arena of the heap while it walks it (the main thread's among them, a few milliseconds for the
    backlogs of 48 links); off the transport thread, it holds up no link's reading or writing.
    Any thread; the thread starts at the first trim and ends with the trimmer. */
class HeapTrimmer {
public:
    static constexpr std::uint64_t kTrimAfterBytes = 1ull << 20;
    static constexpr std::int64_t kGapMs = 1000;

    HeapTrimmer() = default;
    ~HeapTrimmer();
    HeapTrimmer(const HeapTrimmer&) = delete;
    HeapTrimmer& operator=(const HeapTrimmer&) = delete;

    /** Output of bytes (as counted against the caps) was freed. */
    void freed(std::uint64_t bytes) TZ_EXCLUDES(mutex);
    /** Trims made so far (tests). */
    std::uint64_t trims() const { return trimCount.load(); }

private:
    static std::int32_t entry(void* argument);
    void run() TZ_EXCLUDES(mutex);

    Mutex mutex;
    ConditionVariable wake;
    std::uint64_t freedBytes TZ_GUARDED_BY(mutex) = 0;
    bool ending TZ_GUARDED_BY(mutex) = false;
    INativeThread* thread TZ_GUARDED_BY(mutex) = nullptr;
    bool threadFailed TZ_GUARDED_BY(mutex) = false;
    std::atomic<std::uint64_t> trimCount{0};
};

} // namespace tz::trunnel
