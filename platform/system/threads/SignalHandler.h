// The signal handler: observers per subject and the main thread's queue of deferred signals and posted
// messages.
#pragma once

#include "platform/base/Subject.h"

#include <cstdint>
#include <functional>

namespace tz {

/** Work the main thread hands to its own next pump (ISignalHandler::postCallHere), without a message made,
    retained or released for it. */
class IHereCall {
public:
    /** At the pump, on the main thread, in the place the call was given. */
    virtual void runHere() = 0;
    /** Forgotten unrun by a reset of the handler (main thread, outside the handler's lock). */
    virtual void droppedHere() = 0;

protected:
    ~IHereCall() = default;
};

/** Keeps observers per subject and the queue of deferred signals and posted messages. The queue is served
    by whoever pumps it (the run loop, or a test); delivery is in due order, then posting order. Nothing is
    delivered to a subject or observer after it was forgotten. Observers and subjects are not retained:
    their owners forget them (Object::cancelSignals) before they go. Before the handler keeps anything for
    a subject or observer (a subscription, a queued item) it calls that one's noteSignalsKept on the
    caller's thread, so one that never got the call has nothing to forget.

    A delivery goes to the observers a subject had when it began, in the order they were added: one removed
    (or whose subject was forgotten) meanwhile is skipped, one added meanwhile waits for the next signal.
    Observer calls and message releases never happen under the handler's lock, so observers and message
    destructors may call back into the handler. Subscriptions and pumping belong to the main thread;
    postMessage may be called from any thread. */
class ISignalHandler {
public:
    /** Adding an observer a second time keeps the one entry it has. */
    virtual void addObserver(ISubject* subject, IObserver* observer) = 0;
    virtual void removeObserver(ISubject* subject, IObserver* observer) = 0;
    /** Delivers message to every observer of subject before returning. */
    virtual void signal(ISubject* subject, IMessage& message) = 0;
    /** Queues the delivery to subject's observers (those it has at the next pump); takes over the caller's
        reference to message. */
    virtual void deferSignal(ISubject* subject, IMessage* message) = 0;
    /** Announces "changed" to subject's observers at once: signals the message installed with
        ZorvSetChangedMessage; nothing when none is installed. */
    virtual void changed(ISubject* subject) = 0;
    /** Delivers message to observer after delay ms (0 and -1: the next turn of the queue) as
        observer->notify(nullptr, *message); takes over the caller's reference to message. Any thread. */
    virtual void postMessage(IObserver* observer, IMessage* message, std::int32_t delay) = 0;
    /** As postMessage without delay, for the main thread when it pumps before it sleeps again (it read,
        in its wait, what the message stands for): the message waits in a place of its own, kept in due
        and posting order with the queue, without the handler's lock; the wake hook runs. From another
        thread, or while that place is taken, it is queued as postMessage queues it. */
    virtual void postMessageHere(IObserver* observer, IMessage* message) = 0;
    /** As postMessageHere for call, which its owner keeps alive until it ran, was dropped or was taken back
        with cancelCallHere. Main thread only; answers false, doing nothing, while the place is taken (the
        caller then posts a message). */
    virtual bool postCallHere(IHereCall* call) = 0;
    /** Takes call back unrun when it waits (its droppedHere is not called). */
    virtual void cancelCallHere(IHereCall* call) = 0;
    /** Forgets a subject: its observers and its queued deferred signals (their messages are released). */
    virtual void cancelSubject(ISubject* subject) = 0;
    /** Forgets an observer everywhere: its subscriptions and its posted messages (released). */
    virtual void cancelObserver(IObserver* observer) = 0;

    /** Delivers every item due when the pump starts and queued before it started; answers how many queued
        items were delivered (a deferred signal counts once, whatever its number of observers). Items
        queued during the pump wait for the next pump. */
    virtual std::int32_t pump() = 0;
    /** Milliseconds until the next queued item is due; -1 when the queue is empty. */
    virtual std::int64_t nextDueIn() const = 0;
    virtual bool hasPending() const = 0;

protected:
    ~ISignalHandler() = default;
};

ISignalHandler& ZorvGetSignalHandler();

/** The message that the handler's change announcement carries; the object library installs its
    "changed" message at start-up, so the handler need not know how messages are made. The new message is
    retained and the old one released; null clears it. */
void ZorvSetChangedMessage(IMessage* message);

/** Forgets every subscription and releases every queued message, so tests start from an empty handler.
    The changed message, the message factory and the wake hook stay installed. Main thread only, never
    during a delivery. */
void ZorvResetSignalHandler();

/** Installs the hook the handler calls whenever a new item becomes the first one due (on the posting
    thread, outside the handler's lock, so it may post again), so a run loop waiting for the next due item
    wakes up early. The hook must be callable from any thread. An empty function removes it. */
void ZorvSetSignalWakeHook(std::function<void()> hook);
/** Calls the wake hook as a new first item due would, for work another thread made due that is no queued
    item (an idle task's): a run loop waiting wakes for a pass. Any thread. */
void ZorvWakeSignalHandler();

/** Installs how the platform makes the messages it sends (the object library installs its Message); an
    empty function removes it. Answers the factory it replaced, so that one installed for a while (a
    test's) can put the program's back. */
std::function<IMessage*(const char* id)>
ZorvSetMessageFactory(std::function<IMessage*(const char* id)> factory);
/** A new message with that identifier and no arguments (count 1), or null when no factory is installed
    or it made none. */
IMessage* ZorvCreateMessage(const char* id);

} // namespace tz
