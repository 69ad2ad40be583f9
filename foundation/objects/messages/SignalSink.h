// Signal sinks: observers that call one of a component's methods for a subject's messages (optionally for
// one message identifier only), kept and torn down by the component's SignalSinkList.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"

#include <cstdint>

namespace tz {

class SignalSinkList;

/** Embedded in a SignalSinkList, not reference counted. The subject is not retained: the sink forgets it
    when the subject signals "destroyed"; otherwise the sink must go before its subject. */
class SignalSink : public Uncounted<IObserver> {
public:
    enum Flags : std::uint32_t { kRegistered = 1 };

    /** The filter is copied; empty or null means every message. */
    explicit SignalSink(const char* filter);
    SignalSink(const SignalSink&) = delete;
    SignalSink& operator=(const SignalSink&) = delete;

    /** On "destroyed" the sink leaves its subject and forgets it; then messages that pass the filter go to
        handle ("destroyed" too, when the filter is empty). */
    void notify(ISubject* subject, IMessage& message) override;
    /** Removes the sink from its subject when it is registered there. */
    virtual ~SignalSink();
    virtual void handle(IMessage& message) = 0;

    /** Observes subject (not retained), after leaving the previous one. Null only leaves. */
    void observe(ISubject* subject);

    ISubject* getSubject() const { return subject; }
    const MutableCString& getFilter() const { return filter; }
    bool isRegistered() const { return (flags & kRegistered) != 0; }
    SignalSink* getNext() const { return next; }

private:
    friend class SignalSinkList;

    void leave();

    SignalSink* next = nullptr;
    SignalSink* previous = nullptr;
    MutableCString filter;
    ISubject* subject = nullptr;
    std::uint32_t flags = 0;
};

/** Calls a member function of target with each message that passes the filter. */
template <class T>
class MethodSignalSink : public SignalSink {
public:
    using Method = void (T::*)(IMessage& message);

    MethodSignalSink(const char* filter, T* target, Method method)
        : SignalSink(filter), target(target), method(method) {}

    void handle(IMessage& message) override { (target->*method)(message); }

private:
    T* target;
    Method method;
};

/** A component's sinks. Destroying the list destroys every sink, which removes it from its subject. */
class SignalSinkList {
public:
    SignalSinkList() = default;
    ~SignalSinkList();
    SignalSinkList(const SignalSinkList&) = delete;
    SignalSinkList& operator=(const SignalSinkList&) = delete;

    /** A new sink calling target's method for subject's messages with the identifier filter (all when
        empty), appended and registered with subject. Null when subject is null. */
    template <class T>
    SignalSink* add(ISubject* subject, const char* filter, T* target, void (T::*method)(IMessage&)) {
        if (!subject) return nullptr;
        return append(subject, new MethodSignalSink<T>(filter, target, method));
    }

    /** Destroys every sink whose subject is subject; nothing for null. */
    void removeAll(ISubject* subject);
    /** Destroys every sink. */
    void clear();

    SignalSink* getFirst() const { return first; }
    bool isEmpty() const { return first == nullptr; }

private:
    SignalSink* append(ISubject* subject, SignalSink* sink);
    void unlink(SignalSink* sink);

    SignalSink* first = nullptr;
    SignalSink* last = nullptr;
};

} // namespace tz
