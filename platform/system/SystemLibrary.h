// The system library: signal handler and its main-thread queue, atom table, plug-in manager, UIDs,
// hashing, system ticks and debug output.
#pragma once

#include "platform/base/Subject.h"
#include "platform/text/TextLibrary.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace tz {

// ---- signal handler ----------------------------------------------------------------------------------
/** Keeps observers per subject and the queue of deferred signals and posted messages. The queue is served
    by whoever pumps it (the run loop, or a test); delivery is in due order, then posting order. Nothing is
    delivered to a subject or observer after it was forgotten. Observers and subjects are not retained:
    their owners forget them (Object::cancelSignals) before they go.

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
    The changed message stays installed. Main thread only, never during a delivery. */
void ZorvResetSignalHandler();

// ---- atom table --------------------------------------------------------------------------------------
/** Named process-wide objects ("Zorv.Settings"). */
class IAtomTable {
public:
    /** The object registered under name, retained; null when absent. */
    virtual IUnknown* lookupAtom(const char* name) = 0;
    /** Registers object (retained) under name, replacing an earlier one; null removes the name. */
    virtual void registerAtom(const char* name, IUnknown* object) = 0;
    virtual void removeAll() = 0;

protected:
    ~IAtomTable() = default;
};

IAtomTable& ZorvGetAtomTable();

// ---- plug-in manager ---------------------------------------------------------------------------------
/** Creates objects of built-in classes by class identifier. No code is ever loaded from a folder. */
class IPlugInManager {
public:
    /** Makes a new object of the class and hands its first reference to the caller, or answers null. */
    using Factory = std::function<IUnknown*()>;

    /** False (and the first factory kept) when classID is already registered. */
    virtual bool registerFactory(const UID& classID, Factory factory) = 0;
    virtual bool unregisterFactory(const UID& classID) = 0;
    /** A new object of classID asked for iid (out retained, or null): kResultOk, kClassNotRegistered,
        kNoInterface, or kResultFailed when the factory made nothing or out is null. */
    virtual tresult createInstance(const UID& classID, const UID& iid, void** out) = 0;

protected:
    ~IPlugInManager() = default;
};

IPlugInManager& ZorvGetPlugInManager();

// ---- identifiers and hashing -------------------------------------------------------------------------
/** A new random UID (version 4) from the operating system's random source. */
UID ZorvCreateUID();
/** A stable 32-bit hash of length bytes (MurmurHash3, x86 32-bit variant): the same on every run and
    machine, so it may be stored. */
std::uint32_t ZorvHash(const void* bytes, std::size_t length, std::uint32_t seed);

// ---- system ticks ------------------------------------------------------------------------------------
/** Milliseconds of a monotonic clock. */
std::int64_t ZorvGetSystemTicks();
/** Replaces the clock (tests install a fake one they advance by hand); an empty function restores the
    real clock. */
void ZorvSetTickSource(std::function<std::int64_t()> source);

// ---- debug output ------------------------------------------------------------------------------------
/** Writes text as it is (no line end added). */
void ZorvDebugPrintCString(const char* text);
/** Writes the text in UTF-8. */
void ZorvDebugPrintString(const IString* text);
/** A warning for the system's warning report; module is the reporting program module (opaque). The text is
    not printed again: callers print it first. */
void ZorvDebugReportWarning(const void* module, const IString* text);
/** Stops in a debugger when one is attached; nothing otherwise. */
void ZorvDebugBreakPoint();

/** Receives everything printed on the debug output (tests capture it); an empty function restores the
    default, standard error. */
void ZorvSetDebugOutput(std::function<void(std::string_view)> sink);
/** Receives warning reports; an empty function restores the default (nothing beyond the printed text). */
void ZorvSetWarningReport(std::function<void(const void* module, std::string_view utf8)> sink);

} // namespace tz
