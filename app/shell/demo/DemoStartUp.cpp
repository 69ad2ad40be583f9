/*
 * Registers the demo host's class record under the "Zadavu" namespace, on the main thread; a
 * static flag makes later calls return at once.
 */
#include "app/shell/demo/DemoStartUp.h"

#include "app/shell/demo/DAWDemoComponent.h"
#include "foundation/objects/core/ClassDescription.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

void registerDemoClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static bool registered = false;
    if (registered) return;
    registered = true;
    ClassDescription::Initializer(DAWDemoComponent::typeInfo).classNamespace("Zadavu").registerClass();
}

} // namespace tz
