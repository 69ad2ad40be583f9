// The main thread as a capability of clang's thread-safety analysis (make check-thread-safety).
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

/** Stands for the main thread in the analysis: a field only that thread touches is
    TZ_GUARDED_BY(theMainThread), and a function that runs there begins with TZ_ON_MAIN_THREAD(). */
class TZ_CAPABILITY("main thread") MainThreadRole {};
inline MainThreadRole theMainThread;

/** TZ_ASSERT_MAIN_THREAD's check (the test build aborts off the main thread), and for the analysis: the
    caller holds theMainThread from here on. */
inline void assertOnMainThread([[maybe_unused]] const char* function, [[maybe_unused]] const char* file,
                               [[maybe_unused]] int line) TZ_ASSERT_CAPABILITY(theMainThread) {
#if defined(TZ_THREAD_CHECKS) && TZ_THREAD_CHECKS
    if (!ZorvIsMainThread()) ZorvMainThreadViolation(function, file, line);
#endif
}

} // namespace tz

#define TZ_ON_MAIN_THREAD() ::tz::assertOnMainThread(__func__, __FILE__, __LINE__)
