// The program Uninstaller: starts "Uninstall.exe" from its own folder and ends without waiting. Its own
// arguments are not passed on; it opens no window and reads no file of its own.
#include "platform/system/packages/SystemFolders.h"
#include "uninstaller/UninstallLauncher.h"

#include <cstdio>

int main() { return tz::runUninstallLauncher(tz::ZorvGetExecutablePath(), stderr); }
