// ReusableMessage: a message without arguments that a sender signals again and again, made once and handed
// out again for as long as no listener kept or renamed it.
#pragma once

#include "foundation/objects/messages/Message.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class ReusableMessage final : public Message {
public:
    explicit ReusableMessage(const char* id) : Message(MutableCString(id)), madeFor(id) {}

    /** Whether it may be handed out again as id: only its keeper holds it, it has no arguments, and no
        script renamed it. */
    bool reusableAs(const char* id) const {
        if (refCount.load() != 1 || getArgCount() != 0 || written) return false;
        return id == madeFor || getID() == id; // the text made from, mostly: no comparison
    }

    /** kept, made anew for id when there is none or it is not reusable (kept holds its only reference). */
    static IMessage& take(ObjectRef<ReusableMessage>& kept, const char* id) {
        if (!kept || !kept->reusableAs(id)) kept = makeRef<ReusableMessage>(id);
        return *kept;
    }

    /** A script may rename the message: once written, it is not handed out again. */
    bool setProperty(const char* name, const Variant& value) override {
        written = true;
        return Message::setProperty(name, value);
    }

private:
    const char* madeFor;
    bool written = false;
};

} // namespace tz
