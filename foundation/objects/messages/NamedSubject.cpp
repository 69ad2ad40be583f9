/*
 * Connects observers and subjects that know each other only by a channel name, kept in the atom
 * table, or by a link that does not own its target. The free functions find or create a channel,
 * NamedSubject sends through one, and NamedSubscription keeps one observer registered on it.
 * ActivationSubscription switches such a subscription on and off as a watched object is activated
 * and deactivated. The links that hold no reference rely on the "destroyed" message to let go in
 * time.
 */
#include "foundation/objects/messages/NamedSubject.h"

#include "foundation/objects/messages/Message.h"
#include "platform/system/core/AtomTable.h"

namespace tz {

// ---- channels by name --------------------------------------------------------------------------------

ISubject* lookupNamedSubject(const char* name, bool create) {
    if (!name || !*name) return nullptr;
    IAtomTable& atoms = ZorvGetAtomTable();
    IUnknown* object = atoms.lookupAtom(name);
    if (!object && create) {
        // A plain Object is enough for a channel, since it offers the ISubject face that is
        // queried below.
        auto* channel = new Object;
        atoms.registerAtom(name, channel->asUnknown());
        channel->release(); // the table keeps it
        // Looked up again so that new and existing channels both arrive here with a reference from
        // the table, the one released further down.
        object = atoms.lookupAtom(name);
    }
    if (!object) return nullptr;
    // May be null when the registered object has no subject face; the looked-up reference is
    // released in either case. The caller must release the subject it receives.
    ISubject* subject = tz::queryInterface<ISubject>(object);
    object->release(); // the subject face holds it
    return subject;
}

void addNamedObserver(const char* name, IObserver* observer) {
    if (!observer) return;
    if (ISubject* subject = lookupNamedSubject(name, true)) {
        subject->addObserver(observer);
        subject->release(); // the looked-up subject
    }
}

void removeNamedObserver(const char* name, IObserver* observer) {
    if (!observer) return;
    if (ISubject* subject = lookupNamedSubject(name)) {
        subject->removeObserver(observer);
        subject->release(); // the looked-up subject
    }
}

// ---- NamedSubject ------------------------------------------------------------------------------------

ISubject* NamedSubject::resolve() {
    // Looked up afresh on each call, so a name registered to another object is followed. adopt
    // takes over the reference that the lookup returned.
    subject.adopt(lookupNamedSubject(name.str()));
    return subject.get();
}

void NamedSubject::signal(IMessage& message) {
    if (ISubject* target = resolve()) {
        // Held for the delivery: an observer may re-register the name and so drop the table's reference.
        ObjectRef<ISubject> keep(target);
        target->signal(message);
    }
}

// Takes over the caller's reference to the message in every case: it goes to the subject or is
// released here.
void NamedSubject::deferSignal(IMessage* message) {
    if (!message) return;
    if (ISubject* target = resolve())
        target->deferSignal(message);
    else
        message->release(); // nobody to hand it to
}

// ---- NamedSubscription -------------------------------------------------------------------------------

void NamedSubscription::subscribe() {
    // The flag makes a repeated call do nothing, so a single unsubscribe is enough to undo it.
    if (subscribed) return;
    addNamedObserver(name.str(), observer);
    subscribed = true;
}

void NamedSubscription::unsubscribe() {
    if (!subscribed) return;
    removeNamedObserver(name.str(), observer);
    subscribed = false;
}

// ---- ActivationSubscription --------------------------------------------------------------------------

ActivationSubscription::~ActivationSubscription() {
    // Both registrations have to end before this object does, or a subject could still notify it.
    watch(nullptr);
    subscription.unsubscribe();
}

void ActivationSubscription::watch(IUnknown* object) {
    if (watched) removeObserver(watched, this);
    watched = object;
    if (watched) addObserver(watched, this);
}

void ActivationSubscription::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    const bool activate = id == MessageID::kActivate;
    const bool deactivate = id == MessageID::kDeactivate;
    const bool destroyed = id == MessageID::kDestroyed;
    if (!activate && !deactivate && !destroyed) return;
    // Compares identity and not addresses, because two interface pointers to one object may
    // differ.
    if (!watched || !isSameObject(watched, subject)) return;
    if (destroyed) {
        // The window goes: forget it, so that nothing reaches for it later. The channel stays as it was.
        watch(nullptr);
        return;
    }
    // Skips a change that is already in effect: activate while subscribed, or deactivate while not
    // subscribed.
    if (activate == subscription.subscribed) return;
    if (activate)
        subscription.subscribe();
    else
        subscription.unsubscribe();
}

// ---- ObserverLink ------------------------------------------------------------------------------------

ObserverLink::~ObserverLink() { setSubject(static_cast<IUnknown*>(nullptr)); }

void ObserverLink::setSubject(IUnknown* object) {
    // The old link is undone and cleared first, so a null object, or one without a subject face,
    // leaves the link empty.
    if (linkedSubject) linkedSubject->removeObserver(this);
    linkedSubject = nullptr;
    linkedObject = nullptr;
    if (!object) return;
    ISubject* subject = tz::queryInterface<ISubject>(object);
    if (!subject) return;
    subject->release(); // kept without a reference: the link does not keep the object alive
    linkedSubject = subject;
    linkedObject = object;
    subject->addObserver(this);
}

void ObserverLink::notify(ISubject* subject, IMessage& message) {
    if (!linkedSubject || subject != linkedSubject) return;
    if (message.getID() != MessageID::kDestroyed) return;
    // Last chance to reach the subject, which is not kept alive by this link. Clearing both
    // pointers keeps a later setSubject or the destructor from calling into it.
    linkedSubject->removeObserver(this);
    linkedSubject = nullptr;
    linkedObject = nullptr;
}

} // namespace tz
