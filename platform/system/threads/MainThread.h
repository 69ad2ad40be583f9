// The program's main thread: the one thread that runs the run loop, the GUI and the signal handler's queue.
#pragma once

#include "platform/base/ThreadAnnotations.h"

namespace tz {

/** Whether the caller runs on the main thread: the thread that started the program (static start-up runs
    there). Any thread. */
bool ZorvIsMainThread();

/** Reports a main-thread-only entry point reached from another thread and aborts: such a call races with
    everything the main thread owns, so going on would only hide the fault. */
[[noreturn]] void ZorvMainThreadViolation(const char* function, const char* file, int line);

/** Stands for the main thread in clang's thread-safety analysis, as a lock would: a field only that thread
    touches is TZ_GUARDED_BY(theMainThread), a function that needs the caller there TZ_REQUIRES it, and
    TZ_ASSERT_MAIN_THREAD() gives it to the rest of the function. */
class TZ_CAPABILITY("main thread") MainThreadRole {};
inline MainThreadRole theMainThread;

/** TZ_ASSERT_MAIN_THREAD's check: the test build aborts off the main thread; the analysis takes the caller
    as on the main thread from here on. */
inline void assertOnMainThread([[maybe_unused]] const char* function, [[maybe_unused]] const char* file,
                               [[maybe_unused]] int line) TZ_ASSERT_CAPABILITY(theMainThread) {
#if defined(TZ_THREAD_CHECKS) && TZ_THREAD_CHECKS
    if (!ZorvIsMainThread()) ZorvMainThreadViolation(function, file, line);
#endif
}

} // namespace tz

// Marks an entry point that belongs to the main thread. The test build checks it (a misuse aborts with the
// function's name); the release build compiles it to nothing. Either way clang's analysis holds the main
// thread after it, so the fields guarded by it may be touched.
#define TZ_ASSERT_MAIN_THREAD() ::tz::assertOnMainThread(__func__, __FILE__, __LINE__)
