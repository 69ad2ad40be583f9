// System ticks: milliseconds of the monotonic clock, replaceable by a fake clock in tests.

#include "platform/system/SystemTicks.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

namespace tz {
namespace {

using TickSource = std::function<std::int64_t()>;

std::mutex& sourceMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// Null while the real clock is in use. Shared, so a caller keeps the source alive while it runs it even if
// another thread replaces it meanwhile.
std::shared_ptr<const TickSource>& currentSource() {
    static auto* source = new std::shared_ptr<const TickSource>;
    return *source;
}

// Whether a source replaces the real clock: the real clock, read on every packet, needs no lock.
std::atomic<bool> replaced{false};

std::int64_t realTicks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

} // namespace

std::int64_t ZorvGetSystemTicks() {
    if (!replaced.load(std::memory_order_acquire)) return realTicks();
    std::shared_ptr<const TickSource> source;
    {
        std::lock_guard lock(sourceMutex());
        source = currentSource();
    }
    return source ? (*source)() : realTicks();
}

void ZorvSetTickSource(std::function<std::int64_t()> source) {
    std::shared_ptr<const TickSource> replacement;
    if (source) replacement = std::make_shared<const TickSource>(std::move(source));
    std::lock_guard lock(sourceMutex());
    currentSource().swap(replacement);
    replaced.store(currentSource() != nullptr, std::memory_order_release);
    // The old source is released after the lock, when replacement goes out of scope.
}

} // namespace tz
