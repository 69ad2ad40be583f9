// Clang's thread-safety annotations, and a mutex, a shared mutex and scoped locks that carry them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

// The standard library's mutexes carry no annotations, so code checked by clang's -Wthread-safety locks
// these wrappers instead. On other compilers the annotations expand to nothing and the wrappers cost nothing.
#if defined(__clang__)
#define TZ_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TZ_THREAD_ANNOTATION(x)
#endif

/** A type that is a lock (a capability); name is what the warnings call it. */
#define TZ_CAPABILITY(name) TZ_THREAD_ANNOTATION(capability(name))
/** A type whose objects hold a lock for their scope. */
#define TZ_SCOPED_CAPABILITY TZ_THREAD_ANNOTATION(scoped_lockable)
/** A field read or written only with the lock held. */
#define TZ_GUARDED_BY(lock) TZ_THREAD_ANNOTATION(guarded_by(lock))
/** A pointer whose target is read or written only with the lock held. */
#define TZ_PT_GUARDED_BY(lock) TZ_THREAD_ANNOTATION(pt_guarded_by(lock))
/** Locks taken in this order: this one after (or before) the ones named. */
#define TZ_ACQUIRED_AFTER(...) TZ_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define TZ_ACQUIRED_BEFORE(...) TZ_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
/** The caller holds the locks (exclusively, or at least shared). */
#define TZ_REQUIRES(...) TZ_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TZ_REQUIRES_SHARED(...) TZ_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
/** The caller must not hold the locks (the function takes them, or calls out). */
#define TZ_EXCLUDES(...) TZ_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
/** The function takes (or gives back) the locks, held on return (or on entry). */
#define TZ_ACQUIRE(...) TZ_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TZ_ACQUIRE_SHARED(...) TZ_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define TZ_RELEASE(...) TZ_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TZ_RELEASE_SHARED(...) TZ_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define TZ_TRY_ACQUIRE(...) TZ_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
/** The function checks at run time that the lock is held; the analysis takes it as held after it. */
#define TZ_ASSERT_CAPABILITY(lock) TZ_THREAD_ANNOTATION(assert_capability(lock))
/** The function answers the lock. */
#define TZ_RETURN_CAPABILITY(lock) TZ_THREAD_ANNOTATION(lock_returned(lock))
/** The function is not checked (say why where it is used). */
#define TZ_NO_THREAD_SAFETY_ANALYSIS TZ_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace tz {

class ConditionVariable;
class MutexLock;

/** std::mutex, annotated. */
class TZ_CAPABILITY("mutex") Mutex {
public:
    void lock() TZ_ACQUIRE() { native.lock(); }
    void unlock() TZ_RELEASE() { native.unlock(); }
    bool tryLock() TZ_TRY_ACQUIRE(true) { return native.try_lock(); }

private:
    friend class MutexLock;
    std::mutex native;
};

/** std::shared_mutex, annotated: one writer or many readers. */
class TZ_CAPABILITY("shared mutex") SharedMutex {
public:
    void lock() TZ_ACQUIRE() { native.lock(); }
    void unlock() TZ_RELEASE() { native.unlock(); }
    void lockShared() TZ_ACQUIRE_SHARED() { native.lock_shared(); }
    void unlockShared() TZ_RELEASE_SHARED() { native.unlock_shared(); }

private:
    std::shared_mutex native;
};

/** Holds a Mutex for its scope; it may be given back and taken again meanwhile (a call made without the
    lock), and a ConditionVariable waits on it. */
class TZ_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) TZ_ACQUIRE(mutex) : held(mutex.native) {}
    ~MutexLock() TZ_RELEASE() = default;
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void unlock() TZ_RELEASE() { held.unlock(); }
    void lock() TZ_ACQUIRE() { held.lock(); }

private:
    friend class ConditionVariable;
    std::unique_lock<std::mutex> held;
};

/** Holds a SharedMutex exclusively for its scope. */
class TZ_SCOPED_CAPABILITY ExclusiveLock {
public:
    explicit ExclusiveLock(SharedMutex& mutex) TZ_ACQUIRE(mutex) : mutex(mutex) { mutex.lock(); }
    ~ExclusiveLock() TZ_RELEASE() { mutex.unlock(); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SharedMutex& mutex;
};

/** Holds a SharedMutex shared for its scope. */
class TZ_SCOPED_CAPABILITY SharedLock {
public:
    explicit SharedLock(SharedMutex& mutex) TZ_ACQUIRE_SHARED(mutex) : mutex(mutex) { mutex.lockShared(); }
    ~SharedLock() TZ_RELEASE() { mutex.unlockShared(); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

private:
    SharedMutex& mutex;
};

/** std::condition_variable for a MutexLock. The lock is given back during the wait and held again when
    the predicate is asked and on return; write the predicate as a lambda that TZ_REQUIRES the mutex. */
class ConditionVariable {
public:
    void notifyOne() { native.notify_one(); }
    void notifyAll() { native.notify_all(); }

    // Not checked: the analysis cannot see that the lock is held again around each call of done.
    template <class Predicate>
    void wait(MutexLock& lock, Predicate done) TZ_NO_THREAD_SAFETY_ANALYSIS {
        native.wait(lock.held, done);
    }
    template <class Duration, class Predicate>
    bool waitFor(MutexLock& lock, const Duration& bound, Predicate done) TZ_NO_THREAD_SAFETY_ANALYSIS {
        return native.wait_for(lock.held, bound, done);
    }

private:
    std::condition_variable native;
};

} // namespace tz
