// The GUI library's entry and exit with the process.
#pragma once

#include <cstdint>

namespace tz {

/** Reason 1 (kLibraryEnter): nothing to prepare, the GUI object is made on first use. Reason 2
    (kLibraryExit): the hand-over socket goes (ZorvStopListeningForArguments), so a later start finds no
    socket of this process. Answers false for another reason. Main thread only. */
bool ZorvGUIModuleMain(std::int32_t reason);

} // namespace tz
