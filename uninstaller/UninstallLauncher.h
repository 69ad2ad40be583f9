// The uninstall launcher: starts "Uninstall.exe" from the launcher's own folder and ends at once.
#pragma once

#include <cstdio>
#include <string>

namespace tz {

/** The program the launcher starts, found beside the launcher. */
inline constexpr const char* kUninstallProgramName = "Uninstall.exe";

/** The uninstaller's path for the launcher's own path: cut after the last "/" (nothing cut without one)
    and the program name appended. Bytes stay as they are. Empty for an empty own path. */
std::string uninstallerPathFor(const std::string& ownPath);

/** Starts the uninstaller beside ownPath without waiting for it. Answers the exit code: 1, with nothing
    started, when ownPath is empty (the system could not tell); else 0, also when the uninstaller is missing
    or cannot start, which is reported in one line on errors. */
int runUninstallLauncher(const std::string& ownPath, std::FILE* errors);

} // namespace tz
