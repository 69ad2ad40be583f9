// The system library as a whole: its entry and exit with the process, the application's identity it is
// given (company and title), and its shut-down calls at the end of the framework.
#pragma once

#include <cstdint>
#include <string>

namespace tz {

/** Reasons a library's entry is called with: the process starts or stops using it. */
inline constexpr std::int32_t kLibraryEnter = 1;
inline constexpr std::int32_t kLibraryExit = 2;

/** The system library's entry (reason kLibraryEnter) and exit (kLibraryExit): the exit stops what the
    shut-down calls below stop, for a program that ends without them. Answers false for another reason. */
bool ZorvSystemModuleMain(std::int32_t reason);

/** The application's identity: its company and its title. The title names the application's folders
    (ZorvSetApplicationFolderName: the settings stay in $XDG_CONFIG_HOME/<title>) and the creator text.
    flags: 0 (no other use is known). A null company is empty; a null or empty title leaves the folder
    name as it is. */
void ZorvSetApplicationIdentity(const char* company, const char* title, std::int32_t flags);
/** The company the application named ("" before it did). */
std::string ZorvGetApplicationCompany();

/** The system library's shut-down calls, in the order the framework makes them: the system object (its
    services stop), the plug-in manager and the file manager (nothing to unload: no code is loaded from a
    folder and file handlers belong to their registrars), the thread pool (every pool stopped and joined).
    Main thread only. */
void ZorvShutdownSystem();

} // namespace tz
