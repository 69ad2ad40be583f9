#include "app/shell/hostlist/HostListStartUp.h"

#include "app/shell/hostlist/DAWNetworkManager.h"
#include "foundation/objects/core/ClassDescription.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/discovery/DiscoveryStartUp.h"

namespace tz {

void registerHostListClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static bool registered = false;
    if (registered) return;
    registered = true;
    registerDiscoveryClasses();
    // The manager has no record of its own: it answers as the control panel manager.
    ClassDescription::Initializer(DAWNetworkItem::typeInfo).classNamespace("Zadavu").registerClass();
}

} // namespace tz
