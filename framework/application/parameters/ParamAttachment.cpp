/*
 * Holds one parameter by counted reference, together with the controller connection, the observer
 * and the edit started through it. connect, follow and beginEdit record what they started; reset
 * reads those records to undo it and runs from the destructor and from both assignments. A move
 * carries the records along, a copy starts without them, and detach gives the reference away
 * without ending the edit or disconnecting. Changes reach the callback through Follower, a counted
 * object whose address stays the same when the attachment moves.
 */
#include "framework/application/parameters/ParamAttachment.h"

#include "foundation/objects/core/Object.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"

#include <utility>

namespace tz {

/** Observes the parameter for the attachment; an object of its own, so the attachment stays movable. */
class ParamAttachment::Follower : public Object {
public:
    Follower(IParameter& parameter, ChangeCallback callback)
        : parameter(&parameter), callback(std::move(callback)) {
        tz::addObserver(&parameter, static_cast<IObserver*>(this));
    }
    ~Follower() override { stop(); }
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;

    void setCallback(ChangeCallback value) { callback = std::move(value); }

    /** A "changed" delivered afterwards (a copy may still be queued) finds nobody to tell. */
    void stop() {
        // Runs a second time from the destructor after stopFollowing; the cleared pointer makes
        // that a no-op.
        if (!parameter) return;
        tz::removeObserver(parameter, static_cast<IObserver*>(this));
        parameter = nullptr;
        callback = nullptr;
    }

    void notify(ISubject*, IMessage& message) override {
        if (!parameter || !callback || message.getID() != MutableCString("changed")) return;
        // Held for the call: the callback may drop the attachment and with it this follower.
        ObjectRef<Follower> self(this);
        ObjectRef<IParameter> held(parameter);
        // A copy is called because the callback may itself call follow or stopFollowing, which
        // would replace or clear the stored function while it runs.
        ChangeCallback call = callback;
        call(*held);
    }

private:
    IParameter* parameter; // the attachment holds it while this observes
    ChangeCallback callback;
};

ParamAttachment::ParamAttachment() = default;

ParamAttachment::ParamAttachment(IParameter* parameter) : parameter(parameter) {}

ParamAttachment ParamAttachment::adopt(IParameter* parameter) {
    ParamAttachment made;
    // No further retain, where the constructor would add one to the reference the caller already
    // owns.
    made.parameter = adoptRef(parameter);
    return made;
}

ParamAttachment::ParamAttachment(const ParamAttachment& other) : parameter(other.parameter) {}

ParamAttachment& ParamAttachment::operator=(const ParamAttachment& other) {
    if (this != &other) {
        ObjectRef<IParameter> held(other.parameter); // other may go with what reset lets go
        reset();
        parameter = std::move(held);
    }
    return *this;
}

// Moving a plain pointer or bool only copies it, so exchange clears them in other. Left without a
// parameter, other then has nothing to undo in its own reset.
ParamAttachment::ParamAttachment(ParamAttachment&& other) noexcept
    : parameter(std::move(other.parameter)), connectedTo(std::exchange(other.connectedTo, nullptr)),
      follower(std::move(other.follower)), editing(std::exchange(other.editing, false)) {}

ParamAttachment& ParamAttachment::operator=(ParamAttachment&& other) noexcept {
    if (this != &other) {
        // What this attachment started on its old parameter is undone before the records are
        // overwritten.
        reset();
        parameter = std::move(other.parameter);
        connectedTo = std::exchange(other.connectedTo, nullptr);
        follower = std::move(other.follower);
        editing = std::exchange(other.editing, false);
    }
    return *this;
}

ParamAttachment::~ParamAttachment() { reset(); }

void ParamAttachment::connect(IParamListener* controller, std::int32_t tag) {
    if (!parameter) return;
    parameter->connect(controller, tag);
    connectedTo = controller;
}

void ParamAttachment::disconnect() {
    IParamListener* given = std::exchange(connectedTo, nullptr);
    if (parameter && given && parameter->getController() == given)
        parameter->connect(nullptr, parameter->getTag());
}

void ParamAttachment::follow(ChangeCallback callback) {
    if (!parameter) return;
    if (follower) {
        // The follower stays registered and only its callback changes, so the parameter is not
        // observed twice.
        follower->setCallback(std::move(callback));
        return;
    }
    follower = makeRef<Follower>(*parameter, std::move(callback));
}

void ParamAttachment::stopFollowing() {
    // Moved out first, so isFollowing is already false during stop, and the local reference keeps
    // the follower alive until it is done.
    if (ObjectRef<Follower> gone = std::move(follower)) gone->stop();
}

void ParamAttachment::beginEdit() {
    if (!parameter || editing) return;
    // Set before the call, so a beginEdit arriving from a reaction to it returns at the check
    // above.
    editing = true;
    parameter->beginEdit();
}

void ParamAttachment::setNormalized(float value) {
    if (parameter) parameter->setNormalized(value, true);
}

void ParamAttachment::setValue(const Variant& value) {
    if (parameter) parameter->setValue(value, true);
}

void ParamAttachment::endEdit() {
    if (!parameter || !editing) return;
    // Cleared first for the same reason: a reset during the call does not end the edit twice.
    editing = false;
    parameter->endEdit();
}

void ParamAttachment::reset() {
    // Without a parameter there is nothing to undo, as connect, follow and beginEdit all refuse to
    // start.
    if (!parameter) return;
    // Held to the end: ending the edit reaches the controller, which may drop other holds.
    ObjectRef<IParameter> held(parameter);
    // The edit ends while the follower and controller are still attached, so both can hear what it
    // brings about.
    endEdit();
    stopFollowing();
    disconnect();
    parameter.reset();
}

IParameter* ParamAttachment::detach() {
    // The follower keeps only a plain pointer to the parameter, which relies on the reference
    // given away here.
    stopFollowing();
    connectedTo = nullptr;
    editing = false;
    return parameter.detach();
}

} // namespace tz
