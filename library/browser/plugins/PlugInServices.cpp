/*
 * Looks up each service in the object table by its interface ID; the result adopts the reference
 * from queryInterface, while the published object's own reference ends with the function.
 */
#include "library/browser/plugins/PlugInServices.h"

#include "platform/system/plugins/ClassObjectTable.h"

namespace tz {

ObjectRef<IPluginPresentation> findPluginPresentation() {
    ObjectRef<IUnknown> published = ZorvGetObjectTable().getObjectByClass(IPluginPresentation::iid);
    return adoptRef(queryInterface<IPluginPresentation>(published.get()));
}

ObjectRef<IPlugInSnapshots> findPlugInSnapshots() {
    ObjectRef<IUnknown> published = ZorvGetObjectTable().getObjectByClass(IPlugInSnapshots::iid);
    return adoptRef(queryInterface<IPlugInSnapshots>(published.get()));
}

} // namespace tz
