// Faces of change notification: the subject, the observer and the message they exchange.
#pragma once

#include "platform/base/Unknown.h"

namespace tz {

class MutableCString;
class Variant;
class IMessage;

class IObserver : public IUnknown {
public:
    static constexpr UID iid{0xFBB66AB6, 0xCDF0, 0x4E39, 0x8E, 0x8E, 0x0C, 0xB9, 0x9F, 0x06, 0x2C, 0x46};
    /** Receives a signal of `subject`. */
    virtual void notify(class ISubject* subject, IMessage& message) = 0;
    /** The signal handler calls this, on the caller's thread, each time before it keeps something for this
        observer (a subscription, a posted message). An observer that forgets itself in the handler when it
        goes may skip that when this never came. Must not call into the handler. */
    virtual void noteSignalsKept() {}

protected:
    ~IObserver() = default;
};

class ISubject : public IUnknown {
public:
    static constexpr UID iid{0xDEFB56D5, 0x495E, 0x4F17, 0x9D, 0x52, 0xFA, 0xD4, 0x8B, 0x2F, 0xC8, 0x71};
    virtual void addObserver(IObserver* observer) = 0;
    virtual void removeObserver(IObserver* observer) = 0;
    /** Delivers the message to every observer before returning. */
    virtual void signal(IMessage& message) = 0;
    /** Queues the delivery; takes over the caller's reference to the message. */
    virtual void deferSignal(IMessage* message) = 0;
    /** As IObserver's: called before the signal handler keeps something for this subject (an observer, a
        deferred signal). */
    virtual void noteSignalsKept() {}

protected:
    ~ISubject() = default;
};

/** An identifier and up to eight arguments. Implemented by the framework's Message. */
class IMessage : public IUnknown {
public:
    static constexpr UID iid{0xD943E242, 0xF8C7, 0x4ED8, 0x80, 0x5C, 0x4C, 0x47, 0x85, 0x46, 0xB1, 0x14};
    virtual const MutableCString& getID() const = 0;
    virtual std::int32_t getArgCount() const = 0;
    /** A bad index answers a shared empty value, never null. */
    virtual const Variant& getArg(std::int32_t index) const = 0;

protected:
    ~IMessage() = default;
};

} // namespace tz
