// IParamListener: the controller a parameter reports to — told of every value change that asks for an
// update and of the begin and end of a user's edit.
#pragma once

#include "platform/base/Unknown.h"

namespace tz {

class IParameter;

class IParamListener : public IUnknown {
public:
    static constexpr UID iid{0x31971683, 0x812B, 0x4ECE, 0x91, 0xEC, 0x79, 0xFB, 0xBD, 0x1C, 0xEA, 0xF0};

    /** The parameter's value changed and its setter asked for an update; answers whether it was taken. */
    virtual bool paramChanged(IParameter* parameter) = 0;
    /** A user's edit begins (true) or ends (false). */
    virtual void paramEditing(IParameter* parameter, bool begin) = 0;
    /** A Parameter with kNotifyController announces id ("changed" or "rangeChanged") to its controller
        here first: true when the controller took it. Otherwise (the default), and for what comes with
        more than an id (an alias's forwarded messages), the controller's observer face hears a message;
        a controller that hears every change can spare itself making and reading one. */
    virtual bool paramAnnounced(IParameter* /*parameter*/, const char* /*id*/) { return false; }

protected:
    ~IParamListener() = default;
};

} // namespace tz
