/*
 * Polls from the GUI's idle loop until the demo host's window shows or patience runs out. start()
 * sets the deadline and registers the task; each onIdle() pass yields to the tutorial first, then
 * retries the open call until it succeeds, then looks for the window. Success, timeout and
 * destruction all end in stop().
 */
#include "app/shell/app/DemoOpener.h"

#include "app/shell/app/CorvaneApp.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "platform/gui/commands/ScreenshotMode.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/core/SystemTicks.h"
#include "zadavu/network/ServerDescription.h"

#include <cstdio>
#include <utility>

namespace tz {

namespace {

// False while there is no host list, so onIdle() asks again on its next pass.
bool openListedDemo() {
    DAWNetworkManager* hosts = DAWNetworkManager::peekInstance();
    return hosts && hosts->openDemo();
}

bool demoWindowShown() {
    DAWNetworkManager* hosts = DAWNetworkManager::peekInstance();
    if (!hosts) return false;
    for (const ObjectRef<NetworkItem>& entry : hosts->getNetworkList().getItems()) {
        const ControlPanelItem* item = ControlPanelItem::castFrom(entry->asUnknown());
        if (item && item->getDescription()->getServerContext() == DAWNetworkManager::kInProcessContext &&
            item->hasWindow() && ZorvGetWindowManager().isWindowShown(item->getWindowId().c_str()))
            return true;
    }
    return false;
}

} // namespace

DemoOpener::DemoOpener(Open open, Shown shown)
    : open(open ? std::move(open) : Open(&openListedDemo)),
      shown(shown ? std::move(shown) : Shown(&demoWindowShown)) {}

DemoOpener::~DemoOpener() { stop(); }

void DemoOpener::start() {
    deadline = ZorvGetSystemTicks() + kPatience;
    nextLook = 0;
    opened = false;
    running = true;
    hold(true);
    ZorvGetGUI().addIdleTask(this);
}

// The running flag lets the destructor follow a stop from onIdle() without removing the task
// twice.
void DemoOpener::stop() {
    if (!running) return;
    running = false;
    hold(false);
    ZorvGetGUI().removeIdleTask(this);
}

// Acts only on a change, so repeated passes cannot stack holds and each release matches one hold.
void DemoOpener::hold(bool on) {
    if (on == holding) return;
    holding = on;
    if (on)
        ZorvHoldScreenshots();
    else
        ZorvReleaseScreenshots();
}

void DemoOpener::onIdle() {
    const std::int64_t now = ZorvGetSystemTicks();
    if (ZorvGetWindowManager().isWindowShown(CorvaneApp::kTutorialWindow)) {
        hold(false); // the pictures show the tutorial: its user closes it, not the screenshot mode
        deadline = now + kPatience;
        nextLook = now + kTutorialLookMs;
        return;
    }
    hold(true);
    nextLook = 0;
    if (!opened && open()) {
        opened = true;
        // For example, a start at 5000 gives a deadline of 15000; an open that succeeds at 12000
        // moves it to 22000.
        deadline = now + kPatience; // the host's window comes once the host answered
    }
    // Tested before the deadline, so a window found on a late pass still counts.
    if (opened && shown()) return stop();
    if (now > deadline) {
        if (!opened)
            std::fprintf(stderr, "zadavu: the demo host did not appear; open it from the start page\n");
        stop();
    }
}

} // namespace tz
