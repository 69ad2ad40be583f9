/*
 * Enters the network and control panel classes into the class list under the namespace "Zadavu",
 * once per process and on the main thread.
 */
#include "zadavu/discovery/DiscoveryStartUp.h"

#include "foundation/objects/core/ClassDescription.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/discovery/ControlPanelManager.h"
#include "zadavu/discovery/NetworkItem.h"
#include "zadavu/discovery/NetworkPresentationManager.h"

namespace tz {

void registerDiscoveryClasses() {
    TZ_ASSERT_MAIN_THREAD();
    // A plain flag without a lock is enough because of the main-thread assert. It is set before
    // the first registration, so a nested call during the registrations returns at once and lists
    // nothing twice.
    static bool registered = false;
    if (registered) return;
    registered = true;
    ClassDescription::Initializer(NetworkItem::typeInfo).classNamespace("Zadavu").registerClass();
    ClassDescription::Initializer(NetworkItemCollection::typeInfo).classNamespace("Zadavu").registerClass();
    ClassDescription::Initializer(NetworkListener::typeInfo).classNamespace("Zadavu").registerClass();
    ClassDescription::Initializer(NetworkPresentationManager::typeInfo)
        .classNamespace("Zadavu")
        .registerClass();
    ClassDescription::Initializer(ControlPanelManager::typeInfo).classNamespace("Zadavu").registerClass();
    ClassDescription::Initializer(ControlPanelItem::typeInfo).classNamespace("Zadavu").registerClass();
    ClassDescription::Initializer(ControlPanelManager::CascadingHandler::typeInfo)
        .classNamespace("Zadavu")
        .registerClass();
}

} // namespace tz
