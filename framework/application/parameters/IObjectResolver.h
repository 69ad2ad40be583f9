// Faces through which a parameter finds helper objects at its controller: the object resolver (named
// objects) and the parameter resolver (an object for one parameter).
#pragma once

#include "platform/base/Unknown.h"

namespace tz {

class IParameter;

/** Gives a named helper object. Components answer it; parameters ask their controller for "Resolver". */
class IObjectResolver : public IUnknown {
public:
    static constexpr UID iid{0xE28156BC, 0x674A, 0x4663, 0x81, 0xE3, 0x77, 0x27, 0x46, 0x37, 0xF2, 0x26};

    /** The object named name with a new reference for the caller, or null. */
    virtual IUnknown* resolveObject(const char* name) = 0;

protected:
    ~IObjectResolver() = default;
};

/** Gives the object that a parameter stands for (a controller's, or its "Resolver" object's, answer to
    IParameter::resolve). */
class IParamResolver : public IUnknown {
public:
    static constexpr UID iid{0x91B1C554, 0x2717, 0x447F, 0x86, 0x6A, 0x37, 0x66, 0x07, 0xF8, 0x81, 0x06};

    /** The object for parameter with a new reference for the caller, or null. */
    virtual IUnknown* resolveParameter(IParameter* parameter) = 0;

protected:
    ~IParamResolver() = default;
};

} // namespace tz
