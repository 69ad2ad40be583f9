// The classes the GUI services register with the plug-in manager as the library loads, and the reset of
// every service for tests.
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/ColorSchemes.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/services/FrameworkConfiguration.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/services/Services.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

// Only ties class identifiers to factories: no service object is made until the manager calls one
// of the lambdas.
bool ZorvRegisterServiceClasses() {
    IPlugInManager& manager = ZorvGetPlugInManager();
    manager.registerFactory(kAlertBoxClass, [] { return ZorvCreateAlertBox(); });
    manager.registerFactory(kDialogBuilderClass, [] { return ZorvCreateDialogBuilder(); });
    manager.registerFactory(kUserOptionDialogClass, [] { return ZorvCreateUserOptionDialog(); });
    manager.registerFactory(kFileSelectorClass, [] { return ZorvCreateFileSelector(); });
    manager.registerFactory(kHelpInformationClass, [] { return ZorvCreateHelpInformation(); });
    manager.registerFactory(kDpiAwarenessClass, [] { return ZorvCreateDpiAwareness(); });
    manager.registerFactory(kGraphicsEngineClass, [] { return ZorvCreateGraphicsEngine(); });
    manager.registerFactory(kColorSchemesClass, [] { return ZorvCreateColorSchemes(); });
    return true;
}

namespace {
// Initialising this constant is what runs the registration during static initialisation. The
// function answers a bool so that it can stand as an initialiser; nothing reads the value
// afterwards.
[[maybe_unused]] const bool serviceClassesRegistered = ZorvRegisterServiceClasses();
} // namespace

// The test fixture calls this before and after each test, so state left by one test does not reach
// the next. The factories registered above are not touched here, so classes can still be created
// after a reset.
void ZorvResetServices() {
    TZ_ASSERT_MAIN_THREAD();
    ZorvResetAlertService();
    ZorvGetHeadlessUI().reset();
    ZorvResetClipboard();
    ZorvResetHelpManager();
    ZorvResetFrameworkConfiguration();
    ZorvResetColorSchemes();
    ZorvResetDesktop();
}

} // namespace tz
