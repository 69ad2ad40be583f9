/*
 * Answers the module's enter and exit calls and keeps a list of the signals the application sends,
 * oldest first and at most 1024 long. The functions assert the main thread, and that is all that
 * guards the list.
 */
#include "platform/gui/views/GUILibrary.h"

#include "platform/gui/views/ArgumentHandOver.h"
#include "platform/system/SystemLibrary.h"
#include "platform/system/threads/MainThread.h"

namespace tz {
namespace {

std::vector<std::array<std::int32_t, 3>> signals TZ_GUARDED_BY(theMainThread);

} // namespace

bool ZorvGUIModuleMain(std::int32_t reason) {
    TZ_ASSERT_MAIN_THREAD();
    switch (reason) {
    case kLibraryEnter:
        return true;
    case kLibraryExit:
        ZorvStopListeningForArguments();
        return true;
    default:
        return false;
    }
}

void ZorvSignalGUI(std::int32_t code, std::int32_t a, std::int32_t b) {
    TZ_ASSERT_MAIN_THREAD();
    // Bounded: a program that opens hosts for days keeps the latest ones.
    if (signals.size() >= 1024) signals.erase(signals.begin());
    signals.push_back({code, a, b});
}

// Hands out a copy, so a caller's list stays as it was when later signals come or the list is
// cleared.
std::vector<std::array<std::int32_t, 3>> ZorvGetGUISignals() {
    TZ_ASSERT_MAIN_THREAD();
    return signals;
}

void ZorvClearGUISignals() {
    TZ_ASSERT_MAIN_THREAD();
    signals.clear();
}

} // namespace tz
