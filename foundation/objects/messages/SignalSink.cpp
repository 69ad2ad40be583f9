/*
 * Registers observers with subjects and passes their messages through a filter to a handler. A
 * list links a new sink in and then lets it observe its subject, so from that moment messages can
 * arrive at notify. The registered flag records whether there is a registration to undo, which
 * lets the destructor, observe and notify share one way of leaving.
 */
#include "foundation/objects/messages/SignalSink.h"

#include "foundation/objects/messages/Message.h"

#include <utility>

namespace tz {

// ---- SignalSink --------------------------------------------------------------------------------------

SignalSink::SignalSink(const char* filter) {
    if (filter && *filter) this->filter.assign(filter);
}

SignalSink::~SignalSink() { leave(); }

void SignalSink::leave() {
    if ((flags & kRegistered) && subject) subject->removeObserver(this);
    flags &= ~kRegistered;
}

void SignalSink::observe(ISubject* newSubject) {
    leave();
    subject = newSubject;
    if (subject) {
        subject->addObserver(this);
        flags |= kRegistered;
    }
}

void SignalSink::notify(ISubject*, IMessage& message) {
    const MutableCString& id = message.getID();
    if (id == MessageID::kDestroyed) {
        leave();
        subject = nullptr;
    }
    if (!filter.isEmpty() && id != filter) return;
    // Last: the method may destroy this sink.
    handle(message);
}

// ---- SignalSinkList ----------------------------------------------------------------------------------

SignalSinkList::~SignalSinkList() { clear(); }

SignalSink* SignalSinkList::append(ISubject* subject, SignalSink* sink) {
    sink->previous = last;
    sink->next = nullptr;
    if (last)
        last->next = sink;
    else
        first = sink;
    last = sink;
    sink->observe(subject);
    return sink;
}

void SignalSinkList::unlink(SignalSink* sink) {
    if (sink->previous)
        sink->previous->next = sink->next;
    else
        first = sink->next;
    if (sink->next)
        sink->next->previous = sink->previous;
    else
        last = sink->previous;
    sink->next = sink->previous = nullptr;
}

// Matches by the pointer a sink holds now. A sink whose subject has signalled "destroyed" holds
// null, so it is not matched here and stays in the list until clear.
void SignalSinkList::removeAll(ISubject* subject) {
    if (!subject) return;
    for (SignalSink* sink = first; sink;) {
        // Read before the delete, because the link dies with the sink.
        SignalSink* following = sink->next;
        if (sink->subject == subject) {
            unlink(sink);
            delete sink;
        }
        sink = following;
    }
}

void SignalSinkList::clear() {
    while (SignalSink* sink = first) {
        unlink(sink);
        delete sink;
    }
}

} // namespace tz
