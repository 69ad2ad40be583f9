#include "platform/system/AsymmetricFence.h"

#include <mutex>

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tz {

namespace fence_detail {
constinit std::atomic<bool> systemBarrier{false};
} // namespace fence_detail

namespace {
#if defined(__linux__)
long membarrier(int command) { return ::syscall(__NR_membarrier, command, 0, 0); }
#endif
} // namespace

void ZorvReadyAsymmetricFence() {
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(__linux__)
        // Registered once; a kernel without it leaves both sides full fences.
        if (membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0)
            fence_detail::systemBarrier.store(true, std::memory_order_release);
#endif
    });
}

void ZorvHeavyFence() {
#if defined(__linux__)
    // A light fence that saw the barrier ready came after the registration, which this thread saw through
    // whatever told it to look (the caller readied it first).
    if (fence_detail::systemBarrier.load(std::memory_order_acquire) &&
        membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return;
#endif
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

} // namespace tz
