// The GUI library's entry and exit with the process.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tz {

/** Reason 1 (kLibraryEnter): nothing to prepare, the GUI object is made on first use. Reason 2
    (kLibraryExit): the hand-over socket goes (ZorvStopListeningForArguments), so a later start finds no
    socket of this process. Answers false for another reason. Main thread only. */
bool ZorvGUIModuleMain(std::int32_t reason);

/** What the application tells the GUI of its state: (1, 0, 0) once started, (0, 0, 0) as it shuts down,
    (2, 0, 0) when a host's window opens. The GUI keeps them in order (its windows need nothing more);
    ZorvGetGUISignals lists them and ZorvClearGUISignals forgets them (tests). Main thread only. */
void ZorvSignalGUI(std::int32_t code, std::int32_t a, std::int32_t b);
std::vector<std::array<std::int32_t, 3>> ZorvGetGUISignals();
void ZorvClearGUISignals();

} // namespace tz
