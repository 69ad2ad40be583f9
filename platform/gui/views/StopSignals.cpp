#include "platform/gui/views/StopSignals.h"

#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/MainWait.h"

#include <pthread.h>

#include <utility>

namespace tz {

StopSignals::StopSignals(std::function<void()> stop) : stop(std::move(stop)) {
    TZ_ASSERT_MAIN_THREAD();
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter = std::thread([this] {
        int taken = 0;
        sigwait(&set, &taken);
        if (!released) signalled = taken;
        ZorvWakeMainThread();
    });
}

StopSignals::~StopSignals() {
    detach();
    released = true;
    // The waiter still waits when the program ended otherwise: one of its own signals ends the wait.
    if (signalled == 0) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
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
