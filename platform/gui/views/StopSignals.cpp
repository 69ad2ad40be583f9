#include "platform/gui/views/StopSignals.h"

#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/MainWait.h"
#include "platform/system/threads/SignalHandler.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace tz {

StopSignals::StopSignals(std::function<void()> stop, StopDeadline deadline)
    : stop(std::move(stop)), deadline(std::move(deadline)) {
    TZ_ASSERT_MAIN_THREAD();
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    // A hang-up the program was started to outlive (nohup), or an interrupt (a script's background job),
    // stays ignored: blocked, it would wait to be taken.
    for (const int stop : {SIGINT, SIGHUP}) {
        struct sigaction action {};
        if (sigaction(stop, nullptr, &action) != 0 || action.sa_handler != SIG_IGN) sigaddset(&set, stop);
    }
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter = std::thread([this] { wait(); });
}

StopSignals::~StopSignals() {
    detach();
    {
        MutexLock guard(releaseLock);
        released = true;
    }
    releasing.notifyAll();
    // The waiter still waits when the program ended otherwise: one of its own signals ends the wait.
    if (signalled == 0) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
}

void StopSignals::wait() {
    int taken = 0;
    sigwait(&set, &taken);
    if (released) return;
    signalled = taken;
    // A run loop's wait ends only for its wake hook; other waits of the main thread for its own wake.
    ZorvWakeSignalHandler();
    ZorvWakeMainThread();
    if (deadline.after.count() <= 0) return;
    MutexLock guard(releaseLock);
    if (releasing.waitFor(guard, deadline.after, [this] { return released.load(); })) return;
    // Held to the end: an end that comes now waits in the destructor until the process is gone.
    static constexpr char kLine[] = "warning: not ended in time after a stop signal; ending now\n";
    (void)!::write(STDERR_FILENO, kLine, sizeof kLine - 1); // not stdio: the stuck thread may hold its lock
    if (deadline.giveBack) deadline.giveBack();
    std::_Exit(deadline.exitCode);
}

void StopSignals::attach() {
    TZ_ASSERT_MAIN_THREAD();
    if (!attached) attached = ZorvGetGUI().addIdleTask(this);
}

void StopSignals::detach() {
    TZ_ASSERT_MAIN_THREAD();
    if (attached) ZorvGetGUI().removeIdleTask(this);
    attached = false;
}

void StopSignals::onIdle() {
    TZ_ASSERT_MAIN_THREAD();
    if (signalled == 0 || stopped) return;
    stopped = true;
    if (stop) stop();
}

std::int64_t StopSignals::getNextDue() const {
    TZ_ASSERT_MAIN_THREAD();
    return signalled != 0 && !stopped ? 0 : kNeverDue;
}

} // namespace tz
