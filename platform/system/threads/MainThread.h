// The program's main thread: the one thread that runs the run loop, the GUI and the signal handler's queue.
#pragma once

namespace tz {

/** Whether the caller runs on the main thread: the thread that started the program (static start-up runs
    there). Any thread. */
bool ZorvIsMainThread();

/** Reports a main-thread-only entry point reached from another thread and aborts: such a call races with
    everything the main thread owns, so going on would only hide the fault. */
[[noreturn]] void ZorvMainThreadViolation(const char* function, const char* file, int line);

} // namespace tz

// Marks an entry point that belongs to the main thread. The test build checks it (a misuse aborts with the
// function's name); the release build compiles it to nothing.
#if defined(TZ_THREAD_CHECKS) && TZ_THREAD_CHECKS
#define TZ_ASSERT_MAIN_THREAD()                                                                              \
    (::tz::ZorvIsMainThread() ? (void)0 : ::tz::ZorvMainThreadViolation(__func__, __FILE__, __LINE__))
#else
#define TZ_ASSERT_MAIN_THREAD() ((void)0)
#endif
