// The main wait's held sends: a send handed to the next wait, which makes it in the call that begins the
// wait.
#include "platform/system/threads/MainWait.h"

#include "platform/system/threads/MainWaitCore.h"

#include <sys/socket.h>

#include <algorithm>
#include <mutex>

namespace tz {

void MainWait::takeHeldSends() TZ_REQUIRES(theMainThread) {
    MutexLock lock(mutex);
    for (std::size_t i = 0; i < heldCount; ++i) {
        HeldSend& held = heldSends[i];
        if ((held.word & kSendState) != kSendHeld) continue;
        held.word = (held.word & ~kSendState) | kSendTaken;
        // Its bytes stay in the slot: no send is held there until this one is over.
        sending[sendCount++] = {senderOf(held.word), i, -ECANCELED, false, false};
    }
    heldCount = 0;
}

void MainWait::finishSends() {
    if (sendCount == 0) return;
    setServing(true);
    // By index: a sender that hears may let another go (forget clears it here). Each send is over as
    // its sender has heard, not at the wait's end: what the sources do meanwhile may let a sender go,
    // even on this thread (a link's last holder), and its forgetting must not wait for this wait.
    for (std::size_t i = 0; i < sendCount; ++i) {
        if (IWaitSend* const sender = sending[i].sender) sender->waitSendDone(sending[i].result);
        MutexLock lock(mutex);
        heldSends[sending[i].slot].word = 0;
        sendsOver.notifyAll();
    }
    setServing(false);
    sendCount = 0;
}

bool MainWait::hold(int fd, const std::uint8_t* data, std::size_t size, IWaitSend* sender) {
    TZ_ASSERT_MAIN_THREAD();
    // Only the thread that waits in its ring holds sends, and only its waits take them up.
    if (!sender || fd < 0 || heldCount == kMostSends) return false;
    MutexLock lock(mutex);
    HeldSend& held = heldSends[heldCount];
    // Still the wait's under way (a send from inside a wait, which its senders have not heard of yet).
    if (held.word != 0) return false;
    ++heldCount;
    held.fd = fd;
    held.data = data;
    held.size = size;
    held.word = wordOf(sender, kSendHeld);
    return true;
}

bool MainWait::takeBackHeldLocked(IWaitSend* sender, bool& underWay) {
    const std::uintptr_t held = wordOf(sender, kSendHeld), taken = wordOf(sender, kSendTaken);
    bool any = false;
    underWay = false;
    for (HeldSend& send : heldSends) {
        if (send.word == held) {
            send.word = 0;
            any = true;
        } else if (send.word == taken) {
            underWay = true;
        }
    }
    return any;
}

bool MainWait::takeBack(IWaitSend* sender) {
    MutexLock lock(mutex);
    bool underWay = false;
    return takeBackHeldLocked(sender, underWay);
}

void MainWait::forget(IWaitSend* sender) {
    MutexLock lock(mutex);
    bool underWay = false;
    takeBackHeldLocked(sender, underWay);
    if (serving()) {
        // The waiting thread itself: its sends are over or not begun, or their senders hear now (one
        // let go meanwhile hears nothing more).
        for (std::size_t i = 0; i < sendCount; ++i)
            if (sending[i].sender == sender) sending[i].sender = nullptr;
        return;
    }
    if (!underWay) return;
    // The wait that made it hears how it went only as it ends: it ends now.
    lock.unlock();
    wake();
    lock.lock();
    const std::uintptr_t taken = wordOf(sender, kSendTaken);
    sendsOver.wait(lock, [&] {
        return std::none_of(heldSends.begin(), heldSends.end(),
                            [&](const HeldSend& send) { return send.word == taken; });
    });
}

bool ZorvMaySendWithNextWait() { return MainWait::ringSends(); }

bool ZorvSendWithNextWait(int fd, const std::uint8_t* data, std::size_t size, IWaitSend* sender) {
    return MainWait::ringSends() && mainWait().hold(fd, data, size, sender);
}

bool ZorvTakeBackWaitSend(IWaitSend* sender) { return sender && mainWait().takeBack(sender); }

void ZorvForgetWaitSend(IWaitSend* sender) {
    if (sender) mainWait().forget(sender);
}

} // namespace tz
