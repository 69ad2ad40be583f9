// ScriptObject: the base of script objects. An interface such an object lacks is answered by a stub of
// that interface which the plug-in manager makes over it, so a script can act as any interface whose stub
// class is registered.
#pragma once

#include "foundation/objects/core/Object.h"

namespace tz {

class ScriptObject : public Object {
    DECLARE_CLASS(ScriptObject, Object)
public:
    ScriptObject() = default;
    ScriptObject(const ScriptObject& other) = default;

    Object* clone() const override { return new ScriptObject(*this); }
    /** Object's faces first; any other identifier is asked of a new stub made over this object (which
        holds its own reference to it), or answers kNoInterface. */
    tresult queryInterface(const UID& iid, void** out) override;
};

} // namespace tz
