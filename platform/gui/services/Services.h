// The GUI services' classes made by class identifier, registered with the plug-in manager as the library
// loads, and the reset tests start from.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

/** Registers the service classes (alert box, dialog builder, options dialog, file selector, help
    information, DPI awareness, graphics engine, colour schemes); a class registered already keeps its
    factory. Answers true. */
bool ZorvRegisterServiceClasses();

/** Brings every service back to its start (tests): no open alerts, script or record, empty clipboard
    without converters, help off, an empty framework configuration, no colour schemes. */
void ZorvResetServices();

/** New objects of the classes (count 1). */
IUnknown* ZorvCreateAlertBox();
IUnknown* ZorvCreateDialogBuilder();
IUnknown* ZorvCreateUserOptionDialog();
IUnknown* ZorvCreateFileSelector();
IUnknown* ZorvCreateHelpInformation();
IUnknown* ZorvCreateDpiAwareness();
IUnknown* ZorvCreateGraphicsEngine();
IUnknown* ZorvCreateColorSchemes();

void ZorvResetAlertService() TZ_REQUIRES(theMainThread);
void ZorvResetClipboard() TZ_REQUIRES(theMainThread);
void ZorvResetHelpManager() TZ_REQUIRES(theMainThread);
void ZorvResetFrameworkConfiguration() TZ_REQUIRES(theMainThread);
void ZorvResetColorSchemes() TZ_REQUIRES(theMainThread);
void ZorvResetDesktop() TZ_REQUIRES(theMainThread);

} // namespace tz
