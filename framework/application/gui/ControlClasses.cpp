/*
 * Walks a table of control classes up to the entry with a null form class, entering each in the
 * plug-in manager and the theme manager. Unregistering walks the same table and undoes each pair
 * in reverse order.
 */
#include "framework/application/gui/ControlClasses.h"

#include "platform/gui/themes/ThemeManager.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

void registerControlClasses(const ControlClass* classes) {
    TZ_ASSERT_MAIN_THREAD();
    for (const ControlClass* entry = classes; entry->formClass; ++entry) {
        // The maker goes in before the form class that leads to it.
        ZorvGetPlugInManager().registerFactory(entry->classID, entry->make);
        ZorvGetThemeManager().registerControlClass(entry->formClass, entry->classID);
    }
}

void unregisterControlClasses(const ControlClass* classes) {
    TZ_ASSERT_MAIN_THREAD();
    for (const ControlClass* entry = classes; entry->formClass; ++entry) {
        ZorvGetThemeManager().unregisterControlClass(entry->formClass);
        ZorvGetPlugInManager().unregisterFactory(entry->classID);
    }
}

} // namespace tz
