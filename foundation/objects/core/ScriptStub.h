// ScriptStub: the object through which a script object acts as one of the system's faces. The plug-in
// manager makes one when a script offers itself as that face; each call of the face becomes a method call
// of the script.
#pragma once

#include "foundation/objects/core/Object.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"

namespace tz {

/** Counted like every platform object; answers the listed faces, and the scripting face with the script
    object itself, so that the script behind a stub can be found. Thread safety: as the script object. */
template <class Face, class... MoreFaces>
class ScriptStub : public Counted<Face, MoreFaces...> {
public:
    /** scriptObject's scripting face is retained; a null or non-scripting object leaves the stub mute. */
    explicit ScriptStub(IUnknown* scriptObject)
        : script(adoptRef(scriptObject ? tz::queryInterface<IScriptable>(scriptObject) : nullptr)) {}

    tresult queryInterface(const UID& iid, void** out) override {
        if (out && iid == IScriptable::iid && script) {
            script->retain();
            *out = script.get();
            return kResultOk;
        }
        return Counted<Face, MoreFaces...>::queryInterface(iid, out);
    }

protected:
    /** Calls the script's method; false without a script or when the script does not answer. The script
        is held for the call, as it may drop this stub while it runs. */
    bool invoke(Variant& result, IMessage& message) {
        if (!script) return false;
        ObjectRef<IScriptable> keep = script;
        return keep->invokeMethod(result, message);
    }

    ObjectRef<IScriptable> script;
};

} // namespace tz
