// ParamAttachment: how a control or an owner holds a parameter. It keeps a counted reference, connects the
// parameter to the owner's listener through the parameter's own connect, runs an edit gesture (begin, set,
// end), follows the parameter's "changed", and undoes all of it when it goes. The parameter never knows it.
#pragma once

#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <functional>

namespace tz {

class IParameter;
class IParamListener;

class ParamAttachment {
public:
    /** Told that the followed parameter announced "changed". */
    using ChangeCallback = std::function<void(IParameter& parameter)>;

    /** Holds nothing. */
    ParamAttachment();
    /** Holds parameter (retained; may be null), connected to nothing. */
    explicit ParamAttachment(IParameter* parameter);
    /** Holds parameter, taking over a reference the caller already owns. */
    static ParamAttachment adopt(IParameter* parameter);

    /** Another hold of the same parameter with a reference of its own: it connects nothing, follows
        nothing and is in no edit, so it undoes nothing of the original's when it goes. */
    ParamAttachment(const ParamAttachment& other);
    ParamAttachment& operator=(const ParamAttachment& other);
    /** Hands everything over (reference, connection, follower, edit); other is left empty. */
    ParamAttachment(ParamAttachment&& other) noexcept;
    ParamAttachment& operator=(ParamAttachment&& other) noexcept;
    /** reset. */
    ~ParamAttachment();

    IParameter* get() const { return parameter.get(); }
    IParameter* operator->() const { return parameter.get(); }
    explicit operator bool() const { return parameter.get() != nullptr; }
    /** Holds the same parameter. */
    bool operator==(const ParamAttachment& other) const { return parameter.get() == other.parameter.get(); }

    /** The parameter's connect with controller and tag; the attachment remembers controller, so that it
        disconnects the parameter when it goes, unless someone else connected it in the meantime. */
    void connect(IParamListener* controller, std::int32_t tag);
    /** Connects the parameter to nothing (keeping its tag), only while it is still connected to the
        controller this attachment gave it; the attachment forgets the connection either way. */
    void disconnect();
    /** The controller this attachment connected and still remembers, or null. */
    IParamListener* getConnectedController() const { return connectedTo; }

    /** Calls callback whenever the parameter announces "changed" (as its observers hear it), until
        stopFollowing, reset or the end of the attachment. Replaces an earlier callback. Nothing without a
        parameter. */
    void follow(ChangeCallback callback);
    void stopFollowing();
    bool isFollowing() const { return follower.get() != nullptr; }

    /** The edit gesture of a control: beginEdit, then any number of setNormalized or setValue with update,
        then endEdit. A second begin while editing does nothing; an end without a begin does nothing. */
    void beginEdit();
    void setNormalized(float value);
    void setValue(const Variant& value);
    void endEdit();
    bool isEditing() const { return editing; }

    /** Ends an edit in progress, stops following, disconnects (as disconnect) and lets the parameter go. */
    void reset();
    /** Hands the reference back to the caller and forgets the parameter without ending anything: no end of
        an edit, no disconnect. Stops following. Null when nothing is held. */
    IParameter* detach();

private:
    class Follower;

    ObjectRef<IParameter> parameter;
    IParamListener* connectedTo = nullptr; // not retained: the owner outlives its attachments
    ObjectRef<Follower> follower;          // made by follow; its own object so the attachment can move
    bool editing = false;
};

} // namespace tz
