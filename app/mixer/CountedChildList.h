// CountedChildList: the children of a host group or folder that its "count" says are in use — the ones
// that are idled and listed.
#pragma once

#include <cstdint>

namespace tz {

class Component;
class IMessage;
class IParameter;
class ISubject;
class IUnknown;

struct CountedChildList {
    Component* owner = nullptr;       // set at the owner's initialize
    IParameter* countParam = nullptr; // the owner's host parameter with tag 0

    /** Binds to owner's "count" (tag 0) and sets its notifyController flag. */
    void bind(Component* component);
    /** min(count, children): a fraction truncated, a value that is no number 0; negative stays negative
        (none); 0 without countParam. */
    std::int32_t visibleCount() const;
    /** "changed" of countParam: the owner signals "changed" itself; true. False otherwise. */
    bool notify(ISubject* subject, IMessage& message) const;
    /** Hands the first visibleCount children, in child order, to receiver (an IItemReceiver) as object
        items. */
    void collect(IUnknown* receiver) const;
};

} // namespace tz
