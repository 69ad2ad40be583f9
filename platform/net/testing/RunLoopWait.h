// Waiting for the network library in tests: the main thread pumps the signal queue and waits on the run
// loop's wait, which the queue's wake hook ends as soon as something is posted. No sleeping.
#pragma once

#include "platform/system/threads/MainWait.h"
#include "platform/system/threads/SignalHandler.h"

#include <functional>

namespace tz::test {

/** Pumps and waits until done answers true; false when it still does not after the safety bound (a hung
    transfer fails the test instead of hanging it). */
inline bool pumpUntil(const std::function<bool()>& done, int maxWaits = 1200) {
    ZorvSetSignalWakeHook([] { ZorvWakeMainThread(); });
    for (int i = 0; i < maxWaits; ++i) {
        ZorvGetSignalHandler().pump();
        if (done()) return true;
        ZorvWaitOnMainThread(100);
    }
    ZorvGetSignalHandler().pump();
    return done();
}

} // namespace tz::test
