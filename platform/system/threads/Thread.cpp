/*
 * Provides native threads, a re-entrant lock, a reader/writer lock and a test for addresses on the
 * caller's stack, built on standard and POSIX thread calls. A thread object goes from created to
 * started to ended under its mutex, and waiting depends on that order. Both locks follow one
 * scheme: a briefly held mutex guards a record of who holds the lock, and threads that must wait
 * sleep on a condition variable until that record lets them in.
 */
#include "platform/system/threads/Thread.h"

#include "platform/base/Counted.h"
#include "platform/base/Sanitizers.h"
#include "platform/base/ThreadAnnotations.h"

#include <pthread.h>

#ifdef TZ_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <system_error>
#include <thread>

namespace tz {

namespace {

class NativeThread final : public Counted<INativeThread> {
public:
    NativeThread(NativeThreadEntry entry, const char* name, void* argument)
        : entry(entry), name(name ? name : ""), argument(argument) {
        // The system keeps at most 15 bytes of a thread's name.
        if (this->name.size() > 15) this->name.resize(15);
    }

    void setPriority(std::int32_t value) override { priority.store(value); }
    std::int32_t getPriority() const override { return priority.load(); }

    // Keeping the mutex to the end also holds back the new thread: body() needs it to set ended,
    // so even an entry that returns at once cannot reach its release() before the thread member is
    // assigned.
    bool start() override {
        MutexLock guard(mutex);
        if (started) return false;
        retain(); // the running thread's own reference, given back when the entry has returned
        try {
            thread = std::thread([this] { body(); });
        } catch (const std::system_error&) {
            release(); // the caller still holds one, so this never deletes
            return false;
        }
        // Set only once the thread exists, so a failed start may be tried again.
        started = true;
        return true;
    }

    bool wait(std::int32_t timeout) override {
        MutexLock guard(mutex);
        if (!started || ended) return true;
        if (thread.get_id() == std::this_thread::get_id()) return false;
        if (timeout < 0)
            endedChanged.wait(guard, [this]() TZ_REQUIRES(mutex) { return ended; });
        else
            endedChanged.waitFor(guard, std::chrono::milliseconds(timeout),
                                 [this]() TZ_REQUIRES(mutex) { return ended; });
        return ended;
    }

    void terminate() override { terminateRequested.store(true); }
    bool isTerminateRequested() const override { return terminateRequested.load(); }

private:
    // A thread that never started has nothing to join. Any other must be joined or detached,
    // because destroying a joinable std::thread ends the whole program.
    ~NativeThread() override {
        if (!thread.joinable()) return;
        // The last reference goes either on the thread itself, right after its entry returned (it cannot
        // join itself, and has nothing left to do), or elsewhere after the thread gave its own one back.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }

    void body() {
        if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
        entry(argument);
        {
            MutexLock guard(mutex);
            ended = true;
        }
        endedChanged.notifyAll();
        // Must stay the last step: it may delete this object. Until then the thread's own
        // reference keeps the condition variable alive for the notification above, even if a woken
        // waiter drops its reference at once.
        release();
    }

    std::atomic<std::int32_t> priority{0};
    std::atomic<bool> terminateRequested{false};
    const NativeThreadEntry entry;
    std::string name;
    void* const argument;

    Mutex mutex;
    ConditionVariable endedChanged;
    bool started TZ_GUARDED_BY(mutex) = false;
    bool ended TZ_GUARDED_BY(mutex) = false;
    std::thread thread TZ_GUARDED_BY(mutex);
};

// The owner counts only while depth is above 0. Two lock() calls by one thread give depth 2; the
// first unlock() leaves 1 and wakes nobody, the second reaches 0 and frees the lock.
class RecursiveLock final : public Counted<ISyncPrimitive> {
public:
    void lock() override {
        const std::thread::id self = std::this_thread::get_id();
        MutexLock guard(mutex);
        freed.wait(guard, [&]() TZ_REQUIRES(mutex) { return depth == 0 || owner == self; });
        owner = self;
        ++depth;
    }

    bool tryLock() override {
        const std::thread::id self = std::this_thread::get_id();
        MutexLock guard(mutex);
        if (depth != 0 && owner != self) return false;
        owner = self;
        ++depth;
        return true;
    }

    bool unlock() override {
        {
            MutexLock guard(mutex);
            if (depth == 0 || owner != std::this_thread::get_id()) return false;
            if (--depth != 0) return true;
            owner = std::thread::id();
        }
        // One wake-up is enough: the waiters all want the same hold and only one can get it.
        freed.notifyOne();
        return true;
    }

private:
    ~RecursiveLock() override = default;

    Mutex mutex;
    ConditionVariable freed;
    std::thread::id owner TZ_GUARDED_BY(mutex);
    std::int64_t depth TZ_GUARDED_BY(mutex) = 0;
};

// Either readers has entries or writing is true, never both. Example: A holds shared, B waits for
// exclusive, then C asks for shared and waits behind B. A may still take a second hold (count 2);
// after its two unlocks B gets in, and C follows once B unlocks.
class ReaderWriterLock final : public Counted<IAdvancedLock> {
public:
    bool lock(std::int32_t mode) override { return take(mode, true); }
    bool tryLock(std::int32_t mode) override { return take(mode, false); }

    bool unlock(std::int32_t mode) override {
        const std::thread::id self = std::this_thread::get_id();
        {
            MutexLock guard(mutex);
            if (mode == kExclusive) {
                if (!writing || writer != self) return false;
                writing = false;
                writer = std::thread::id();
            } else if (mode == kShared) {
                auto found = readers.find(self);
                if (found == readers.end()) return false;
                // The entry goes at zero, so that an empty map means no readers, which is what a
                // waiting writer tests.
                if (--found->second == 0) readers.erase(found);
                if (!readers.empty()) return true;
            } else {
                return false;
            }
        }
        // Wakes everyone, since readers and writers sleep here with different conditions: a single
        // wake-up could reach a reader that must stay behind a waiting writer, and that writer
        // would sleep on.
        freed.notifyAll();
        return true;
    }

private:
    ~ReaderWriterLock() override = default;

    bool take(std::int32_t mode, bool wait) {
        const std::thread::id self = std::this_thread::get_id();
        MutexLock guard(mutex);
        if (writing && writer == self) return false; // it would wait for itself
        if (mode == kShared) {
            auto held = readers.find(self);
            if (held != readers.end()) { // already in: a waiting writer waits for this thread anyway
                ++held->second;
                return true;
            }
            auto free = [this]() TZ_REQUIRES(mutex) { return !writing && waitingWriters == 0; };
            if (!free()) {
                if (!wait) return false;
                freed.wait(guard, free);
            }
            readers.emplace(self, 1);
            return true;
        }
        if (mode != kExclusive || readers.count(self) > 0) return false;
        auto free = [this]() TZ_REQUIRES(mutex) { return !writing && readers.empty(); };
        if (!free()) {
            if (!wait) return false;
            // From here newcomers asking for a shared hold are kept out. The count drops in the
            // same locked step that sets writing, so no reader slips in between.
            ++waitingWriters;
            freed.wait(guard, free);
            --waitingWriters;
        }
        writing = true;
        writer = self;
        return true;
    }

    Mutex mutex;
    ConditionVariable freed;
    std::map<std::thread::id, std::int64_t> readers TZ_GUARDED_BY(mutex); // shared holds per thread
    bool writing TZ_GUARDED_BY(mutex) = false;
    std::thread::id writer TZ_GUARDED_BY(mutex);
    std::int32_t waitingWriters TZ_GUARDED_BY(mutex) = 0;
};

struct StackRange {
    std::uintptr_t low = 0;
    std::size_t size = 0;
};

// On failure the size stays or becomes 0, a range that contains no address.
StackRange currentThreadStack() {
    StackRange range;
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return range;
    void* low = nullptr;
    if (::pthread_attr_getstack(&attributes, &low, &range.size) == 0)
        range.low = reinterpret_cast<std::uintptr_t>(low);
    else
        range.size = 0;
    ::pthread_attr_destroy(&attributes);
    return range;
}

} // namespace

INativeThread* ZorvCreateNativeThread(NativeThreadEntry entry, const char* name, void* argument) {
    if (!entry) return nullptr;
    return new NativeThread(entry, name, argument);
}

ISyncPrimitive* ZorvCreateSyncPrimitive() { return new RecursiveLock; }

IAdvancedLock* ZorvCreateAdvancedLock() { return new ReaderWriterLock; }

bool ZorvIsOnCurrentThreadStack(const void* address) {
#ifdef TZ_ADDRESS_SANITIZER
    // With detect_stack_use_after_return the sanitizer moves stack frames to a "fake stack" of its own.
    if (void* fake = __asan_get_current_fake_stack())
        if (__asan_addr_is_in_fake_stack(fake, const_cast<void*>(address), nullptr, nullptr)) return true;
#endif
    // The stack's bounds never change for a thread (the main thread's covers its whole allowed growth).
    thread_local const StackRange stack = currentThreadStack();
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    // Subtracting avoids computing low + size, which could overflow; the first test keeps the
    // difference from wrapping. With low 0x1000 and size 0x100, 0x10FF is inside and 0x1100 is
    // not.
    return at >= stack.low && at - stack.low < stack.size;
}

} // namespace tz
