// Named signal channels ("Zorv.Settings", "Zorv.FileSystem"): subscribing and signalling by name through
// the atom table, subscriptions tied to a window's activity, and links to one observed object.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"

#include <type_traits>

namespace tz {

/** The subject face of the object registered under name in the atom table, retained; null when there is
    none. With create, a plain Object is registered under the name first when the name is absent.

    Subscribing creates the channel and signalling never does. An observer that subscribes before anyone
    has signalled must still hear the first signal, so the channel has to exist once it has a listener;
    while nobody listens, there is nobody to deliver to and nothing needs to be made. Every user of a name
    thus reaches the one object the atom table holds for it, and delivery is synchronous on the calling
    thread. */
ISubject* lookupNamedSubject(const char* name, bool create = false);

/** Adds observer to the channel's subject, creating the channel when it does not exist yet. */
void addNamedObserver(const char* name, IObserver* observer);
/** Removes observer from the channel's subject; nothing when the name has no object. */
void removeNamedObserver(const char* name, IObserver* observer);

/** Signals on a channel by name, usually as a local or a static member of its user. The subject is looked
    up again on each signal, so a channel re-registered in the atom table (or made only after this holder)
    is followed; the last one found is kept. */
class NamedSubject {
public:
    /** The name is copied. */
    explicit NamedSubject(const char* name) { this->name.assign(name); }
    NamedSubject(const NamedSubject&) = delete;
    NamedSubject& operator=(const NamedSubject&) = delete;

    /** Delivers message to every observer of the channel before returning; nothing when the channel has
        no object. */
    void signal(IMessage& message);
    /** Queues the delivery and hands over the caller's reference to message; when the channel has no
        object, the message is released at once. */
    void deferSignal(IMessage* message);

    const MutableCString& getName() const { return name; }
    /** The subject found last (no new reference), or null. */
    ISubject* getSubject() const { return subject.get(); }

private:
    ISubject* resolve();

    ObjectRef<ISubject> subject;
    MutableCString name;
};

/** One observer's subscription to a channel. Destroying it unsubscribes. */
class NamedSubscription {
public:
    NamedSubscription() = default;
    /** The name is copied; observer is not retained. */
    NamedSubscription(const char* name, IObserver* observer) : observer(observer) { this->name.assign(name); }
    ~NamedSubscription() { unsubscribe(); }
    NamedSubscription(const NamedSubscription&) = delete;
    NamedSubscription& operator=(const NamedSubscription&) = delete;

    /** Adds the observer to the channel unless it is subscribed already. */
    void subscribe();
    /** Removes the observer from the channel when it is subscribed. */
    void unsubscribe();

    bool isSubscribed() const { return subscribed; }
    const MutableCString& getName() const { return name; }
    IObserver* getObserver() const { return observer; }

private:
    friend class ActivationSubscription;

    MutableCString name;
    IObserver* observer = nullptr;
    bool subscribed = false;
};

/** Listens on a channel only while a watched window or view is active: its "activate" subscribes the
    observer, its "deactivate" unsubscribes. Embedded in its owner, so retain and release do not count. */
class ActivationSubscription : public Uncounted<IObserver> {
public:
    /** The name is copied; observer is not retained. */
    ActivationSubscription(const char* name, IObserver* observer) : subscription(name, observer) {}
    /** Stops watching, then unsubscribes. */
    virtual ~ActivationSubscription();
    ActivationSubscription(const ActivationSubscription&) = delete;
    ActivationSubscription& operator=(const ActivationSubscription&) = delete;

    /** Watches object (not retained) for activation, after stopping to watch the previous one. The object
        must signal "destroyed" or be replaced here before it goes. Null stops watching. */
    void watch(IUnknown* object);

    void notify(ISubject* subject, IMessage& message) override;

    bool isSubscribed() const { return subscription.isSubscribed(); }
    IUnknown* getWatched() const { return watched; }

private:
    NamedSubscription subscription;
    IUnknown* watched = nullptr;
};

/** An uncounted link to one observed object, cleared when that object signals "destroyed". Embedded in its
    owner: it answers no interface, and retain and release do not count. */
class ObserverLink : public IObserver {
public:
    ObserverLink() = default;
    /** Stops observing the linked object. */
    virtual ~ObserverLink();
    ObserverLink(const ObserverLink&) = delete;
    ObserverLink& operator=(const ObserverLink&) = delete;

    tresult queryInterface(const UID&, void** out) override {
        if (out) *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }

    /** Unlinks from the current object, then links to object when it has a subject face. The object is
        not retained: it must signal "destroyed" or be unlinked before it goes. Null only unlinks. */
    void setSubject(IUnknown* object);
    void setSubject(Object* object) { setSubject(object ? object->asUnknown() : nullptr); }

    IUnknown* getLinkedObject() const { return linkedObject; }
    ISubject* getLinkedSubject() const { return linkedSubject; }
    bool hasSubject() const { return linkedSubject != nullptr; }

    /** Unlinks on "destroyed" from the linked subject; everything else is ignored. */
    void notify(ISubject* subject, IMessage& message) override;

    /** Moves observer from the object in holder to newObject: observer leaves the old object, holder then
        holds newObject (retained) and observer watches it. newObject is retained before the old object is
        released, so giving the held object again keeps it alive and attached. Null only leaves. */
    template <class T>
    static void observe(IObserver* observer, ObjectRef<T>& holder, T* newObject) {
        if (newObject) newObject->retain();
        if (T* old = holder.get()) removeObserver(unknownOf(old), observer);
        holder.adopt(newObject);
        if (newObject) addObserver(unknownOf(newObject), observer);
    }

private:
    template <class T>
    static IUnknown* unknownOf(T* object) {
        if constexpr (std::is_base_of_v<Object, T>)
            return object->asUnknown();
        else
            return object;
    }

    IUnknown* linkedObject = nullptr;
    ISubject* linkedSubject = nullptr;
};

} // namespace tz
