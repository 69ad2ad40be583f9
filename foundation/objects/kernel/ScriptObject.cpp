/*
 * Answers interface queries in two steps: the faces the object itself has come first, then a stub
 * that the plug-in manager makes over the object for the missing identifier.
 */
#include "foundation/objects/kernel/ScriptObject.h"

#include "platform/system/plugins/PlugInManager.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(ScriptObject, Object, "ScriptObject");

tresult ScriptObject::queryInterface(const UID& iid, void** out) {
    const tresult result = Object::queryInterface(iid, out);
    if (result == kResultOk || !out) return result;
    IUnknown* stub = ZorvGetPlugInManager().createStub(iid, asUnknown(), asUnknown());
    // Without a stub, the failed first result stands.
    if (!stub) return result;
    const tresult answer = stub->queryInterface(iid, out);
    stub->release(); // the face answered holds the stub
    return answer;
}

} // namespace tz
